// The command line: the option chain, which reads the series files as it meets them, its warnings and the help.
#include "command_line.h"

#include <errno.h>

#include <algorithm>
#include <cctype>
#include <climits>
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

// A frame number is digits alone: -from and -gap are this program's own options, with no habit
// of atoi's to keep, and 1e3 or 100ps read as atoi reads them would count frames nobody meant.
// One past every int is past every series too: -from refuses it once the series are read, and
// as -gap it bridges every gap, as any number past the longest series would.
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

// The arguments as one line that a shell reads back as them: a word of other characters than
// these is put in single quotes, and a control character (a newline would end the line) is '?'.
std::string shell_words(int argc, char** argv)
{
    std::string line;
    for (int k = 0; k < argc; ++k) {
        const char* arg = argv[k];
        if (k > 0)
            line += ' ';
        bool plain = *arg != '\0';
        for (const char* p = arg; *p != '\0'; ++p)
            plain = plain && (std::isalnum(static_cast<unsigned char>(*p)) || std::strchr("-_./=+,:@%", *p) != nullptr);
        if (!plain)
            line += '\'';
        for (const char* p = arg; *p != '\0'; ++p) {
            unsigned char c = static_cast<unsigned char>(*p);
            if (c == '\'')
                line += "'\\''";
            else if (c < 0x20 || c == 0x7f)
                line += '?';
            else
                line += static_cast<char>(c);
        }
        if (!plain)
            line += '\'';
    }
    return line;
}

