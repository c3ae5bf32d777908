// ionlock: how often an ionic lock is formed along a trajectory, and its free energy.
#include <cstdio>

#include "bootstrap.h"
#include "argument_checks.h"
#include "command_line.h"
#include "convergence_file.h"
#include "estimates.h"
#include "kernel_choice.h"
#include "out_of_memory.h"
#include "output_file.h"
#include "output_paths.h"
#include "report.h"
#include "run_results.h"
#include "run_state.h"
#include "summary.h"
#include "thread_count.h"

namespace {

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
    if (status == go_on)
        status = check_arguments(driver);
    if (status == go_on)
        status = check_output_paths(driver);
    if (status != go_on)
        return finish(status);
    int threads = bootstrap_threads();
    if (threads == 0 || !check_kernel_setting())
        return finish(1);
    echo_settings(driver);
    std::printf("%50s\n", "done");

    std::puts("\n3) Calculating");
    // Every number of the run is computed into `results` before it is printed.
    run_results results;
    calc(driver, results);
    if (results.settings.first_frame_auto)
        print_detected_starts(results);
    print_trajectory(results);
    if (results.with_error)
        print_error_estimate(results);
    if (results.with_kinetics)
        print_kinetics(stdout, results.kinetics, results.time_step);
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
    analyze(results);
    print_resampled_energy(results);
    std::printf("%50s\n", "done");
    if (driver.conv_requested) {
        std::printf("\nPrint convergence to file '%s'\n", driver.conv_path.c_str());
        write_convergence(results, driver.conv_path.c_str(), driver.command_line);
    }
    if (driver.summary_requested) {
        std::printf("\nPrint summary to file '%s'\n", driver.summary_path.c_str());
        write_summary(results, driver.summary_path.c_str());
    }

    std::puts("\nExiting without errors");
    return finish(0);
}
