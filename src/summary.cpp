// The JSON summary: the run's record, the very values that the report printed, at full precision.
#include "summary.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "output_file.h"

namespace {

// A JSON text built member by member; commas go before every member but the first of its
// object or array.
struct json {
    std::string text;
    // True where the next thing written needs no comma before it: at the start, after an opening
    // bracket and after a key.
    bool first = true;

    // Goes before each key or value and clears the flag, so the next sibling gets its comma. With
    // open('{'), integer("a", 1), integer("b", 2): the key a finds first set, its value finds it
    // set again by key(), and b finds it cleared, which gives {"a":1,"b":2.
    void separate()
    {
        if (!first)
            text += ',';
        first = false;
    }
    void key(const char* name)
    {
        separate();
        // Not string(), whose own separate() would put a second comma before the name.
        quoted(name);
        text += ':';
        first = true;  // the value that follows takes no comma of its own
    }
    // An object or array is itself a value of what encloses it, so it takes a comma like any
    // other. Nothing records the nesting: the caller must close with the matching bracket.
    void open(char bracket)
    {
        separate();
        text += bracket;
        first = true;
    }
    void close(char bracket)
    {
        text += bracket;
        // Also after an empty object or array: the enclosing one now holds a member, and what
        // follows needs a comma.
        first = false;
    }
    // RFC 8259 asks for UTF-8: a byte that starts no valid sequence (a file name in another
    // encoding) becomes U+FFFD, so that any parser takes the text.
    void string(const char* s)
    {
        separate();
        quoted(s);
    }
    // Writes the text between quotes with no comma, for keys and values alike. The text must end
    // in a zero byte and must not be a null pointer; a caller with an optional text writes null()
    // instead.
    void quoted(const char* s)
    {
        text += '"';
        const auto* p = reinterpret_cast<const unsigned char*>(s);
        while (*p != 0) {
            unsigned char c = *p;
            // The lead byte's high bits give the length of the sequence: 0x41 gives 1, 0xC3 gives
            // 2, 0xE2 gives 3, 0xF0 gives 4. A continuation byte out of place (0x80 to 0xBF) or a
            // byte from 0xF8 up gives 0.
            int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
            bool valid = length > 0;
            // Stops at the first byte that is no continuation. The closing zero is none, so a
            // sequence cut short by the end of the text isn't read past it.
            for (int k = 1; valid && k < length; ++k)
                valid = (p[k] & 0xc0) == 0x80;
            if (valid && length > 1) {
                // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8 either.
                unsigned code = c & (0x7f >> length);
                // Each continuation byte adds six bits: 0xC3 0x85 starts from 0x03 and becomes
                // 0x03 << 6 | 0x05 = 0xC5, the letter Å.
                for (int k = 1; k < length; ++k)
                    code = code << 6 | (p[k] & 0x3f);
                // The smallest code point that needs each length, indexed by length. The pair 0xC0
                // 0x80 decodes to 0, below 0x80, and is refused as overlong.
                static const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
                valid = code >= least[length] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
            }
            if (!valid) {
                text += "\xef\xbf\xbd";
                // Only the one byte is given up; the next is looked at afresh. So 0xC3 followed by
                // 'A' becomes U+FFFD and then 'A', and no readable character is lost with the bad
                // one.
                ++p;
                continue;
            }
            if (c == '"' || c == '\\') {
                text += '\\';
                text += static_cast<char>(c);
            } else if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                text += escaped;
            } else {
                text.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
            }
            p += length;
        }
        text += '"';
    }
    // JSON has no infinity and no NaN: they are null, where the report prints inf or nan.
    void number(double value)
    {
        // Before the test for finite values, since a null needs its comma as much as a number
        // does.
        separate();
        if (!std::isfinite(value)) {
            text += "null";
            return;
        }
        // -0 would read back as the integer 0 and lose the sign that the report prints.
        char digits[32];
        // Seventeen significant digits read back as the same double; 0.1 is written as
        // 0.10000000000000001. The longest such text has 24 characters, so the buffer holds it.
        std::snprintf(digits, sizeof digits, value == 0 && std::signbit(value) ? "-0.0" : "%.17g", value);
        text += digits;
    }
    void integer(long long value)
    {
        separate();
        text += std::to_string(value);
    }
    void boolean(bool value)
    {
        separate();
        text += value ? "true" : "false";
    }
    void null()
    {
        separate();
        text += "null";
    }
    // A member of an object: its key, then its value.
    void number(const char* name, double value)
    {
        key(name);
        number(value);
    }
    void integer(const char* name, long long value)
    {
        key(name);
        integer(value);
    }
    void boolean(const char* name, bool value)
    {
        key(name);
        boolean(value);
    }
    void string(const char* name, const char* value)
    {
        key(name);
        string(value);
    }
};

