// The reader's messages, on standard output where the program's other refusals are.
#include "series_report.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "run_state.h"

// Ends the process, so a caller prints its reason first and needs no return after it. std::exit
// flushes standard output, so both that reason and this line get out even when output goes to a
// pipe.
void exit_refused()
{
    std::printf("Exiting\n");
    std::exit(1);
}

// Only prints and leaves ending the process to its caller. The tests run in a fixed order, so one
// message comes out even where several faults are set, a failed read ahead of the rest.
bool report_read_fault(const char* file_name, const read_faults& faults)
{
    if (faults.read_failed)
        std::printf("File '%s' can't be read\n", file_name);
    else if (faults.too_many)
        std::printf("File '%s' has more than %i values\n", file_name, max_series_values);
    else if (faults.table_full)
        std::printf("File '%s' takes the replicas past %i frames\n", file_name, max_frames);
    else if (faults.too_long_line != 0)
        std::printf("File '%s' has a value longer than %zu characters on line %lli\n", file_name,
                    faults.longest_value, faults.too_long_line);
    else if (faults.bad_line != 0)
        std::printf("File '%s' has a value that isn't a number on line %lli\n", file_name, faults.bad_line);
    else
        return false;
    return true;
}

// Has to be asked after report_read_fault: a table stopped by a bad token on its first data line
// still has a count of 0, and would be said here to have no values.
bool report_table_refusal(const char* file_name, const table_parse& parse)
{
    const series_facts& facts = parse.facts;
    // The order matters towards the end. A file whose only data line lacks its newline has
    // cut_line 1 and count 0, and is told it was cut short. An empty table never sets reached_one,
    // so the count is tested before the unit.
    if (parse.other_unit)
        std::printf("File '%s' gives its distances in '%s': only nm and A can be read\n", file_name,
                    facts.distance_unit.c_str());
    else if (parse.ragged_line != 0)
        std::printf("File '%s' has %i numbers on line %lli where line %lli has %i\n", file_name,
                    parse.ragged_numbers, parse.ragged_line, parse.first_data_line, parse.per_line);
    else if (parse.back_line != 0 && parse.times.repeated)
        std::printf("File '%s' repeats the time %g at line %lli: a join of two runs, or times written with too few "
                    "digits (in ns?)\n",
                    file_name, facts.time_last, parse.back_line);
    else if (parse.back_line != 0)
        std::printf("File '%s' goes back in time at line %lli: a join of separate runs? Give each run as a "
                    "replica\n",
                    file_name, parse.back_line);
    else if (parse.second_set != 0)
        std::printf("File '%s' holds more than one data set\n", file_name);
    else if (parse.cut_line != 0)
        std::printf("File '%s' ends inside its line %lli: cut short while being written?\n", file_name, parse.cut_line);
    else if (parse.count == 0)
        std::printf("File '%s' has no values\n", file_name);
    // No salt-bridge distance in Å is below 1: such a table is in nm, its label left out.
    else if (!facts.unit_named && !parse.reached_one)
        std::printf("File '%s' names no unit and all its distances are below 1: add its unit to its header, as "
                    "@ yaxis label \"(nm)\"\n",
                    file_name);
    else
        return false;
    return true;
}

// read_series_file calls this before either grammar reads, so no value has reached the sink when
// it refuses.
void refuse_headerless(const char* file_name, int numbers)
{
    if (numbers == 0)
        return;
    std::printf("File '%s' has %i numbers a line and no header: add a first line @ yaxis label \"(nm)\" or "
                "\"(A)\"\n",
                file_name, numbers);
    exit_refused();
}

// Builds one line from several printf calls, with the newline only in the last. With 3 distances
// in nm and a constant step it reads: table: 1000 frames, the smallest of 3 distances per frame in
// nm, converted to A; time 0 to 999 ps, step 1 ps.
void print_table_line(const series_facts& facts)
{
    std::printf("  table: %i frame%s, ", facts.frames, facts.frames == 1 ? "" : "s");
    if (facts.distances == 1)
        std::printf("1 distance per frame");
    else
        std::printf("the smallest of %i distances per frame", facts.distances);
    if (facts.from_nm)
        std::printf(" in nm, converted to A; ");
    else if (facts.unit_named)
        std::printf(" in A; ");
    else
        std::printf(", unit not given, taken as A; ");
    if (!facts.has_times) {
        std::printf("no time column\n");
    } else if (facts.frame_numbers) {
        if (facts.frames == 1)
            std::printf("frame number %g\n", facts.time_first);
        else
            std::printf("frame numbers %g to %g\n", facts.time_first, facts.time_last);
    } else {
        // The space belongs to the unit, so a table without one prints "time 0 to 999, step 1"
        // with no gap.
        std::string unit = facts.time_unit.empty() ? "" : " " + facts.time_unit;
        // A single frame has no step, so it is told apart before step_constant is looked at.
        if (facts.frames == 1)
            std::printf("time %g%s\n", facts.time_first, unit.c_str());
        else if (facts.step_constant)
            std::printf("time %g to %g%s, step %g%s\n", facts.time_first, facts.time_last, unit.c_str(),
                        facts.time_step, unit.c_str());
        else
            std::printf("time %g to %g%s, step not constant\n", facts.time_first, facts.time_last, unit.c_str());
    }
}
