// The header lines of MD tools' tables: what their axis labels and comments say of the columns.
#pragma once

#include "series_times.h"

// Whether the y-axis label names a unit of its own, neither nm nor Å, in which no distance can
// be read.
inline bool names_other_unit(const series_facts& facts)
{
    return !facts.unit_named && !facts.distance_unit.empty();
}

// A header line, from its # or @ to its end: cpptraj's #Frame, and the axis labels of xvg, as
// `@    yaxis  label "Distance (nm)"`, into the facts.
void read_header_line(series_facts& facts, const char* begin, const char* end);
