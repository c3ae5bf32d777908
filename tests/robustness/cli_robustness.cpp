// Runs the program on a few thousand generated command lines and checks what must hold for any
// of them: it ends by itself with status 0 or 1, writes nothing to standard error but its
// warnings about the arguments (each about one of them, and no more often than it was given),
// ends its report with a newline, and says "Exiting without errors" exactly when it ran to the end.
//
// usage: cli_robustness PROGRAM SEED RUNS
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using words = std::vector<std::string>;

// A name a shell would split and expand; the program must take it as one plain name.
const std::string odd_name = "a b;$(x)`y`'q'\"&|*?.dat";

const words options = {"-cc", "-no", "-ref", "-s", "-p", "-t", "-d", "-e", "-k", "-gap", "-conv", "-h"};
const words prefixed = {"-ccfile", "-nofile", "-reference", "-sim", "-pts", "-temp", "-dist", "-err",
                         "-kin", "-gaps", "-convergence", "-help"};
// Every option of the chain, as the warnings name them.
const words all_options = {"-e", "-k", "-cc", "-no", "-rep", "-ref", "-s", "-p", "-t", "-d", "-from", "-o",
                            "-gap", "-conv", "-h"};
const words strays = {"stray", "-c", "-n", "-", "--", "--cc", "cc", "-CC", "-x", "-r", ""};
// Every value that atoi would make large lies outside int, where the program refuses it, so no
// run draws more than 999 x 999 frames whatever the cursor takes as -s and -p.
const words numbers = {"", "0", "-0", "+0", "1", "2", "3", "7", "-3", "-1", "1e9", "1e3",
                       "0x10", "010", "nan", "inf", "-inf", " 5", "5x", "1.5", "-", "999",
                       "99999999999", "-2147483649", "2147483648"};
const words series = {"valid.cc", "valid.no", "empty.dat", "header.dat", "binary.dat",
                      "many.dat", "crlf.dat", "adir", "missing.dat", odd_name, "/proc/self/mem", ""};
const words distr_paths = {"out.distr", "adir", "nodir/out.distr", "/dev/full", "/dev/null",
                           "o u;t$(x).distr", ""};

struct fixture {
    std::string name;
    std::string text;
    fs::file_time_type written{};
};

std::vector<fixture> fixtures()
{
    std::string binary;
    for (int round = 0; round < 4; ++round)
        for (int byte = 0; byte < 256; ++byte)
            binary += static_cast<char>(byte);
    std::string many;
    for (int k = 1; k <= 50001; ++k)
        many += std::to_string(k) + ".5\n";
    return {
        {"valid.cc", "8.5\n9.5\n10.0\n7.0\n", {}},
        {"valid.no", "2.0\n4.0\n2.5\n3.5\n", {}},
        {"crlf.dat", "2.0\r\n4.0\r\n2.5\r\n3.5\r\n", {}},
        {odd_name, "3.0\n2.0\n", {}},
        {"empty.dat", "", {}},
        {"header.dat", "# N-O distance, A\n2.0\n4.0\n", {}},
        {"binary.dat", binary, {}},
        {"many.dat", many, {}},
    };
}

// Puts the scratch directory back as the fixtures make it: a -d reached through the cursor
// may have replaced a series file with counts, or created the missing one. A file whose size
// and modification time are those it was written with is taken as untouched.
void restore_scratch(const fs::path& scratch, std::vector<fixture>& all)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch)) {
        bool known = entry.path().filename() == "adir" && entry.is_directory();
        for (const fixture& f : all)
            known = known || entry.path().filename() == f.name;
        if (!known)
            fs::remove_all(entry.path());
    }
    for (fixture& f : all) {
        fs::path path = scratch / f.name;
        std::error_code ignored;
        if (fs::is_regular_file(path) && fs::file_size(path, ignored) == f.text.size()
            && fs::last_write_time(path, ignored) == f.written)
            continue;
        fs::remove_all(path);
        std::ofstream(path, std::ios::binary) << f.text;
        f.written = fs::last_write_time(path);
    }
    fs::create_directory(scratch / "adir");
}

