// The times of series files: as read, and a pair's side by side.
#include "series_times.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

bool add_time_off_line(time_track& track, series_facts& facts, double time, int frame)
{
    if (frame == 0) {
        facts.time_first = time;
        facts.time_last = time;
        return true;
    }
    bool joined = frame == track.part_first;
    if (joined) {
        track.part_time = time;
    } else if (!(time > facts.time_last)) {
        track.went_back = true;
        track.repeated = time == facts.time_last;
        return false;
    }
    double step = time - facts.time_last;
    if (frame == 1) {
        track.step = track.least_step = track.most_step = step;
    } else {
        if (!joined) {
            track.least_step = std::min(track.least_step, step);
            track.most_step = std::max(track.most_step, step);
        }
        if (track.regular && !near_the_line(track, facts.time_first, time, frame)) {
            track.regular = false;
            // A part can't tell which times before it the list should hold.
            if (track.part_first >= 0) {
                track.irregular_frame = frame;
                return false;
            }
            facts.times.reserve(static_cast<std::size_t>(std::max(track.foreseen, frame + 1)));
            facts.times.resize(static_cast<std::size_t>(frame));
            for (int i = 0; i < frame; ++i)
                facts.times[static_cast<std::size_t>(i)] = facts.time_first + i * track.step;
            facts.times.back() = facts.time_last;
        }
    }
    if (!track.regular)
        facts.times.push_back(time);
    facts.time_last = time;
    return true;
}

void finish_times(const time_track& track, series_facts& facts, int frames)
{
    if (!facts.has_times) {
        facts.frame_numbers = false;
        facts.time_unit.clear();
    } else if (frames > 1) {
        facts.time_step = (facts.time_last - facts.time_first) / (frames - 1);
        facts.step_constant = track.least_step >= facts.time_step * (1 - 1e-3)
                              && track.most_step <= facts.time_step * (1 + 1e-3);
    }
}

double seconds_per(const std::string& unit)
{
    static const std::pair<const char*, double> units[] = {
        {"fs", 1e-15},  {"ps", 1e-12},        {"ns", 1e-9},         {"us", 1e-6}, {"\\mus", 1e-6},
        {"\xC2\xB5s", 1e-6}, {"\xCE\xBCs", 1e-6}, {"ms", 1e-3}, {"s", 1.0},
    };
    for (const auto& [name, seconds] : units)
        if (unit == name)
            return seconds;
    return 0.0;
}

namespace {

// Whether the times of two files can be set side by side, and the factor that takes b's into a's
// unit.
bool comparable(const series_facts& a, const series_facts& b, double& b_to_a)
{
    if (!a.has_times || !b.has_times || a.frame_numbers != b.frame_numbers)
        return false;
    double seconds_a = seconds_per(a.time_unit);
    double seconds_b = seconds_per(b.time_unit);
    b_to_a = 1.0;
    if (seconds_a != 0.0 && seconds_b != 0.0)
        b_to_a = seconds_b / seconds_a;
    // Where only one file names its unit, the other's times are taken in it: a file written
    // without its axis labels holds the times of the run it was cut from all the same.
    else if (a.time_unit != b.time_unit && !a.time_unit.empty() && !b.time_unit.empty())
        return false;
    return true;
}

}  // namespace

int first_different_time(const series_facts& a, const series_facts& b)
{
    double b_to_a = 1.0;
    if (!comparable(a, b, b_to_a))
        return -1;
    int frames = std::min(a.frames, b.frames);
    // The two files of one run, or one file twice: the same regular times, frame by frame.
    if (a.times.empty() && b.times.empty() && b_to_a == 1.0 && a.time_first == b.time_first &&
        a.time_step == b.time_step)
        return -1;
    for (int i = 0; i < frames; ++i) {
        double time_a = a.time_at(i);
        double time_b = b.time_at(i) * b_to_a;
        double apart = std::fabs(time_a - time_b);
        if (apart > 1e-6 * std::max(std::fabs(time_a), std::fabs(time_b)))
            return i;
        // Late in a long run a millionth of the time is more than a step (2 ps at 2·10^6 ps): a time
        // as near to a neighbouring frame's as to its own is that frame's, whatever the ratio.
        // The files of one run hold the same times, which need no neighbour.
        if (apart > 0) {
            double gap = INFINITY;
            if (i > 0)
                gap = time_a - a.time_at(i - 1);
            if (i + 1 < a.frames)
                gap = std::min(gap, a.time_at(i + 1) - time_a);
            if (apart >= gap / 2)
                return i;
        }
    }
    return -1;
}

bool report_different_times(const std::string& cc_path, const series_facts& cc, const std::string& no_path,
                            const series_facts& no)
{
    int frame = first_different_time(cc, no);
    if (frame < 0)
        return false;
    // %g's six digits where they tell the two apart; else the fewest that do, each time printed
    // as the very double it is: late in a long run two times a fraction of a step apart print
    // alike in six, and rounded to seven 2000000.6 would print as 2000001.
    double cc_time = cc.time_at(frame);
    double no_time = no.time_at(frame);
    char cc_text[32];
    char no_text[32];
    auto reads_back = [](const char* text, double value) { return std::strtod(text, nullptr) == value; };
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(cc_text, sizeof cc_text, "%.*g", digits, cc_time);
        std::snprintf(no_text, sizeof no_text, "%.*g", digits, no_time);
        bool apart = std::strcmp(cc_text, no_text) != 0;
        if (apart && (digits == 6 || (reads_back(cc_text, cc_time) && reads_back(no_text, no_time))))
            break;
    }
    std::printf("Files '%s' and '%s' hold different times at frame %i: %s and %s\n", cc_path.c_str(),
                no_path.c_str(), frame, cc_text, no_text);
    return true;
}

frame_step series_step(const series_facts& cc, const series_facts& no)
{
    double ignored = 1.0;
    if (cc.has_times && no.has_times && (!comparable(cc, no, ignored) || first_different_time(cc, no) >= 0))
        return {};
    const series_facts& timed = cc.has_times ? cc : no;
    if (!timed.has_times || !timed.step_constant)
        return {};
    return {timed.time_step, timed.frame_numbers ? "frame" : timed.time_unit};
}
