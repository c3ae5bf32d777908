// The statistical inefficiency of the lock state, from the packed lock flags in exact integers.
#include "inefficiency.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernel_choice.h"
#include "lag_sums.h"
#include "lock_flags.h"
#include "run_state.h"
#include "vector_intrinsics.h"

namespace {

// Each term 2·D_t / (N·L·(N − L)) lies within ±2, so |D_t| <= N·L·(N − L) <= N³/4, the parts of
// D_t stay within 2·N³, and 2·Σ D_t over fewer than N lags within N⁴/2: below 2^127 for any
// series a file may hold, and below 2^63 only up to 60000 frames, hence the 128-bit sums.
static_assert(static_cast<double>(max_series_values) < 1e9, "the lag sums must fit in 128 bits");


// The vector helpers take and give vectors by reference and are always inlined: a 32-byte vector
// passed by value to a function built for the baseline would change its calling convention.

// x_i·x_{i+t} for the words w to w + lanes - 1: the flags against themselves shifted down by t
// = 64·q + r. Shifting by 1, then by 63 - r, moves the next word up by 64 - r without a shift by 64.
template <class vec>
[[gnu::always_inline]] inline void pair_bits(vec& x, const std::uint64_t* bits, int w, int q, int r)
{
    vec a, b, c;
    std::memcpy(&a, bits + w, sizeof a);
    std::memcpy(&b, bits + w + q, sizeof b);
    std::memcpy(&c, bits + w + q + 1, sizeof c);
    x = a & ((b >> r) | ((c << 1) << (63 - r)));
}

// Adds the number of set bits of each byte of x, 0 to 8, to that byte of counts.
template <class vec>
[[gnu::always_inline]] inline void add_byte_counts(vec& counts, const vec& x)
{
    vec n = x - ((x >> 1) & 0x5555555555555555u);
    n = (n & 0x3333333333333333u) + ((n >> 2) & 0x3333333333333333u);
    counts += (n + (n >> 4)) & 0x0f0f0f0f0f0f0f0fu;
}

// The sum of all bytes of counts, each at most 255.
template <class vec>
[[gnu::always_inline]] inline std::int64_t sum_of_bytes(const vec& counts)
{
    constexpr int lanes = sizeof(vec) / sizeof(std::uint64_t);
    vec n = (counts & 0x00ff00ff00ff00ffu) + ((counts >> 8) & 0x00ff00ff00ff00ffu);
    n += n >> 16;
    n += n >> 32;
    std::int64_t sum = 0;
    for (int lane = 0; lane < lanes; ++lane)
        sum += static_cast<std::int64_t>(n[lane] & 0xffff);
    return sum;
}

// A carry-save adder on bit columns: low + a + b leaves its sum bit in low and its carry in high.
template <class vec>
[[gnu::always_inline]] inline void carry_save(vec& high, vec& low, const vec& a, const vec& b)
{
    vec u = low ^ a;
    high = (low & a) | (u & b);
    low = u ^ b;
}

template <class vec>
[[gnu::always_inline]] inline std::int64_t bit_count(const vec& x)
{
    vec counts = {};
    add_byte_counts(counts, x);
    return sum_of_bytes(counts);
}

// P_t = Σ x_i·x_{i+t} over the i < N-t of words begin to end - 1, the locked pairs t frames apart, in vectors of two or four
// words. The baseline x86-64 has no popcount instruction: g++ makes std::popcount a call into
// libgcc, slower than this on the baseline, and even the popcnt instruction a word at a time is
// slower than this (bench/micro_bench measures both). Eight vectors at a time go through carry-save
// adders (Harley and Seal), so that only one vector in eight has its bits counted.
template <class vec>
[[gnu::always_inline]] inline std::int64_t locked_pairs(const std::uint64_t* bits, int words, int lag, int begin,
                                                        int end)
{
    constexpr int lanes = sizeof(vec) / sizeof(std::uint64_t);
    const int q = lag / 64;
    const int r = lag % 64;
    // The words w from `begin` whose partner w + q holds flags, and below `end`.
    const int partners = std::min(end, words - q);
    std::int64_t pairs = 0;
    int w = begin;
    // The count so far in bit columns of weight 1, 2 and 4, and the eights in bytes; a byte of
    // the eights gains at most 8 a group, so it is summed every 31 groups, before it passes 255.
    vec ones = {}, twos = {}, fours = {}, eights = {};
    int groups = 0;
    // The vector steps read up to word w + q + lanes, which must stay below `words`.
    for (; w + 8 * lanes < partners; w += 8 * lanes) {
        vec x[8];
        for (int k = 0; k < 8; ++k)
            pair_bits(x[k], bits, w + k * lanes, q, r);
        vec twos_a, twos_b, fours_a, fours_b, carry;
        carry_save(twos_a, ones, x[0], x[1]);
        carry_save(twos_b, ones, x[2], x[3]);
        carry_save(fours_a, twos, twos_a, twos_b);
        carry_save(twos_a, ones, x[4], x[5]);
        carry_save(twos_b, ones, x[6], x[7]);
        carry_save(fours_b, twos, twos_a, twos_b);
        carry_save(carry, fours, fours_a, fours_b);
        add_byte_counts(eights, carry);
        if (++groups == 31) {
            pairs += 8 * sum_of_bytes(eights);
            eights = vec{};
            groups = 0;
        }
    }
    vec singles = {};  // fewer than 8 vectors: at most 7·8 a byte
    for (; w + lanes < partners; w += lanes) {
        vec x;
        pair_bits(x, bits, w, q, r);
        add_byte_counts(singles, x);
    }
    pairs += 8 * sum_of_bytes(eights) + 4 * bit_count(fours) + 2 * bit_count(twos) + bit_count(ones)
             + sum_of_bytes(singles);
    for (; w < partners; ++w) {
        std::uint64_t next = w + q + 1 < words ? bits[w + q + 1] : 0;
        pairs += std::popcount(bits[w] & ((bits[w + q] >> r) | ((next << 1) << (63 - r))));
    }
    return pairs;
}

// The kernels that count P_t, one per instruction set, for inefficiency_in_lanes.
template <class vec>
struct lanes_of {
    [[gnu::always_inline]] static inline std::int64_t pairs(const std::uint64_t* bits, int words, int lag, int begin,
                                                            int end)
    {
        return locked_pairs<vec>(bits, words, lag, begin, end);
    }
};

#if defined(__x86_64__) && defined(__GNUC__)
// x_i·x_{i+t} for the words at to at + 7, as pair_bits gives it.
[[gnu::target(IONLOCK_AVX512), gnu::always_inline]] inline __m512i pair_vector(const std::uint64_t* bits, int at, int q,
                                                                                 __m128i right, __m128i left)
{
    __m512i a = _mm512_loadu_si512(bits + at);
    __m512i b = _mm512_loadu_si512(bits + at + q);
    __m512i c = _mm512_loadu_si512(bits + at + q + 1);
    return _mm512_and_si512(a, _mm512_or_si512(_mm512_srl_epi64(b, right), _mm512_sll_epi64(_mm512_slli_epi64(c, 1), left)));
}

// AVX-512 has a popcount of eight words in one instruction: no carry-save adders needed.
struct avx512_lanes {
    [[gnu::target(IONLOCK_AVX512)]] static std::int64_t pairs(const std::uint64_t* bits, int words, int lag,
                                                              int begin, int end)
    {
        const int q = lag / 64;
        const int r = lag % 64;
        const int partners = std::min(end, words - q);
        const __m128i right = _mm_cvtsi32_si128(r);
        const __m128i left = _mm_cvtsi32_si128(63 - r);
        __m512i counts_a = _mm512_setzero_si512();
        __m512i counts_b = _mm512_setzero_si512();
        int w = begin;
        // Two vectors a step, so that the popcounts of one overlap the loads of the other; the
        // steps read up to word w + q + 16, which must stay below `words`.
        for (; w + 16 < partners; w += 16) {
            counts_a = _mm512_add_epi64(counts_a, _mm512_popcnt_epi64(pair_vector(bits, w, q, right, left)));
            counts_b = _mm512_add_epi64(counts_b, _mm512_popcnt_epi64(pair_vector(bits, w + 8, q, right, left)));
        }
        for (; w + 8 < partners; w += 8)
            counts_a = _mm512_add_epi64(counts_a, _mm512_popcnt_epi64(pair_vector(bits, w, q, right, left)));
        std::int64_t pairs = _mm512_reduce_add_epi64(_mm512_add_epi64(counts_a, counts_b));
        for (; w < partners; ++w) {
            std::uint64_t next = w + q + 1 < words ? bits[w + q + 1] : 0;
            pairs += std::popcount(bits[w] & ((bits[w + q] >> r) | ((next << 1) << (63 - r))));
        }
        return pairs;
    }
};
#endif

// With S_k = Σ_{i<k} x_i, N²·Σ_{i<N-t} dx_i·dx_{i+t} = D_t = N²·P_t − N·L·(S_{N−t} + L − S_t)
// + (N − t)·L², and 2·C_t·(1 − t/N) = 2·D_t / (N·L·(N − L)): the sum runs in integers, and the
// one division at the end is the only rounding. pymbar sums in floating point and so drifts in
// the last digits; the lag where the sum stops is the same wherever C_t is not within rounding of 0.
//
// The series from frame s on, for several starts s at once, share their pairs: all of them end
// at frame N - 1, so the locked pairs of the series from s are those of the whole series less
// the pairs that begin before s. One pass over the words of a lag counts them all, the words cut
// at each start; each start has its own N, L and S_k, a few integer operations a lag.

// The pairs x_i·x_{i+t} of word w, which may lie past the partners.
inline std::uint64_t pair_word(const std::uint64_t* bits, int words, int w, int q, int r)
{
    if (w + q >= words)
        return 0;
    std::uint64_t next = w + q + 1 < words ? bits[w + q + 1] : 0;
    return bits[w] & ((bits[w + q] >> r) | ((next << 1) << (63 - r)));
}

// The lags from `from` (1 or more) to to - 1 for the starts whose `open` is set, into sums[c]
// (added to what it holds). Being integers, blocks summed in any order give the sum of one pass.
template <class kernel>
[[gnu::always_inline]] inline void lags_in_lanes(const start_set& set, const bool* open, int from, int to,
                                                 start_sum* sums)
{
    const std::uint64_t* bits = set.bits;
    const int frames = set.frames;
    const int words = (frames + 63) / 64;
    int live[most_starts];
    int lives = 0;
    // S_t of each start as it stands before lag `from`, and the locked frames from N - t on,
    // which all starts share.
    wide before[most_starts];
    for (int c = 0; c < set.count; ++c)
        if (open[c]) {
            live[lives++] = c;
            // A start whose lags end before `from` has none here; its count stays within the flags.
            before[c] = locked_frames(bits, frame_range{set.start[c], std::min(from - 1, frames - set.start[c])});
        }
    wide tail = locked_frames(bits, frame_range{frames - from + 1, from - 1});
    for (int t = from; t < to && lives > 0; ++t) {
        tail += frame_locked(bits, static_cast<std::uint32_t>(frames - t));
        const int q = t / 64;
        const int r = t % 64;
        // The pairs that begin before each live start, then those of all.
        wide before_start[most_starts];
        std::int64_t running = 0;
        int w = 0;
        for (int k = 0; k < lives; ++k) {
            int s = set.start[live[k]];
            running += kernel::pairs(bits, words, t, w, s / 64);
            w = s / 64;
            std::uint64_t part = s % 64 != 0 ? pair_word(bits, words, w, q, r) & ((std::uint64_t{1} << (s % 64)) - 1) : 0;
            before_start[k] = running + std::popcount(part);
        }
        running += kernel::pairs(bits, words, t, w, words);
        int kept = 0;
        for (int k = 0; k < lives; ++k) {
            int c = live[k];
            const wide n = frames - set.start[c];
            // A series of n frames has lags below n - 1 only.
            if (t >= n - 1)
                continue;
            const wide locked = set.locked[c];
            before[c] += frame_locked(bits, static_cast<std::uint32_t>(set.start[c] + t - 1));
            wide head = locked - tail;
            wide pairs = running - before_start[k];
            wide d = n * n * pairs - n * locked * (head + locked - before[c]) + (n - t) * locked * locked;
            if (d <= 0 && t > 3) {
                sums[c].stopped = true;
                continue;
            }
            sums[c].sum += d;
            live[kept++] = c;
        }
        lives = kept;
    }
}


void lags_baseline(const start_set& set, const bool* open, int from, int to, start_sum* sums)
{
    lags_in_lanes<lanes_of<two_words>>(set, open, from, to, sums);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Where the processor has AVX2 the same sums run four words a step.
[[gnu::target("avx2")]] void lags_avx2(const start_set& set, const bool* open, int from, int to, start_sum* sums)
{
    lags_in_lanes<lanes_of<four_words>>(set, open, from, to, sums);
}

// Where it has AVX-512's popcount, eight words a step.
[[gnu::target(IONLOCK_AVX512)]] void lags_avx512(const start_set& set, const bool* open, int from, int to,
                                                 start_sum* sums)
{
    lags_in_lanes<avx512_lanes>(set, open, from, to, sums);
}

#endif

void inefficiencies_with(lags_function lags, const std::uint64_t* bits, int frames, const int* starts, int count,
                         double* g)
{
    start_set set;
    set.bits = bits;
    set.frames = frames;
    set.count = count;
    bool open[most_starts];
    start_sum sums[most_starts];
    const wide all_locked = locked_frames(bits, frames);
    wide locked_before = 0;
    for (int c = 0; c < count; ++c) {
        set.start[c] = starts[c];
        locked_before += locked_frames(bits, frame_range{c > 0 ? starts[c - 1] : 0, starts[c] - (c > 0 ? starts[c - 1] : 0)});
        set.locked[c] = all_locked - locked_before;
        wide n = frames - starts[c];
        open[c] = n > 0 && set.locked[c] != 0 && set.locked[c] != n;
        sums[c] = start_sum{0, false};
    }
    lag_sums(lags, set, open, sums);
    for (int c = 0; c < count; ++c) {
        if (!open[c]) {
            g[c] = NAN;
            continue;
        }
        const wide n = frames - starts[c];
        const wide scale = n * set.locked[c] * (n - set.locked[c]);
        double value = static_cast<double>(scale + 2 * sums[c].sum) / static_cast<double>(scale);
        g[c] = value > 1.0 ? value : 1.0;
    }
}

lags_function avx2_lags()
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx2"))
        return lags_avx2;
#endif
    return lags_baseline;
}

lags_function best_lags()
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (chosen_kernels() == kernel_set::avx512)
        return lags_avx512;
    if (chosen_kernels() < kernel_set::avx2)
        return lags_baseline;
#endif
    return avx2_lags();
}


