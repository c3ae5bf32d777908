// Stage 3's and stage 5's lines, as the record holds their numbers.
#include "report.h"

#include <cmath>

namespace {

// One row for each replica, numbered from 1 in the vector's order. The header and the rows test
// the same with_error flag, and the field widths match the header's spacing, so a change to one
// needs the same change in the other.
void print_replica_table(const run_results& results)
{
    std::printf("Replica   Frames   Locked   Energy%s\n", results.with_error ? "    Error         g" : "");
    int number = 0;
    for (const range_estimate& r : results.replicas) {
        // Energies are held in cal/mol and divided by 1000 only here: -1234 prints as -1.23. A
        // replica with one lock state has an infinite energy and shows it as inf or -inf.
        std::printf("%7i  %7i  %7i   %6.2f", ++number, r.frames, r.locked, r.energy / 1000);
        if (results.with_error) {
            // The error and g are tested apart because a refused verdict withholds the error while
            // g stays finite: such a row shows a dash and then a number. With one lock state both
            // are dashes.
            if (has_error(r.verdict))
                std::printf("   %6.2f", r.error / 1000);
            else
                std::printf("   %6s", "-");
            if (std::isfinite(r.g))
                std::printf("%10.1f", r.g);
            else
                std::printf("%10s", "-");
        }
        std::putchar('\n');
    }
}

void print_spread_error(const run_results& results)
{
    const spread_error& e = results.spread;
    // When a reason is set, sigma and the interval were never computed and still hold zeros, so
    // they must not reach the report.
    if (e.undefined != nullptr) {
        std::printf("Replica error: not defined (%s)\n", e.undefined);
        return;
    }
    // The interval is t times sigma to each side, not the printed error itself. With 3 replicas t
    // is about 4.30, so an error of 0.10 gives an interval reaching 0.43 either way.
    std::printf("Replica error: +- %.2f ccal/mol from %i replicas; 95 %% interval %.2f to %.2f\n", e.sigma / 1000,
                static_cast<int>(results.replicas.size()), e.low / 1000, e.high / 1000);
}

// Both the single trajectory and the replicas come here on a not_defined verdict, which keeps
// their wording the same.
void print_not_defined()
{
    std::puts("Statistical inefficiency: not defined, every frame has the same lock state");
    std::puts("Trajectory energy error: not defined");
}

// The error line, or why there is none, and the caution where the error is itself uncertain.
void print_error(error_verdict verdict, double error, double locked_samples, double unlocked_samples)
{
    // The verdict decides, not the error's value: a refused range holds NaN, but a refused
    // combined error still carries a computed sigma. For example, 30 locked frames at g = 20 are
    // 1.5 samples, below the 2 needed.
    if (verdict == error_verdict::refused) {
        std::printf("Trajectory energy error: not enough independent frames (%.1f locked, %.1f unlocked; 2 of each needed)\n",
                    locked_samples, unlocked_samples);
        return;
    }
    std::printf("Trajectory energy error: +- %.2f ccal/mol\n", error / 1000);
    // The caution follows the error and doesn't replace it: 3 locked and 40 unlocked samples print
    // both lines.
    if (verdict == error_verdict::cautioned)
        std::puts("Caution: fewer than 5 independent frames in one state; the error is itself uncertain by half or more");
}

// A run that has not converged, or started away from equilibrium, gives halves that differ by
// more than their errors.
void print_halves(const run_results& results)
{
    const range_estimate* h = results.halves;
    double z = results.halves_apart;
    // NaN marks that the distance can't be given; the two energies are still worth printing,
    // without their errors.
    if (std::isnan(z)) {
        std::printf("Halves: %.2f and %.2f ccal/mol; the error of a half is not defined\n", h[0].energy / 1000,
                    h[1].energy / 1000);
        return;
    }
    std::printf("Halves: %.2f +- %.2f and %.2f +- %.2f ccal/mol, %.1f standard errors apart\n", h[0].energy / 1000,
                h[0].error / 1000, h[1].energy / 1000, h[1].error / 1000, z);
    // The flag was set beforehand, so the rounding of the printed distance has no part in it.
    if (results.halves_differ)
        std::puts("The halves differ more than their errors allow: the run may not have converged");
}

void print_one_trajectory(const run_results& results)
{
    const range_estimate& e = results.whole;
    // Here g and the sample counts are NaN, so returning keeps them out of the report, and the
    // halves are left out too. A refused verdict goes on, since its g is still valid.
    if (e.verdict == error_verdict::not_defined) {
        print_not_defined();
        return;
    }
    std::printf("Statistical inefficiency: %.1f frames; effective frames: %.0f of %i\n", e.g, e.effective_frames,
                e.frames);
    print_error(e.verdict, e.error, e.locked_samples, e.unlocked_samples);
    if (results.with_halves)
        print_halves(results);
}

void print_replicas(const run_results& results)
{
    const combined_error& c = results.combined;
    if (c.verdict == error_verdict::not_defined) {
        print_not_defined();
    } else {
        // The effective frames are summed only over replicas that have a g, while the replica
        // count includes those locked or unlocked throughout.
        std::printf("Statistical inefficiency: combined over %i replicas; effective frames: %.0f of %i\n",
                    static_cast<int>(results.replicas.size()), c.effective_frames, results.whole.frames);
        print_error(c.verdict, c.sigma, c.locked_samples, c.unlocked_samples);
    }
    const replica_test& t = results.test;
    // The test needs two replicas with a g, the combined error only one, so an error above can be
    // followed by an undefined test.
    if (!t.defined) {
        std::puts("Replicas against their errors: not defined");
        return;
    }
    // p is rounded only for printing: 0.0496 shows as 0.050 and still counts as below the 0.05
    // limit.
    std::printf("Replicas against their errors: chi-square %.1f on %i degrees of freedom, p = %.3f\n", t.chi_square,
                t.degrees_of_freedom, t.p_value);
    if (t.differ)
        std::puts("The replicas differ more than their errors allow: quote the replica error");
}

void print_time(std::FILE* out, double time, const run_time_step& step)
{
    // Callers needn't check for a known time step; without one the text simply ends after the
    // frames.
    if (!step.known)
        return;
    // %.3g would write 999.7 as 1e+03.
    if (time < 999.5)
        std::fprintf(out, " (%.3g %s)", time, step.unit.c_str());
    else
        std::fprintf(out, " (%.0f %s)", time, step.unit.c_str());
}

void print_stretches(std::FILE* out, const char* which, int whole, double mean, double mean_time, int longest,
                     double longest_time, const run_time_step& step)
{
    std::fprintf(out, "%s stretches: %i whole, ", which, whole);
    // A NaN mean becomes a dash and its time is dropped, while the longest stretch is printed in
    // either case.
    if (std::isnan(mean)) {
        std::fprintf(out, "mean -");
    } else {
        std::fprintf(out, "mean %.1f frames", mean);
        print_time(out, mean_time, step);
    }
    std::fprintf(out, "; longest %i frames", longest);
    print_time(out, longest_time, step);
    std::fputc('\n', out);
}

// Writes no line end, so that the pair per frame and the pair per time unit can share a line; each
// rate may be missing on its own.
void print_rate_pair(std::FILE* out, double breaking, double forming)
{
    std::fprintf(out, "breaking ");
    if (std::isnan(breaking))
        std::fputc('-', out);
    else
        std::fprintf(out, "%.4g", breaking);
    std::fprintf(out, ", forming ");
    if (std::isnan(forming))
        std::fputc('-', out);
    else
        std::fprintf(out, "%.4g", forming);
}

// The warning goes after the error lines and their checks (the halves, the replicas' test).
void print_unequilibrated(const run_results& results)
{
    const start_check& c = results.unequilibrated;
    if (!c.warned)
        return;
    // Without replicas starts[0] is read, so a warning requires at least one detected start.
    if (results.with_replicas)
        std::printf("The starts look unequilibrated: with each replica from its detected start, %.2f +- %.2f ccal/mol; "
                    "try -from auto\n",
                    c.energy / 1000, c.error / 1000);
    else
        std::printf("The start looks unequilibrated: from frame %i on, %.2f +- %.2f ccal/mol; try -from auto\n",
                    results.starts[0].frame, c.energy / 1000, c.error / 1000);
}

}  // namespace