// These texts are values that scripts reading the summary may compare with, so a change of wording
// here changes the format.
const char* verdict_name(error_verdict verdict)
{
    switch (verdict) {
    case error_verdict::given:
        return "given";
    case error_verdict::cautioned:
        return "given with a caution";
    case error_verdict::refused:
        return "not enough independent frames";
    case error_verdict::not_defined:
        // Leaves the switch for the return below, which also answers for a value outside the
        // enumeration.
        break;
    }
    return "not defined";
}

// The members that a range's estimate shares: a replica, a half, the whole trajectory.
void range_members(json& j, const range_estimate& e, bool with_error)
{
    j.integer("frames", e.frames);
    j.integer("locked_frames", e.locked);
    // The record's energies are a thousand times smaller in unit than the key says: 1500 is
    // written as 1.5. The other energies and their errors are divided in the same way.
    j.number("energy_kcal_per_mol", e.energy / 1000);
    // Without an error analysis the three keys below are left out, not written as null.
    if (!with_error)
        return;
    j.number("statistical_inefficiency_frames", e.g);
    j.string("error_verdict", verdict_name(e.verdict));
    // NAN becomes null in number(), so the key stays in place while a figure the verdict doesn't
    // support is withheld.
    j.number("energy_error_kcal_per_mol", has_error(e.verdict) ? e.error / 1000 : NAN);
}

// What a series file held beside its values, as the line after its name in the report says.
void file_members(json& j, const char* name, const file_facts& f)
{
    j.key(name);
    j.open('{');
    j.boolean("table", f.table);
    j.integer("distances_per_frame", f.distances);
    j.boolean("converted_from_nm", f.from_nm);
    j.boolean("frame_numbers", f.frame_numbers);
    j.number("time_first", f.time_first);
    j.number("time_last", f.time_last);
    j.number("time_step", f.time_step);
    // The key is written apart from its value because the value may be a string or null; an empty
    // unit becomes null.
    j.key("time_unit");
    if (!f.time_unit.empty())
        j.string(f.time_unit.c_str());
    else
        j.null();
    j.close('}');
}

void input_files(json& j, const run_results& results)
{
    j.key("inputs");
    j.open('[');
    // Counts along with the loop, because results.starts runs parallel to results.inputs.
    std::size_t k = 0;
    for (const input_pair& pair : results.inputs) {
        j.open('{');
        j.string("cc_file", pair.cc_file.c_str());
        j.string("no_file", pair.no_file.c_str());
        j.integer("frames", pair.frames);
        file_members(j, "cc_series", pair.cc_facts);
        file_members(j, "no_series", pair.no_facts);
        // The list of starts is read only under this flag; it needs an entry for each input pair.
        if (results.with_starts)
            j.integer("first_frame_detected", results.starts[k].frame);
        j.close('}');
        ++k;
    }
    j.close(']');
}

// Opens no object of its own: the members land in the one the caller has open, here the top level.
void settings(json& j, const run_results& results)
{
    const run_settings& s = results.settings;
    j.number("cc_reference_angstrom", s.cc_ref);
    j.number("no_reference_angstrom", s.no_ref);
    j.number("temperature_kelvin", s.temp);
    j.integer("resamples", s.resamples);
    j.integer("frames_per_resample", s.frames_per_resample);
    // The type of this member varies: the string "auto" or a frame number.
    if (s.first_frame_auto)
        j.string("first_frame", "auto");
    else
        j.integer("first_frame", s.first_frame);
    // Both branches write both keys, so a reader finds time_step and time_unit in every summary,
    // null where the step is unknown.
    j.key("time_step");
    if (results.time_step.known) {
        j.number(results.time_step.step);
        j.string("time_unit", results.time_step.unit.c_str());
    } else {
        j.null();
        j.key("time_unit");
        j.null();
    }
}

