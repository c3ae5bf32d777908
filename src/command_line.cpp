// The command line: the option chain, the checks of what it read, the help and the echo.
#include "command_line.h"

#include <errno.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "flag_sink.h"
#include "run_state.h"
#include "series_reader.h"

namespace {

// An argument names an option when it starts with the option's characters: -sim is -s.
bool matches(const char* arg, const char* option)
{
    return std::strncmp(arg, option, std::strlen(option)) == 0;
}

// atoi has no defined result outside int's range; refuse such a count rather than guess. `end`,
// where given, is left where the number ends.
bool to_count(const char* text, int& count, char** end = nullptr)
{
    errno = 0;
    long value = std::strtol(text, end, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
    count = static_cast<int>(value);
    return true;
}

// A frame number is digits alone: -from is this program's own option, with no habit of atoi's
// to keep, and 1e3 or 100ps read as atoi reads them would start at a frame nobody meant. One
// past every int is past every series too, and is refused as such once the series are read.
bool to_frame(const char* text, int& frame)
{
    if (*text == '\0')
        return false;
    long long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = std::min<long long>(value * 10 + (*p - '0'), INT_MAX);
    }
    frame = static_cast<int>(value);
    return true;
}

// Whether the conversion read the whole value: the white space before a number is part of
// atoi's and atof's rule, anything after it is not.
bool whole(const char* text, const char* end)
{
    return end != text && *end == '\0';
}

// The warnings of what the option chain does with an argument that a script may not mean. They
// go to standard error, so that the report stays as scripts read it; what standard output
// holds so far goes first, so that the two read in order when they share a file.
void warn_passed_over(const char* arg)
{
    std::fflush(stdout);
    std::fprintf(stderr, "ionlock: '%s' matches no option: passed over\n", arg);
}

void warn_taken_as(const char* arg, const char* option)
{
    std::fflush(stdout);
    std::fprintf(stderr, "ionlock: '%s' taken as %s\n", arg, option);
}

void warn_read_as(const char* value, const char* option, int count)
{
    std::fflush(stdout);
    std::fprintf(stderr, "ionlock: '%s' given to %s read as %i\n", value, option, count);
}

void warn_read_as(const char* value, const char* option, double number)
{
    std::fflush(stdout);
    std::fprintf(stderr, "ionlock: '%s' given to %s read as %g\n", value, option, number);
}

void print_help()
{
    std::puts("Usage: ionlock -cc FILENAME -no FILENAME [ -ref REF_C-C REF_N-0 ] [ -s NUM_OF_SIMULATION ] "
              "[ -p POINTS_IN_SIMULATION ] [ -t TEMPERATURE ] [ -d FILENAME ] [ -e ] [ -rep CC_FILE NO_FILE ] "
              "[ -from FRAME ] [ -k ] [ -o FILENAME ] [ -h ]\n");
    std::puts("  -cc    - input file with C-C distance");
    std::puts("  -no    - input file with N-O distance");
    std::puts("  -ref   - reference distance, A. Default is 9.0 and 3.0 A");
    std::puts("  -s     - number of simulation for distribution. Default is 300");
    std::puts("  -p     - number of points in distribution simulation. Default is 250");
    std::puts("  -t     - temperature, K. Default is 313 K");
    std::printf("  -d     - print distribution in file %%FILENAME%%\n");
    std::puts("  -e     - estimate the error of the trajectory energy from correlated frames");
    std::puts("  -rep   - a replica: its C-C and its N-O distance files; may be repeated");
    std::puts("  -from  - skip the frames before frame FRAME, counted from 0, of every series");
    std::puts("  -k     - report how often the lock forms and breaks and how long it lasts");
    std::printf("  -o     - write a summary of the results in JSON to file %%FILENAME%%\n");
    std::puts("  -h     - show this help and exit");
    std::puts("  --version - show the version and exit");
}

void read_series(const char* file_name, int column, driver_state& driver)
{
    std::printf("Reading file '%s'\n", file_name);
    // The file read before into this column is out of the run: its times go before these come.
    driver.series_facts_of[column] = series_facts{};
    reading(file_name, column, &driver.series_facts_of[column]);
    driver.series_read.push_back(file_name);
    driver.series_path[column] = file_name;
    driver.series_values[column] = state.total_points;
}

// A replica given twice, or as a copy of its files, is no independent run: it would shrink the
// spread between replicas to nothing. The earlier replica that the new one repeats, or -1.
int repeated_replica(const std::vector<replica_files>& earlier, const replica_files& r)
{
    for (std::size_t k = 0; k < earlier.size(); ++k) {
        const replica_files& e = earlier[k];
        if (same_bytes(e.cc_path.c_str(), e.cc_file, r.cc_path.c_str(), r.cc_file)
            && same_bytes(e.no_path.c_str(), e.no_file, r.no_path.c_str(), r.no_file))
            return static_cast<int>(k);
    }
    return -1;
}

// A replica's frames follow those of the replica before it. Returns the exit status, or go_on.
int read_replica(const char* cc_name, const char* no_name, driver_state& driver)
{
    replica_files files{};
    files.cc_path = cc_name;
    files.no_path = no_name;
    files.first = driver.next_frame;
    std::printf("Reading file '%s'\n", cc_name);
    files.cc_values = reading_at(cc_name, cc_column, files.first, &files.cc_facts);
    std::printf("Reading file '%s'\n", no_name);
    files.no_values = reading_at(no_name, no_column, files.first, &files.no_facts);
    files.cc_file = identify(cc_name);
    files.no_file = identify(no_name);
    if (int repeated = repeated_replica(driver.replicas, files); repeated >= 0) {
        std::printf("Replica %i repeats replica %i: the same C-C and N-O series\nExiting\n",
                    static_cast<int>(driver.replicas.size()) + 1, repeated + 1);
        return 1;
    }
    driver.next_frame += files.cc_values > files.no_values ? files.cc_values : files.no_values;
    driver.series_read.push_back(cc_name);
    driver.series_read.push_back(no_name);
    driver.replicas.push_back(std::move(files));
    return go_on;
}

int different_lengths(const std::string& cc_path, const std::string& no_path, int n_cc, int n_no)
{
    std::printf("Files '%s' and '%s' have different numbers of values: %i and %i\nExiting\n", cc_path.c_str(),
                no_path.c_str(), n_cc, n_no);
    return 1;
}

// The two files of a pair that both give times must give the same ones: a pair cut from
// different runs, or from one run at different strides, would lock frames that never met.
int different_times(const std::string& cc_path, const series_facts& cc, const std::string& no_path,
                    const series_facts& no)
{
    if (!report_different_times(cc_path, cc, no_path, no))
        return go_on;
    std::printf("Exiting\n");
    return 1;
}

// The time between frames of the whole run: that of its one trajectory, or the one that all its
// replicas share (to 0.1 %, in one unit). Frame numbers give none: a step of one frame is no time.
void set_time_step(const driver_state& driver)
{
    frame_step step = driver.step;
    if (!driver.replicas.empty()) {
        step = driver.replicas.front().step;
        for (const replica_files& r : driver.replicas)
            if (r.step.step <= 0 || r.step.unit != step.unit || std::fabs(r.step.step - step.step) > 1e-3 * step.step)
                step = frame_step{};
    }
    if (step.step <= 0 || step.unit == "frame" || step.unit.empty())
        step = frame_step{};
    state.time_step = step.step;
    state.time_unit = step.unit;
}

}  // namespace

