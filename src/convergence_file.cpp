// The convergence points, as an .xvg file.
#include "convergence_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output_file.h"

namespace {

// A file name in a "#" line: a control character (a newline would end the comment) is '?'.
std::string printable(const std::string& name)
{
    std::string shown = name;
    // The cast keeps bytes from 0x80 up, such as those of a UTF-8 name, from comparing as negative
    // where char is signed and turning into '?'.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return shown;
}

// An energy or an error, cal/mol, in kcal/mol. Every NaN is "nan", whatever its sign: the
// file's readers need one spelling of it.
void append_energy(std::string& text, double value)
{
    // A value of -1234.5 cal/mol becomes -1.234500, padded to 12 places after the separating
    // space; snprintf cuts a longer number to the buffer.
    char field[64];
    if (std::isnan(value))
        std::snprintf(field, sizeof field, " %12s", "nan");
    else
        std::snprintf(field, sizeof field, " %12.6f", value / 1000);
    text += field;
}

// One row per point; the order of the four values must stay that of the legends s0 to s3 in
// xvg_text.
void append_set(std::string& text, const std::vector<convergence_point>& points)
{
    for (const convergence_point& p : points) {
        char time[64];
        std::snprintf(time, sizeof time, "%12.10g", p.time);
        text += time;
        append_energy(text, p.forward.energy);
        append_energy(text, p.forward.error);
        append_energy(text, p.reverse.energy);
        append_energy(text, p.reverse.error);
        text += '\n';
    }
}

std::string xvg_text(const run_results& results, const std::string& command_line)
{
    std::string text = "# ionlock " IONLOCK_VERSION ": " + command_line + "\n";
    text += "@    title \"Convergence of the lock energy\"\n";
    text += "@    subtitle \"forward: the first frames; reverse: the last frames\"\n";
    // Without a known time step the points' time field holds frames, so the label changes with it.
    if (results.time_step.known)
        text += "@    xaxis  label \"Time (" + printable(results.time_step.unit) + ")\"\n";
    else
        text += "@    xaxis  label \"Frames\"\n";
    text += "@    yaxis  label \"Energy (kcal/mol)\"\n";
    text += "@TYPE xy\n";
    text += "@ s0 legend \"forward\"\n";
    text += "@ s1 legend \"forward error\"\n";
    text += "@ s2 legend \"reverse\"\n";
    text += "@ s3 legend \"reverse error\"\n";
    const auto& sets = results.convergence;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        // The separator goes only between sets: three sets get two.
        if (s > 0)
            text += "&\n";
        // Sets are matched to inputs by index, and the pooled one follows them: with 3 replicas, s
        // = 0 to 2 name their files and s = 3 is the pool. A single trajectory gets no such line.
        if (results.with_replicas && s < results.inputs.size())
            text += "# replica " + std::to_string(s + 1) + ": " + printable(results.inputs[s].cc_file) + " "
                    + printable(results.inputs[s].no_file) + "\n";
        else if (results.with_replicas)
            text += "# the " + std::to_string(results.inputs.size()) + " replicas pooled\n";
        append_set(text, sets[s]);
    }
    return text;
}

}  // namespace

void write_convergence(const run_results& results, const char* path, const std::string& command_line)
{
    std::string text = xvg_text(results, command_line);
    // Output still buffered goes out ahead of the file's text, which keeps the order if path leads
    // to the same stream.
    std::fflush(stdout);
    if (!write_whole_file(path, text.data(), text.size())) {
        // No call that may change errno belongs between the failed write and this line.
        std::printf("File '%s' can't be written: %s\nExiting\n", path, std::strerror(errno));
        std::exit(1);
    }
}