// With -e and without -from auto: the energy from the detected starts, its error and the warning.
void start_check_members(json& j, const run_results& results)
{
    if (!results.with_error || results.settings.first_frame_auto)
        return;
    const start_check& c = results.unequilibrated;
    // A check that wasn't made gives null for the energy and its error, while the warning flag is
    // written either way.
    j.number("detected_start_energy_kcal_per_mol", c.made ? c.energy / 1000 : NAN);
    j.number("detected_start_energy_error_kcal_per_mol", c.made ? c.error / 1000 : NAN);
    j.boolean("start_unequilibrated", c.warned);
}

// The error of a run without replicas, from the estimate of the whole trajectory. Figures that are
// NaN in the record come out as null through number().
void error_members(json& j, const run_results& results)
{
    const range_estimate& e = results.whole;
    j.key("error");
    j.open('{');
    j.number("statistical_inefficiency_frames", e.g);
    j.number("effective_frames", e.effective_frames);
    j.number("independent_locked_frames", e.locked_samples);
    j.number("independent_unlocked_frames", e.unlocked_samples);
    j.string("verdict", verdict_name(e.verdict));
    j.number("energy_error_kcal_per_mol", has_error(e.verdict) ? e.error / 1000 : NAN);
    j.key("halves");
    // Without halves, "halves" is null and the distance between them has no key at all.
    if (results.with_halves) {
        j.open('[');
        for (const range_estimate& h : results.halves) {
            j.open('{');
            range_members(j, h, true);
            j.close('}');
        }
        j.close(']');
        j.number("halves_standard_errors_apart", results.halves_apart);
    } else {
        j.null();
    }
    start_check_members(j, results);
    j.close('}');
}

// Each count of frames also in the unit of the run's time step, and each rate per that unit, as
// the report gives them where the series carry a time step; null where they carry none.
void kinetics_members(json& j, const kinetic_results& kinetics)
{
    const kinetic_counts& k = kinetics.counts;
    const kinetic_values& v = kinetics.values;
    const kinetic_times& t = kinetics.times;
    j.key("kinetics");
    j.open('{');
    // The same members serve the whole run at the top level and each replica inside its own
    // object, whichever is open in j.
    j.integer("gap_frames", kinetics.gap_frames);
    j.integer("formations", k.formations);
    j.integer("breaks", k.breaks);
    j.integer("whole_locked_stretches", k.whole_locked);
    j.number("mean_locked_stretch_frames", v.mean_locked);
    j.number("mean_locked_stretch_time", t.mean_locked);
    j.integer("longest_locked_stretch_frames", k.longest_locked);
    j.number("longest_locked_stretch_time", t.longest_locked);
    j.integer("whole_unlocked_stretches", k.whole_unlocked);
    j.number("mean_unlocked_stretch_frames", v.mean_unlocked);
    j.number("mean_unlocked_stretch_time", t.mean_unlocked);
    j.integer("longest_unlocked_stretch_frames", k.longest_unlocked);
    j.number("longest_unlocked_stretch_time", t.longest_unlocked);
    j.number("breaking_rate_per_frame", v.breaking_rate);
    j.number("forming_rate_per_frame", v.forming_rate);
    j.number("breaking_rate_per_time_unit", t.breaking_rate);
    j.number("forming_rate_per_time_unit", t.forming_rate);
    j.number("two_state_inefficiency_frames", v.two_state_g);
    j.number("two_state_inefficiency_time", t.two_state_g);
    j.close('}');
}