const std::string& pick(std::mt19937& random, const words& from)
{
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
}

const words& values_of(const std::string& option)
{
    if (option.starts_with("-cc") || option.starts_with("-no"))
        return series;
    if (option.starts_with("-d") || option.starts_with("-conv"))
        return distr_paths;
    return numbers;
}

// Options with their values, mostly of the right kind and count, now and then short of one,
// of the wrong kind, or broken up by stray words.
words command_line(std::mt19937& random)
{
    words args;
    auto chance = [&](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };
    if (chance(55))
        args = {"-cc", "valid.cc", "-no", "valid.no"};
    int items = std::uniform_int_distribution<int>(0, 6)(random);
    for (int k = 0; k < items; ++k) {
        if (chance(15)) {
            args.push_back(pick(random, strays));
            continue;
        }
        const std::string& option = chance(75) ? pick(random, options) : pick(random, prefixed);
        if (option.starts_with("-h") && chance(70))
            continue;
        args.push_back(option);
        int wanted = option.starts_with("-r") ? 2 : option.starts_with("-h") || option.starts_with("-e") || option.starts_with("-k") ? 0 : 1;
        if (chance(10))
            --wanted;
        for (int v = 0; v < wanted; ++v) {
            if (chance(8))
                args.push_back(pick(random, options));
            else
                args.push_back(pick(random, chance(90) ? values_of(option) : numbers));
        }
    }
    return args;
}

// The bound on the draws above holds only while the value lists keep to it.
bool keeps_draws_small(const std::string& word)
{
    errno = 0;
    long value = std::strtol(word.c_str(), nullptr, 10);
    return errno == ERANGE || value > INT_MAX || value < INT_MIN || value <= 999;
}

std::string quoted(const words& args)
{
    std::string line = "ionlock";
    for (const std::string& arg : args) {
        line += " '";
        for (char c : arg)
            line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += "'";
    }
    return line;
}

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct outcome {
    bool hung = false;        // didn't end within the time allowed, or couldn't be started
    bool signalled = false;
    int code = 0;             // exit status, or the signal
    std::string out;
    std::string err;
};

outcome run(const std::string& program, const words& args, const fs::path& scratch,
            const fs::path& out_path, const fs::path& err_path)
{
    std::vector<char*> argv;
    std::string name = "ionlock";
    argv.push_back(name.data());
    words copies = args;
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // posix_spawn rather than fork: forking a sanitized test process copies its shadow memory.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, scratch.c_str());
    pid_t child = 0;
    int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    outcome result;
    if (spawned != 0) {
        result.hung = true;
        result.code = spawned;
        return result;
    }
    // A run that doesn't end by itself is a fault; stop it rather than the whole test.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            result.hung = true;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    result.signalled = WIFSIGNALED(status);
    result.code = result.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    result.out = slurp(out_path);
    result.err = slurp(err_path);
    return result;
}

bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

bool starts_with(const std::string& text, const std::string& head)
{
    return text.compare(0, head.size(), head) == 0;
}

// Whether `tail` is what follows the quoted argument in one of the warnings: the chain passed it
// over, took it for an option by prefix, read a part of it as a number, or (-gap) has no -k to
// act on; or, for a series file that can't be opened, the system's reason.
bool warning_tail(const std::string& tail)
{
    if (tail == " matches no option: passed over"
        || tail == " bridges gaps in the kinetics of -k: without -k it changes nothing")
        return true;
    auto option_then = [&](const std::string& head, const std::string& after) {
        if (!starts_with(tail, head))
            return false;
        std::string rest = tail.substr(head.size());
        for (const std::string& option : all_options)
            if (starts_with(rest, option) && starts_with(rest.substr(option.size()), after))
                return rest.size() > option.size() + after.size() || after.empty();
        return false;
    };
    if (option_then(" taken as ", "") || option_then(" given to ", " read as "))
        return true;
    return tail.size() > 2 && starts_with(tail, ": ");
}