int usage_error()
{
    std::puts("Type 'ionlock -h' for help message\nExiting");
    return 1;
}

// The option chain. Each test looks at the argument under the cursor as it stands when the test
// runs, and a matched option leaves the cursor on its last value, so the tests after it in the
// same pass see that value: -d -h takes -h as the path and then prints the help. --help and
// --version, matched whole, come first in each pass, so that a value an option has taken is
// never one of them; the flags come next, so that a value is never taken for one either.
// With `quiet`, the chain prints nothing and reads no file: it only sets what the options set.
// Without it, it warns of each argument that it passes over, takes by prefix or reads in part.
int option_chain(int argc, char** argv, driver_state& driver, bool quiet)
{
    int i = 1;
    // Whether a test of this pass has matched: only a match moves the cursor, so where none has,
    // the cursor is still on the argument the pass began with, and passes it over.
    bool matched = false;
    // A value is taken only where one stands: nothing is read beyond the argument list.
    auto lacks = [&](int values) { return i + values >= argc; };
    auto missing = [&] {
        if (quiet)
            return 1;
        std::printf("Value for option '%s' isn't set\n", argv[i]);
        return usage_error();
    };
    auto out_of_range = [&] {
        if (quiet)
            return 1;
        std::printf("Value for option '%s' is out of range\n", argv[i - 1]);
        return usage_error();
    };
    auto help = [&] {
        if (!quiet)
            print_help();
        return 0;
    };
    // A prefix is the chain's rule, but rarely what a script means: -tu, GROMACS's time unit,
    // is -t here. -help is the common spelling of the help, and meant as it.
    auto names = [&](const char* option) {
        if (!matches(argv[i], option))
            return false;
        matched = true;
        if (!quiet && std::strlen(argv[i]) != std::strlen(option) && std::strcmp(argv[i], "-help") != 0)
            warn_taken_as(argv[i], option);
        return true;
    };
    // The values under the cursor, converted as atoi and atof convert; where that leaves a part
    // of the value unread (1e5 is 1 to -s, ns is 0 to -t), what was made of it is said.
    auto count = [&](const char* option, int& value) {
        char* end = nullptr;
        if (!to_count(argv[i], value, &end))
            return false;
        if (!quiet && !whole(argv[i], end))
            warn_read_as(argv[i], option, value);
        return true;
    };
    auto real = [&](const char* option, const char* text) {
        char* end = nullptr;
        double value = std::strtod(text, &end);
        if (!quiet && !whole(text, end))
            warn_read_as(text, option, value);
        return value;
    };
    while (i < argc) {
        if (std::strcmp(argv[i], "--help") == 0)
            return help();
        if (std::strcmp(argv[i], "--version") == 0) {
            if (!quiet)
                std::puts("ionlock " IONLOCK_VERSION);
            return 0;
        }
        matched = false;
        if (names("-e"))
            driver.error_requested = true;
        if (names("-k"))
            driver.kinetics_requested = true;
        if (names("-cc")) {
            if (lacks(1))
                return missing();
            ++i;
            if (!quiet)
                read_series(argv[i], cc_column, driver);
        }
        if (names("-no")) {
            if (lacks(1))
                return missing();
            ++i;
            if (!quiet)
                read_series(argv[i], no_column, driver);
        }
        if (names("-rep")) {
            if (lacks(2))
                return missing();
            if (!quiet)
                if (int status = read_replica(argv[i + 1], argv[i + 2], driver); status != go_on)
                    return status;
            i += 2;
        }
        if (names("-ref")) {
            if (lacks(2))
                return missing();
            state.cc_ref = real("-ref", argv[i + 1]);
            state.no_ref = real("-ref", argv[i + 2]);
            i += 2;
        }
        if (names("-s")) {
            if (lacks(1))
                return missing();
            ++i;
            if (!count("-s", state.points))
                return out_of_range();
        }
        if (names("-p")) {
            if (lacks(1))
                return missing();
            ++i;
            if (!count("-p", state.points_in_model))
                return out_of_range();
        }
        if (names("-t")) {
            if (lacks(1))
                return missing();
            ++i;
            state.temp = real("-t", argv[i]);
        }
        if (names("-d")) {
            if (lacks(1))
                return missing();
            ++i;
            driver.distr_requested = true;
            driver.distr_path = argv[i];
        }
        if (names("-from")) {
            if (lacks(1))
                return missing();
            ++i;
            driver.from_option = argv[i - 1];
            // Whether it is below every series' frame count is known once all are read.
            if (!to_frame(argv[i], state.first_frame)) {
                if (quiet)
                    return 1;
                std::printf("Value for option '%s' is not a frame number: '%s'\n", argv[i - 1], argv[i]);
                return usage_error();
            }
        }
        if (names("-o")) {
            if (lacks(1))
                return missing();
            ++i;
            driver.summary_requested = true;
            driver.summary_path = argv[i];
        }
        if (names("-h"))
            return help();
        if (!matched && !quiet)
            warn_passed_over(argv[i]);
        ++i;
    }
    return go_on;
}