void print_help()
{
    std::puts("Usage: ionlock -cc FILENAME -no FILENAME [ -ref REF_C-C REF_N-0 ] [ -s NUM_OF_SIMULATION ] "
              "[ -p POINTS_IN_SIMULATION ] [ -t TEMPERATURE ] [ -d FILENAME ] [ -e ] [ -rep CC_FILE NO_FILE ] "
              "[ -from FRAME|auto ] [ -k ] [ -o FILENAME ] [ -gap FRAMES ] [ -conv FILENAME ] [ -h ]\n");
    std::puts("  -cc    - input file with C-C distance");
    std::puts("  -no    - input file with N-O distance");
    std::puts("  -ref   - reference distance, A. Default is 9.0 and 3.0 A");
    std::puts("  -s     - number of simulation for distribution. Default is 300");
    std::puts("  -p     - number of points in distribution simulation. Default is 250");
    std::puts("  -t     - temperature, K. Default is 313 K");
    std::printf("  -d     - print distribution in file %%FILENAME%%\n");
    std::puts("  -e     - estimate the error of the trajectory energy from correlated frames");
    std::puts("  -rep   - a replica: its C-C and its N-O distance files; may be repeated");
    std::puts("  -from  - skip the frames before frame FRAME, counted from 0, of every series; auto: each from its detected start");
    std::puts("  -k     - report how often the lock forms and breaks and how long it lasts");
    std::printf("  -o     - write a summary of the results in JSON to file %%FILENAME%%\n");
    std::puts("  -gap   - with -k, count unlocked stretches of up to FRAMES frames between locked ones as locked");
    std::printf("  -conv  - write the energy's convergence, forward and reverse with errors, to file %%FILENAME%%\n");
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

// One pass of the option chain over argv: its cursor, whether a test of the pass has matched,
// and the status once a test ends the run. With `quiet`, the pass prints nothing and reads no
// file: it only sets what the options set. Without it, it warns of each argument that it passes
// over, takes by prefix or reads in part.
struct chain_pass {
    int argc;
    char** argv;
    driver_state& driver;
    bool quiet;
    int i = 1;
    // Only a match moves the cursor, so where none has, the cursor is still on the argument the
    // pass began with, and passes it over.
    bool matched = false;
    // Once a test ends the run, the tests after it in the pass match nothing.
    int status = go_on;

    // A prefix is the chain's rule, but rarely what a script means: -tu, GROMACS's time unit,
    // is -t here. -help is the common spelling of the help, and meant as it.
    bool names(const char* option)
    {
        if (status != go_on || !matches(argv[i], option))
            return false;
        matched = true;
        if (!quiet && std::strlen(argv[i]) != std::strlen(option) && std::strcmp(argv[i], "-help") != 0)
            warn_taken_as(argv[i], option);
        return true;
    }

    // Where the argument names `option` and its `values` values stand after it, moves the cursor
    // onto the last of them and returns the first's place; else 0. A value is taken only where
    // one stands: nothing is read beyond the argument list.
    int takes(const char* option, int values)
    {
        if (!names(option))
            return 0;
        if (i + values >= argc) {
            if (!quiet)
                std::printf("Value for option '%s' isn't set\n", argv[i]);
            status = refused();
            return 0;
        }
        int first = i + 1;
        i += values;
        return first;
    }

    // After the refusal's own message, the line that follows every usage error.
    int refused() const { return quiet ? 1 : usage_error(); }

    // The value at place v, converted as atoi converts; where that leaves a part of it unread
    // (1e5 is 1 to -s), what was made of it is said.
    void count(const char* option, int v, int& value)
    {
        char* end = nullptr;
        if (!to_count(argv[v], value, &end)) {
            if (!quiet)
                std::printf("Value for option '%s' is out of range\n", argv[v - 1]);
            status = refused();
        } else if (!quiet && !whole(argv[v], end)) {
            warn_read_as(argv[v], option, value);
        }
    }

    // A count of frames, in digits alone (see to_frame).
    void frame(int v, int& value)
    {
        if (to_frame(argv[v], value))
            return;
        if (!quiet)
            std::printf("Value for option '%s' is not a frame number: '%s'\n", argv[v - 1], argv[v]);
        status = refused();
    }

    // The same as atof converts: ns is 0 to -t.
    double real(const char* option, int v) const
    {
        char* end = nullptr;
        double value = std::strtod(argv[v], &end);
        if (!quiet && !whole(argv[v], end))
            warn_read_as(argv[v], option, value);
        return value;
    }
};

int help(bool quiet)
{
    if (!quiet)
        print_help();
    return 0;
}

// The tests of one pass, in the chain's order. Each looks at the argument under the cursor as it
// stands when the test runs, and a matched option leaves the cursor on its last value, so the
// tests after it see that value: -d -h takes -h as the path and then prints the help. The flags
// come first, so that a value is never taken for one.
void apply_options(chain_pass& pass)
{
    driver_state& driver = pass.driver;
    char** argv = pass.argv;
    if (pass.names("-e"))
        driver.error_requested = true;
    if (pass.names("-k"))
        driver.kinetics_requested = true;
    if (int v = pass.takes("-cc", 1); v != 0 && !pass.quiet)
        read_series(argv[v], cc_column, driver);
    if (int v = pass.takes("-no", 1); v != 0 && !pass.quiet)
        read_series(argv[v], no_column, driver);
    if (int v = pass.takes("-rep", 2); v != 0 && !pass.quiet)
        pass.status = read_replica(argv[v], argv[v + 1], driver);
    if (int v = pass.takes("-ref", 2); v != 0) {
        state.cc_ref = pass.real("-ref", v);
        state.no_ref = pass.real("-ref", v + 1);
    }
    if (int v = pass.takes("-s", 1); v != 0)
        pass.count("-s", v, state.points);
    if (int v = pass.takes("-p", 1); v != 0)
        pass.count("-p", v, state.points_in_model);
    if (int v = pass.takes("-t", 1); v != 0)
        state.temp = pass.real("-t", v);
    if (int v = pass.takes("-d", 1); v != 0) {
        driver.distr_requested = true;
        driver.distr_path = argv[v];
    }
    if (int v = pass.takes("-from", 1); v != 0) {
        driver.from_option = argv[v - 1];
        // auto is a word, matched whole: no frame number starts with a letter.
        driver.from_auto = std::strcmp(argv[v], "auto") == 0;
        if (driver.from_auto)
            state.first_frame = 0;
        // Whether it is below every series' frame count is known once all are read.
        else
            pass.frame(v, state.first_frame);
    }
    if (int v = pass.takes("-o", 1); v != 0) {
        driver.summary_requested = true;
        driver.summary_path = argv[v];
    }
    if (int v = pass.takes("-gap", 1); v != 0) {
        driver.gap_option = argv[v - 1];
        pass.frame(v, driver.gap_frames);
    }
    if (int v = pass.takes("-conv", 1); v != 0) {
        driver.conv_requested = true;
        driver.conv_path = argv[v];
    }
    if (pass.names("-h"))
        pass.status = help(pass.quiet);
}

}  // namespace

int usage_error()
{
    std::puts("Type 'ionlock -h' for help message\nExiting");
    return 1;
}

// The option chain: one pass of its tests for each argument under the cursor. --help and
// --version, matched whole, come first in each pass, so that a value an option has taken is
// never one of them.
int option_chain(int argc, char** argv, driver_state& driver, bool quiet)
{
    chain_pass pass{argc, argv, driver, quiet};
    while (pass.i < argc) {
        if (std::strcmp(argv[pass.i], "--help") == 0)
            return help(quiet);
        if (std::strcmp(argv[pass.i], "--version") == 0) {
            if (!quiet)
                std::puts("ionlock " IONLOCK_VERSION);
            return 0;
        }
        pass.matched = false;
        apply_options(pass);
        if (pass.status != go_on)
            return pass.status;
        if (!pass.matched && !quiet)
            warn_passed_over(argv[pass.i]);
        ++pass.i;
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
    driver.command_line = shell_words(argc, argv);
    return option_chain(argc, argv, driver, false);
}
