// Lock statistics: the estimate over the whole trajectory and the bootstrap around it.
#include "lock_stats.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "run_state.h"

namespace {

// The gas constant as the program has always used it, cal/(mol·K), rather than 1.987: kept so
// that results stay comparable with earlier reports.
constexpr double gas_constant = 1.99;

// No case is guarded: 0/n, n/0 and 0/0 go on as IEEE arithmetic gives them, into the
// logarithm and the report, which prints them as inf, -inf and nan.
double lock_ratio(int locked, int total)
{
    return static_cast<double>(locked) / static_cast<double>(total - locked);
}

}  // namespace

bool is_locked(const double frame[2])
{
    // A NaN distance or reference fails the comparison, so it never locks a frame.
    return frame[0] <= state.cc_ref && frame[1] <= state.no_ref;
}

double energy_of(int locked, int total)
{
    double factor = state.temp * -gas_constant;
    return std::log(lock_ratio(locked, total)) * factor;
}

void calc()
{
    int locked = 0;
    for (int i = 0; i < state.total_points; ++i)
        if (is_locked(state.dist[i]))
            ++locked;
    std::printf("Ionic lock exists: %4i from %4i ns\n", locked, state.total_points);
    std::printf("Initial trajectory energy: %5.2f ccal/mol\n", energy_of(locked, state.total_points) / 1000);
}

// The generator is never seeded, so that two runs over the same input give the same report.
void disp(int resample_no)
{
    for (int k = 0; k < state.points_in_model; ++k) {
        int frame = std::rand() % state.total_points;
        if (is_locked(state.dist[frame]))
            ++state.distrib_exists[resample_no];
    }
}

void print_distr(const char* file_name)
{
    std::FILE* file = std::fopen(file_name, "w+");
    bool written = file != nullptr;
    for (int i = 0; written && i < state.points; ++i)
        written = std::fprintf(file, "%i\n", state.distrib_exists[i]) > 0;
    if (file != nullptr && std::fclose(file) != 0)
        written = false;
    if (!written) {
        // Going on would end the report as a success while the file asked for is lost.
        std::printf("File '%s' can't be written\nExiting\n", file_name);
        std::exit(1);
    }
}

energy_spread resampled_energy()
{
    int n = state.points_in_model;
    double log_sum = 0.0;
    for (int i = 0; i < state.points; ++i)
        log_sum += std::log(lock_ratio(state.distrib_exists[i], n));
    double mean = ((-gas_constant * state.temp) * log_sum) / static_cast<double>(state.points);

    double squares = 0.0;
    for (int i = 0; i < state.points; ++i)
        squares += std::pow(energy_of(state.distrib_exists[i], n) - mean, 2);
    // Subtracting in double gives the integer difference exactly, and can't overflow at INT_MIN.
    double sd = std::sqrt(squares / (static_cast<double>(state.points) - 1.0));
    return {mean, sd};
}

void analyze()
{
    energy_spread spread = resampled_energy();
    std::printf("Energy: %5.2f +- %4.2f ccal/mol\n", spread.mean / 1000, spread.sd / 1000);
}
