// Formations, breaks, stretches and rates of the lock, a word of packed flags at a time.
#include "lock_kinetics.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// The bits of word `word` that stand for frames from `from` up to, not including, `to`.
std::uint64_t frames_in_word(std::int64_t word, std::int64_t from, std::int64_t to)
{
    std::int64_t base = word * 64;
    std::int64_t low = std::max(from - base, std::int64_t{0});
    std::int64_t high = std::min(to - base, std::int64_t{64});
    if (low >= high)
        return 0;
    std::uint64_t below_high = high == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << high) - 1;
    return below_high & (~std::uint64_t{0} << low);
}

// The first frame from `from` on, below `frames`, whose flag is `locked`; `frames` where none is.
int next_in_state(const std::uint64_t* bits, int from, int frames, bool locked)
{
    while (from < frames) {
        int word = from / 64;
        std::uint64_t flags = (locked ? bits[word] : ~bits[word]) & (~std::uint64_t{0} << (from % 64));
        if (flags != 0)
            return std::min(frames, word * 64 + std::countr_zero(flags));
        from = (word + 1) * 64;
    }
    return frames;
}

double ratio_or_nan(int part, int whole)
{
    return whole > 0 ? static_cast<double>(part) / whole : NAN;
}

}  // namespace

kinetic_counts count_kinetics(const std::uint64_t* bits, int first, int count)
{
    kinetic_counts counts;
    if (count <= 0)
        return counts;
    std::int64_t begin = first, end = std::int64_t{first} + count;
    int whole[2] = {0, 0}, whole_frames[2] = {0, 0}, longest[2] = {0, 0};
    // The current stretch starts at `start`; it is whole once a switch has been seen before it.
    std::int64_t start = begin;
    int after_switch = 0;
    int locked_before_last = 0;
    std::uint64_t carry = 0;
    for (std::int64_t word = begin / 64; word <= (end - 1) / 64; ++word) {
        std::uint64_t flags = bits[word];
        // Bit i set where frame i differs from frame i - 1; the range's first frame follows
        // nothing, so it is masked off with the frames outside the range.
        std::uint64_t switches = (flags ^ ((flags << 1) | carry)) & frames_in_word(word, begin + 1, end);
        carry = flags >> 63;
        locked_before_last += std::popcount(flags & frames_in_word(word, begin, end - 1));
        counts.formations += std::popcount(switches & flags);
        counts.breaks += std::popcount(switches & ~flags);
        // One step per switch, never per frame: the stretch that ends there is in the state
        // before the switch.
        while (switches != 0) {
            int bit = std::countr_zero(switches);
            switches &= switches - 1;
            std::int64_t frame = word * 64 + bit;
            int ended = static_cast<int>(~flags >> bit & 1);
            int length = static_cast<int>(frame - start);
            whole[ended] += after_switch;
            whole_frames[ended] += after_switch * length;
            longest[ended] = std::max(longest[ended], length);
            after_switch = 1;
            start = frame;
        }
    }
    int last_state = static_cast<int>(bits[(end - 1) / 64] >> ((end - 1) % 64) & 1);
    longest[last_state] = std::max(longest[last_state], static_cast<int>(end - start));

    counts.whole_unlocked = whole[0];
    counts.whole_unlocked_frames = whole_frames[0];
    counts.longest_unlocked = longest[0];
    counts.whole_locked = whole[1];
    counts.whole_locked_frames = whole_frames[1];
    counts.longest_locked = longest[1];
    counts.locked_before_last = locked_before_last;
    counts.unlocked_before_last = count - 1 - locked_before_last;
    return counts;
}

void bridge_gaps(std::uint64_t* bits, int frames, int gap)
{
    // One step per unlocked stretch: from the locked frame before it to the one after it.
    int open = next_in_state(bits, next_in_state(bits, 0, frames, true), frames, false);
    while (open < frames) {
        int closed = next_in_state(bits, open, frames, true);
        if (closed == frames)
            return;
        if (closed - open <= gap)
            for (std::int64_t word = open / 64; word <= (closed - 1) / 64; ++word)
                bits[word] |= frames_in_word(word, open, closed);
        open = next_in_state(bits, closed, frames, false);
    }
}

void add_kinetics(kinetic_counts& total, const kinetic_counts& range)
{
    total.formations += range.formations;
    total.breaks += range.breaks;
    total.whole_locked += range.whole_locked;
    total.whole_locked_frames += range.whole_locked_frames;
    total.whole_unlocked += range.whole_unlocked;
    total.whole_unlocked_frames += range.whole_unlocked_frames;
    total.longest_locked = std::max(total.longest_locked, range.longest_locked);
    total.longest_unlocked = std::max(total.longest_unlocked, range.longest_unlocked);
    total.locked_before_last += range.locked_before_last;
    total.unlocked_before_last += range.unlocked_before_last;
}

kinetic_values kinetics_of(const kinetic_counts& total)
{
    kinetic_values values;
    values.mean_locked = ratio_or_nan(total.whole_locked_frames, total.whole_locked);
    values.mean_unlocked = ratio_or_nan(total.whole_unlocked_frames, total.whole_unlocked);
    values.breaking_rate = ratio_or_nan(total.breaks, total.locked_before_last);
    values.forming_rate = ratio_or_nan(total.formations, total.unlocked_before_last);
    values.two_state_g = NAN;
    if (total.formations == 0 && total.breaks == 0) {
        values.verdict = two_state_verdict::no_switch;
    } else if (std::isnan(values.breaking_rate) || std::isnan(values.forming_rate)) {
        values.verdict = two_state_verdict::rate_not_measured;
    } else {
        // A switch puts a frame under the rate of the state it leaves, so a + b > 0 here.
        double both = values.breaking_rate + values.forming_rate;
        values.verdict = two_state_verdict::defined;
        values.two_state_g = (2 - both) / both;
    }
    return values;
}

kinetic_results kinetics_from(const kinetic_counts& counts, double time_step)
{
    kinetic_results k{counts, kinetics_of(counts), {}};
    const kinetic_values& v = k.values;
    k.times.mean_locked = v.mean_locked * time_step;
    k.times.longest_locked = counts.longest_locked * time_step;
    k.times.mean_unlocked = v.mean_unlocked * time_step;
    k.times.longest_unlocked = counts.longest_unlocked * time_step;
    k.times.breaking_rate = v.breaking_rate / time_step;
    k.times.forming_rate = v.forming_rate / time_step;
    k.times.two_state_g = v.two_state_g * time_step;
    return k;
}
