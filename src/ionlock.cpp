// ionlock: how often an ionic lock is formed along a trajectory, and its free energy.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bootstrap_threads.h"
#include "lock_correlation.h"
#include "lock_stats.h"
#include "out_of_memory.h"
#include "output_file.h"
#include "run_state.h"
#include "series_reader.h"

namespace {

// What the command line asked for beyond the run state's settings.
struct driver_state {
    // Per column of the frame table, the file read last into it and its count of values (0
    // while none is read: the reader refuses an empty series).
    std::string series_path[2];
    int series_values[2] = {0, 0};
    bool distr_requested = false;   // -d met
    bool error_requested = false;   // -e met
    std::string distr_path;         // the value of the last -d
};

constexpr int go_on = -1;

// An argument names an option when it starts with the option's characters: -sim is -s.
bool matches(const char* arg, const char* option)
{
    return std::strncmp(arg, option, std::strlen(option)) == 0;
}

// Follows the line that says what was wrong with the command line.
int usage_error()
{
    std::puts("Type 'ionlock -h' for help message\nExiting");
    return 1;
}

// atoi has no defined result outside int's range; refuse such a count rather than guess.
bool to_count(const char* text, int& count)
{
    errno = 0;
    long value = std::strtol(text, nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
    count = static_cast<int>(value);
    return true;
}

void print_help()
{
    std::puts("Usage: ionlock -cc FILENAME -no FILENAME [ -ref REF_C-C REF_N-0 ] [ -s NUM_OF_SIMULATION ] "
              "[ -p POINTS_IN_SIMULATION ] [ -t TEMPERATURE ] [ -d FILENAME ] [ -e ] [ -h ]\n");
    std::puts("  -cc    - input file with C-C distance");
    std::puts("  -no    - input file with N-O distance");
    std::puts("  -ref   - reference distance, A. Default is 9.0 and 3.0 A");
    std::puts("  -s     - number of simulation for distribution. Default is 300");
    std::puts("  -p     - number of points in distribution simulation. Default is 250");
    std::puts("  -t     - temperature, K. Default is 313 K");
    std::printf("  -d     - print distribution in file %%FILENAME%%\n");
    std::puts("  -e     - estimate the error of the trajectory energy from correlated frames");
    std::puts("  -h     - show this help and exit");
    std::puts("  --version - show the version and exit");
}

void read_series(const char* file_name, int column, driver_state& driver)
{
    std::printf("Reading file '%s'\n", file_name);
    reading(file_name, column);
    driver.series_path[column] = file_name;
    driver.series_values[column] = state.total_points;
}

// The option chain. Each of the eleven tests looks at the argument under the cursor as it stands
// when the test runs, and a matched option leaves the cursor on its last value, so the tests
// after it in the same pass see that value: -d -h takes -h as the path and then prints the help.
// --help and --version, matched whole, come first in each pass, so that a value an option has
// taken is never one of them. Returns the exit status, or go_on.
int read_arguments(int argc, char** argv, driver_state& driver)
{
    int i = 1;
    // A value is taken only where one stands: nothing is read beyond the argument list.
    auto lacks = [&](int values) { return i + values >= argc; };
    auto missing = [&] {
        std::printf("Value for option '%s' isn't set\n", argv[i]);
        return usage_error();
    };
    auto out_of_range = [&] {
        std::printf("Value for option '%s' is out of range\n", argv[i - 1]);
        return usage_error();
    };
    while (i < argc) {
        if (std::strcmp(argv[i], "--help") == 0) {
            print_help();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("ionlock " IONLOCK_VERSION);
            return 0;
        }
        // First in the pass, -e never looks at a value that an option before it has taken.
        if (matches(argv[i], "-e"))
            driver.error_requested = true;
        if (matches(argv[i], "-cc")) {
            if (lacks(1))
                return missing();
            ++i;
            read_series(argv[i], cc_column, driver);
        }
        if (matches(argv[i], "-no")) {
            if (lacks(1))
                return missing();
            ++i;
            read_series(argv[i], no_column, driver);
        }
        if (matches(argv[i], "-ref")) {
            if (lacks(2))
                return missing();
            state.cc_ref = std::atof(argv[i + 1]);
            state.no_ref = std::atof(argv[i + 2]);
            i += 2;
        }
        if (matches(argv[i], "-s")) {
            if (lacks(1))
                return missing();
            ++i;
            if (!to_count(argv[i], state.points))
                return out_of_range();
        }
        if (matches(argv[i], "-p")) {
            if (lacks(1))
                return missing();
            ++i;
            if (!to_count(argv[i], state.points_in_model))
                return out_of_range();
        }
        if (matches(argv[i], "-t")) {
            if (lacks(1))
                return missing();
            ++i;
            state.temp = std::atof(argv[i]);
        }
        if (matches(argv[i], "-d")) {
            if (lacks(1))
                return missing();
            ++i;
            driver.distr_requested = true;
            driver.distr_path = argv[i];
        }
        if (matches(argv[i], "-h")) {
            print_help();
            return 0;
        }
        ++i;
    }
    return go_on;
}

// Both columns must be filled, and by series of one length: frames beyond the shorter series
// would hold whatever an earlier file or none left there, and count as locked or not by chance.
int check_series(const driver_state& driver)
{
    int n_cc = driver.series_values[cc_column];
    int n_no = driver.series_values[no_column];
    if (n_cc == 0 || n_no == 0) {
        std::puts("Input files aren't set");
        return usage_error();
    }
    if (n_cc != n_no) {
        std::printf("Files '%s' and '%s' have different numbers of values: %i and %i\nExiting\n",
                    driver.series_path[cc_column].c_str(), driver.series_path[no_column].c_str(), n_cc, n_no);
        return 1;
    }
    return go_on;
}

void echo_settings()
{
    // "Parametrs" is the report's own spelling, which users' scripts match; keep it.
    std::puts("Parametrs:");
    std::printf("  C-C reference, A                = %5.2f\n", state.cc_ref);
    std::printf("  N-O reference, A                = %5.2f\n", state.no_ref);
    std::printf("  Number of simulation            = %5i\n", state.points);
    std::printf("  Number of points in simulation  = %5i\n", state.points_in_model);
    std::printf("  Temperature, K                  = %5.1f\n", state.temp);
}

// A report that could not be written whole is a failure, whatever the run computed.
int finish(int status)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return 1;
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    ignore_file_size_signal();
    install_out_of_memory_handler();
    std::printf("Starting program '%s'\n", argc > 0 ? argv[0] : "");

    std::printf("\n1) Zeroing");
    zeroing();
    // The marker's own newline counts in the width and leaves a blank line after it.
    std::printf("%41s\n", "done\n");

    std::puts("2) Reading arguments");
    if (argc == 1) {
        std::puts("Arguments aren't set");
        return finish(usage_error());
    }
    driver_state driver;
    int status = read_arguments(argc, argv, driver);
    if (status != go_on)
        return finish(status);
    status = check_series(driver);
    if (status != go_on)
        return finish(status);
    if (state.points > max_resamples) {
        std::printf("Number of simulation can't be more than %i\n", max_resamples);
        return finish(usage_error());
    }
    int threads = bootstrap_threads();
    if (threads == 0)
        return finish(1);
    echo_settings();
    std::printf("%50s\n", "done");

    std::puts("\n3) Calculating");
    calc();
    if (driver.error_requested)
        error_estimate();
    std::printf("%50s\n", "done");

    std::printf("\n4) Simulation");
    draw_resamples(threads);
    if (driver.distr_requested) {
        // The marker comes first: the file is written after the stage is reported done.
        std::printf("\nPrint distribution to file '%s'\n%50s\n", driver.distr_path.c_str(), "done");
        print_distr(driver.distr_path.c_str());
    } else {
        std::printf("%37s\n", "done");
    }

    std::puts("\n5) Analyzing");
    analyze();
    std::printf("%50s\n", "done");

    std::puts("\nExiting without errors");
    return finish(0);
}