// What is wrong with standard error, or nothing: each line a warning about one argument, each
// warning given once for each time its argument stands on the command line.
std::string warnings_fault(const std::string& err, const words& args)
{
    if (err.empty())
        return {};
    if (err.back() != '\n')
        return "standard error doesn't end in a newline: " + err.substr(0, 400);
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        std::string line = err.substr(start, end - start);
        start = end + 1;
        bool known = false;
        for (const std::string& arg : args) {
            std::string head = "ionlock: '" + arg + "'";
            if (starts_with(line, head) && warning_tail(line.substr(head.size()))) {
                std::size_t given = 0;
                for (const std::string& a : args)
                    given += a == arg;
                known = occurrences(err, line + "\n") <= given;
                if (known)
                    break;
            }
        }
        if (!known)
            return "standard error: " + line.substr(0, 400);
    }
    return {};
}

// What is wrong with the outcome, or nothing.
std::string fault(const outcome& r, const words& args)
{
    const std::string done = "\nExiting without errors\n";
    const bool help = ends_with(r.out, "  --version - show the version and exit\n");
    if (r.hung)
        return "didn't end within 20 s, or couldn't be started (" + std::to_string(r.code) + ")";
    if (r.signalled)
        return "ended by signal " + std::to_string(r.code);
    if (r.code != 0 && r.code != 1)
        return "exit status " + std::to_string(r.code);
    if (std::string wrong = warnings_fault(r.err, args); !wrong.empty())
        return wrong;
    if (r.out.empty() || r.out.back() != '\n')
        return "standard output doesn't end in a newline";
    const std::size_t finished = occurrences(r.out, "Exiting without errors");
    if (r.code == 0 && help && finished != 0)
        return "help text and \"Exiting without errors\" in one report";
    if (r.code == 0 && !help && (finished != 1 || !ends_with(r.out, done)))
        return "status 0 without \"Exiting without errors\" as the last line";
    if (r.code == 1 && (help || finished != 0))
        return "status 1 after the help text or \"Exiting without errors\"";
    if (r.code == 1 && !ends_with(r.out, "\nExiting\n"))
        return "status 1 without \"Exiting\" as the last line";
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: cli_robustness PROGRAM SEED RUNS\n");
        return 2;
    }
    const std::string program = fs::absolute(argv[1]).string();
    const unsigned seed = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    const int runs = std::atoi(argv[3]);

    std::string pattern = (fs::temp_directory_path() / "ionlock-robust.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path base = pattern;
    const fs::path scratch = base / "run";
    fs::create_directory(scratch);
    std::vector<fixture> all = fixtures();

    std::mt19937 random(seed);
    int failures = 0;
    int finished = 0;
    int helped = 0;
    int refused = 0;
    for (int k = 0; k < runs && failures < 10; ++k) {
        words args = command_line(random);
        for (const std::string& arg : args)
            if (!keeps_draws_small(arg)) {
                std::fprintf(stderr, "generator made a large count: '%s'\n", arg.c_str());
                return 2;
            }
        restore_scratch(scratch, all);
        outcome r = run(program, args, scratch, base / "stdout", base / "stderr");
        std::string wrong = fault(r, args);
        if (!wrong.empty()) {
            ++failures;
            std::printf("FAILED (run %i of seed %u): %s\n  %s\n", k, seed, wrong.c_str(),
                        quoted(args).c_str());
            continue;
        }
        if (r.code == 1)
            ++refused;
        else if (ends_with(r.out, "Exiting without errors\n"))
            ++finished;
        else
            ++helped;
    }
    fs::remove_all(base);
    std::printf("seed %u: %i command lines, %i complete runs, %i help texts, %i refusals, %i failed\n",
                seed, runs, finished, helped, refused, failures);
    // A generator that stopped producing one of the three outcomes would test nothing of it.
    if (failures == 0 && (finished == 0 || helped == 0 || refused == 0)) {
        std::printf("FAILED: some outcome was never reached\n");
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