void print_detected_starts(const run_results& results)
{
    for (std::size_t r = 0; r < results.starts.size(); ++r) {
        const detected_start& d = results.starts[r];
        if (results.with_replicas)
            std::printf("Start detected in replica %i: ", static_cast<int>(r) + 1);
        else
            std::printf("Start detected: ");
        std::printf("frame %i of %i (%.0f effective frames from there, %.0f from frame 0)\n", d.frame, d.frames,
                    d.effective_frames, d.effective_from_zero);
    }
}

void print_trajectory(const run_results& results)
{
    if (results.with_replicas)
        print_replica_table(results);
    std::printf("Ionic lock exists: %4i from %4i ns\n", results.whole.locked, results.whole.frames);
    std::printf("Initial trajectory energy: %5.2f ccal/mol\n", results.whole.energy / 1000);
    if (results.with_replicas)
        print_spread_error(results);
}

// Belongs after print_trajectory, which prints the replica error that the advice in print_replicas
// refers to.
void print_error_estimate(const run_results& results)
{
    if (results.with_replicas)
        print_replicas(results);
    else
        print_one_trajectory(results);
    print_unequilibrated(results);
}

void print_kinetics(std::FILE* out, const kinetic_results& kinetics, const run_time_step& step)
{
    const kinetic_counts& k = kinetics.counts;
    const kinetic_values& v = kinetics.values;
    const kinetic_times& t = kinetics.times;
    if (kinetics.gap_frames > 0)
        std::fprintf(out, "Lock formations: %i; breaks: %i (gaps of up to %i frames bridged)\n", k.formations,
                     k.breaks, kinetics.gap_frames);
    else
        std::fprintf(out, "Lock formations: %i; breaks: %i\n", k.formations, k.breaks);
    print_stretches(out, "Locked", k.whole_locked, v.mean_locked, t.mean_locked, k.longest_locked, t.longest_locked,
                    step);
    print_stretches(out, "Unlocked", k.whole_unlocked, v.mean_unlocked, t.mean_unlocked, k.longest_unlocked,
                    t.longest_unlocked, step);
    std::fprintf(out, "Rates per frame: ");
    print_rate_pair(out, v.breaking_rate, v.forming_rate);
    if (step.known) {
        std::fprintf(out, "; per %s: ", step.unit.c_str());
        print_rate_pair(out, t.breaking_rate, t.forming_rate);
    }
    std::fputc('\n', out);
    // Each case ends its own line; the defined one does so separately, because the optional time
    // comes in between.
    switch (v.verdict) {
    case two_state_verdict::no_switch:
        std::fprintf(out, "Two-state inefficiency: not defined (no switch)\n");
        break;
    case two_state_verdict::rate_not_measured:
        std::fprintf(out, "Two-state inefficiency: not defined (a rate not measured)\n");
        break;
    case two_state_verdict::defined:
        std::fprintf(out, "Two-state inefficiency: %.1f frames", v.two_state_g);
        print_time(out, t.two_state_g, step);
        std::fputc('\n', out);
        break;
    }
}

// The mean is that of the resampled energies, so it can differ slightly from the energy
// print_trajectory gives.
void print_resampled_energy(const run_results& results)
{
    std::printf("Energy: %5.2f +- %4.2f ccal/mol\n", results.bootstrap.mean / 1000, results.bootstrap.sd / 1000);
}
