// Axis labels and the units they name.
#include "table_header.h"

#include <string>
#include <string_view>

#include "table_lines.h"

namespace {

bool is_letter(char c)
{
    return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

// Whether `word` stands in the text with no letter either side of it.
bool names_word(std::string_view text, std::string_view word)
{
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        bool open_before = at == 0 || !is_letter(text[at - 1]);
        bool open_after = at + word.size() == text.size() || !is_letter(text[at + word.size()]);
        if (open_before && open_after)
            return true;
    }
    return false;
}

bool names_angstrom(std::string_view label)
{
    // Å as UTF-8 (the letter and the unit sign) and as Grace writes it; or in Latin letters.
    for (std::string_view mark : {"\xC3\x85", "\xE2\x84\xAB", "\\cE\\C"})
        if (label.find(mark) != std::string_view::npos)
            return true;
    for (std::string_view word : {"A", "Angstrom", "angstrom", "Ang"})
        if (names_word(label, word))
            return true;
    return false;
}

// Whether the whole text of a unit names Å: "A", "Angstrom", "Å" (either code point) or Grace's
// "\cE\C", a word of letters after the mark allowed ("Ångström"); "A^2" names an area.
bool is_angstrom(std::string_view unit)
{
    for (std::string_view word : {"A", "Ang", "Angstrom", "angstrom", "Angstroms", "angstroms"})
        if (unit == word)
            return true;
    for (std::string_view mark : {"\xC3\x85", "\xE2\x84\xAB", "\\cE\\C"}) {
        if (!unit.starts_with(mark))
            continue;
        for (char c : unit.substr(mark.size()))
            if (!is_letter(c) && static_cast<unsigned char>(c) < 0x80)
                return false;
        return true;
    }
    return false;
}

// The unit of an axis label: what its last parentheses hold, `Time (ps)` giving ps.
std::string unit_of(std::string_view label)
{
    std::size_t close = label.rfind(')');
    if (close == std::string_view::npos)
        return {};
    std::size_t open = label.rfind('(', close);
    if (open == std::string_view::npos)
        return {};
    std::string_view unit = label.substr(open + 1, close - open - 1);
    while (!unit.empty() && is_blank(unit.front()))
        unit.remove_prefix(1);
    while (!unit.empty() && is_blank(unit.back()))
        unit.remove_suffix(1);
    return std::string(unit);
}

}  // namespace

void read_header_line(series_facts& facts, const char* begin, const char* end)
{
    std::string_view line(begin + 1, static_cast<std::size_t>(end - begin - 1));
    if (*begin == '#') {
        if (line.starts_with("Frame"))
            facts.frame_numbers = true;
        return;
    }
    auto skip_blanks = [&] {
        while (!line.empty() && is_blank(line.front()))
            line.remove_prefix(1);
    };
    skip_blanks();
    bool x_axis = line.starts_with("xaxis");
    if (!x_axis && !line.starts_with("yaxis"))
        return;
    line.remove_prefix(5);
    skip_blanks();
    if (!line.starts_with("label"))
        return;
    line.remove_prefix(5);
    skip_blanks();
    std::size_t close = line.rfind('"');
    if (!line.starts_with('"') || close == 0)
        return;
    std::string_view label = line.substr(1, close - 1);
    if (x_axis) {
        facts.time_unit = unit_of(label);
    } else {
        facts.distance_unit = unit_of(label);
        // The parentheses say the unit where the label has them, whatever words stand beside
        // them ("Distance A-B (pm)" is in pm); a label without them is read for its words.
        if (!facts.distance_unit.empty()) {
            facts.from_nm = facts.distance_unit == "nm";
            facts.unit_named = facts.from_nm || is_angstrom(facts.distance_unit);
        } else {
            facts.from_nm = names_word(label, "nm");
            facts.unit_named = facts.from_nm || names_angstrom(label);
        }
    }
}
