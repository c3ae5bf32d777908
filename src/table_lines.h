// The lines of MD tools' tables, byte by byte: what is blank within a line and what ends one. A
// line ends at a newline, or at a carriage return that no newline follows (old Mac editors);
// a carriage return before a newline is a blank, as Windows writes line ends.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

// White space within a line; a carriage return counts, so that Windows line ends read alike.
inline bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Whether the carriage return at p, before `end`, ends a line: one that no newline follows.
inline bool lone_return(const char* p, const char* end)
{
    return p + 1 == end || p[1] != '\n';
}

// The end of the line at pos: its newline, or a carriage return that no newline follows; `end`
// where neither is within the data.
inline const char* line_end_of(const char* pos, const char* end)
{
    const auto* newline = static_cast<const char*>(std::memchr(pos, '\n', static_cast<std::size_t>(end - pos)));
    if (newline == nullptr)
        newline = end;
    const char* r = pos;
    while ((r = static_cast<const char*>(std::memchr(r, '\r', static_cast<std::size_t>(newline - r)))) != nullptr) {
        if (r + 1 != newline)
            return r;
        ++r;
    }
    return newline;
}

// Past the blanks at p, up to the first other byte or a carriage return that ends a line; p must
// be below words_end, from where the byte after a return is readable.
inline const char* past_blanks(const char* p, const char* words_end, bool& line_ended)
{
    line_ended = false;
    for (; p < words_end && is_blank(*p); ++p)
        if (*p == '\r' && p[1] != '\n') {
            line_ended = true;
            break;
        }
    return p;
}

// Past the spaces at p, eight bytes at a time: the columns of a table are padded with them.
// Stops at the first other byte, or where a load would pass words_end.
inline const char* past_spaces(const char* p, const char* words_end)
{
    while (p < words_end) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        std::uint64_t others = word ^ 0x2020202020202020;
        if (others != 0)
            return p + (std::countr_zero(others) >> 3);
        p += sizeof word;
    }
    return p;
}

// The offset from pos of the first carriage return before `stop` that no newline follows, or
// INT32_MAX where there is none.
inline std::int32_t first_lone_return(const char* pos, const char* stop, const char* end)
{
    for (const char* r = pos; (r = static_cast<const char*>(std::memchr(r, '\r', static_cast<std::size_t>(stop - r)))) != nullptr; ++r)
        if (lone_return(r, end))
            return static_cast<std::int32_t>(r - pos);
    return INT32_MAX;
}