// Each replica with the names of its files, as in inputs, and with -k its own kinetics.
void replica_list(json& j, const run_results& results)
{
    j.key("replicas");
    j.open('[');
    // Inputs, replicas and, with kinetics, replica_kinetics share one index and order; an entry
    // missing from one would pair figures with the wrong files or read past the end.
    for (std::size_t i = 0; i < results.replicas.size(); ++i) {
        j.open('{');
        j.string("cc_file", results.inputs[i].cc_file.c_str());
        j.string("no_file", results.inputs[i].no_file.c_str());
        range_members(j, results.replicas[i], results.with_error);
        if (results.with_kinetics)
            kinetics_members(j, results.replica_kinetics[i]);
        j.close('}');
    }
    j.close(']');
}

void replica_members(json& j, const run_results& results)
{
    replica_list(j, results);
    const spread_error& s = results.spread;
    j.key("replica_error");
    j.open('{');
    // The pointer does two jobs: null means the error is defined, otherwise it is the text that
    // says why not.
    j.boolean("defined", s.undefined == nullptr);
    j.key("why_not");
    if (s.undefined != nullptr)
        j.string(s.undefined);
    else
        j.null();
    bool defined = s.undefined == nullptr;
    j.number("energy_error_kcal_per_mol", defined ? s.sigma / 1000 : NAN);
    j.number("t_quantile", defined ? s.t : NAN);
    j.number("interval_low_kcal_per_mol", defined ? s.low / 1000 : NAN);
    j.number("interval_high_kcal_per_mol", defined ? s.high / 1000 : NAN);
    j.close('}');
    if (!results.with_error)
        return;

    const combined_error& c = results.combined;
    // The same key as in error_members but with other members; write_summary calls one or the
    // other, so the key appears once at the top level.
    j.key("error");
    j.open('{');
    j.integer("replicas_with_inefficiency", c.with_g);
    // Only a verdict of not_defined hides the counts. A refused one keeps them, so a reader sees
    // how few independent frames there were.
    j.number("effective_frames", c.verdict == error_verdict::not_defined ? NAN : c.effective_frames);
    j.number("independent_locked_frames", c.verdict == error_verdict::not_defined ? NAN : c.locked_samples);
    j.number("independent_unlocked_frames", c.verdict == error_verdict::not_defined ? NAN : c.unlocked_samples);
    j.string("verdict", verdict_name(c.verdict));
    j.number("energy_error_kcal_per_mol", has_error(c.verdict) ? c.sigma / 1000 : NAN);
    start_check_members(j, results);
    j.close('}');

    const replica_test& t = results.test;
    j.key("replica_test");
    j.open('{');
    j.boolean("defined", t.defined);
    j.number("chi_square", t.defined ? t.chi_square : NAN);
    j.key("degrees_of_freedom");
    // An integer has no NaN that could stand for null, so the undefined case is written out here.
    if (t.defined)
        j.integer(t.degrees_of_freedom);
    else
        j.null();
    j.number("p_value", t.defined ? t.p_value : NAN);
    j.close('}');
}

}  // namespace

void write_summary(const run_results& results, const char* path)
{
    // The whole text is built in memory first, so the file is written in a single call once the
    // record is complete.
    json j;
    j.open('{');
    j.string("program", "ionlock");
    j.string("version", IONLOCK_VERSION);
    input_files(j, results);
    settings(j, results);
    j.key("trajectory");
    j.open('{');
    // Without the error members: they go under "error" below, in the form that suits a run with or
    // without replicas.
    range_members(j, results.whole, false);
    j.close('}');
    if (results.with_error && !results.with_replicas)
        error_members(j, results);
    if (results.with_replicas)
        replica_members(j, results);
    if (results.with_kinetics)
        kinetics_members(j, results.kinetics);
    j.key("bootstrap");
    j.open('{');
    j.number("mean_energy_kcal_per_mol", results.bootstrap.mean / 1000);
    j.number("sd_energy_kcal_per_mol", results.bootstrap.sd / 1000);
    j.close('}');
    j.close('}');
    j.text += '\n';

    // The report printed so far leaves its buffer before the file is tried.
    std::fflush(stdout);
    if (!write_whole_file(path, j.text.data(), j.text.size())) {
        // errno still holds the reason of the failed write here; a library call put in between
        // could overwrite it.
        std::printf("File '%s' can't be written: %s\nExiting\n", path, std::strerror(errno));
        std::exit(1);
    }
}