double one_inefficiency(lags_function lags, const std::uint64_t* bits, int frames)
{
    if (frames < 1)
        return NAN;
    const int start = 0;
    double g;
    inefficiencies_with(lags, bits, frames, &start, 1, &g);
    return g;
}

}  // namespace

double statistical_inefficiency(const std::uint64_t* bits, int frames)
{
    return one_inefficiency(best_lags(), bits, frames);
}

double statistical_inefficiency_avx2(const std::uint64_t* bits, int frames)
{
    return one_inefficiency(avx2_lags(), bits, frames);
}

double statistical_inefficiency_baseline(const std::uint64_t* bits, int frames)
{
    return one_inefficiency(lags_baseline, bits, frames);
}

void inefficiencies_from(const std::uint64_t* bits, int frames, const int* starts, int count, double* g)
{
#if defined(__x86_64__) && defined(__GNUC__)
    // One start is one g, whose words the kernels above take a vector at a time.
    if (count > 1 && chosen_kernels() == kernel_set::avx512 && __builtin_cpu_supports("avx512dq")) {
        inefficiencies_with(lags_avx512_starts, bits, frames, starts, count, g);
        return;
    }
    if (count > 1 && chosen_kernels() == kernel_set::avx2) {
        inefficiencies_with(lags_avx2_starts, bits, frames, starts, count, g);
        return;
    }
#endif
    inefficiencies_with(best_lags(), bits, frames, starts, count, g);
}

void inefficiencies_from_baseline(const std::uint64_t* bits, int frames, const int* starts, int count, double* g)
{
    inefficiencies_with(lags_baseline, bits, frames, starts, count, g);
}