int read_arguments(int argc, char** argv, driver_state& driver)
{
    // The references the chain ends with are known before it reads a file, from a pass that
    // reads and prints nothing: the files' frames are then kept as lock flags alone, a byte a
    // frame, rather than as distances. The chain sets the same values again as it goes, but a
    // -ref before a file and another after it leave the first in the run state while the file
    // is read: the flags compare with the references kept from this pass.
    driver_state scratch;
    option_chain(argc, argv, scratch, true);
    set_flag_references(state.cc_ref, state.no_ref);
    return option_chain(argc, argv, driver, false);
}

// Both columns must be filled, and by series of one length: frames beyond the shorter series
// would hold whatever an earlier file or none left there, and count as locked or not by chance.
int check_arguments(driver_state& driver)
{
    bool pair = driver.series_values[cc_column] != 0 || driver.series_values[no_column] != 0;
    if (!driver.replicas.empty() && pair) {
        std::puts("Options -rep and -cc/-no can't be used together");
        return usage_error();
    }
    int shortest = 0;
    int shortest_replica = -1;  // where there are replicas, the first of the fewest frames
    if (driver.replicas.empty()) {
        int n_cc = driver.series_values[cc_column];
        int n_no = driver.series_values[no_column];
        if (n_cc == 0 || n_no == 0) {
            std::puts("Input files aren't set");
            return usage_error();
        }
        if (n_cc != n_no)
            return different_lengths(driver.series_path[cc_column], driver.series_path[no_column], n_cc, n_no);
        const series_facts& cc = driver.series_facts_of[cc_column];
        const series_facts& no = driver.series_facts_of[no_column];
        if (int status = different_times(driver.series_path[cc_column], cc, driver.series_path[no_column], no);
            status != go_on)
            return status;
        driver.step = series_step(cc, no);
        shortest = n_cc;
    } else {
        state.series.clear();
        state.total_points = 0;
        for (std::size_t k = 0; k < driver.replicas.size(); ++k) {
            replica_files& r = driver.replicas[k];
            if (r.cc_values != r.no_values)
                return different_lengths(r.cc_path, r.no_path, r.cc_values, r.no_values);
            if (int status = different_times(r.cc_path, r.cc_facts, r.no_path, r.no_facts); status != go_on)
                return status;
            r.step = series_step(r.cc_facts, r.no_facts);
            state.series.push_back({r.first, r.cc_values});
            state.total_points += r.cc_values;
            if (shortest == 0 || r.cc_values < shortest) {
                shortest = r.cc_values;
                shortest_replica = static_cast<int>(k);
            }
        }
    }
    set_time_step(driver);
    // The message names the limit: the frames of the one trajectory, or of its shortest replica.
    if (!driver.from_option.empty() && state.first_frame >= shortest) {
        std::printf("Value for option '%s' is out of range: ", driver.from_option.c_str());
        if (shortest_replica < 0)
            std::printf("the series have %i frames\n", shortest);
        else
            std::printf("replica %i has %i frames\n", shortest_replica + 1, shortest);
        return usage_error();
    }
    if (state.points > max_resamples) {
        std::printf("Number of simulation can't be more than %i\n", max_resamples);
        return usage_error();
    }
    return go_on;
}

void echo_settings(const driver_state& driver)
{
    // "Parametrs" is the report's own spelling, which users' scripts match; keep it.
    std::puts("Parametrs:");
    std::printf("  C-C reference, A                = %5.2f\n", state.cc_ref);
    std::printf("  N-O reference, A                = %5.2f\n", state.no_ref);
    std::printf("  Number of simulation            = %5i\n", state.points);
    std::printf("  Number of points in simulation  = %5i\n", state.points_in_model);
    std::printf("  Temperature, K                  = %5.1f\n", state.temp);
    if (!driver.replicas.empty())
        std::printf("  Replicas                        = %5i\n", static_cast<int>(driver.replicas.size()));
    if (!driver.from_option.empty())
        std::printf("  First frame                     = %5i\n", state.first_frame);
}
