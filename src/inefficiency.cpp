// The statistical inefficiency of the lock state, from the packed lock flags in exact integers.
#include "inefficiency.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
// g++ 12 takes the undefined vectors of its own AVX-512 shifts for uninitialized values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

#include "kernel_choice.h"
#include "lock_flags.h"
#include "run_state.h"
#include "worker_threads.h"

namespace {

// Each term 2·D_t / (N·L·(N − L)) lies within ±2, so |D_t| <= N·L·(N − L) <= N³/4, the parts of
// D_t stay within 2·N³, and 2·Σ D_t over fewer than N lags within N⁴/2: below 2^127 for any
// series a file may hold, and below 2^63 only up to 60000 frames, hence the 128-bit sums.
static_assert(static_cast<double>(max_series_values) < 1e9, "the lag sums must fit in 128 bits");

__extension__ typedef __int128 wide;
typedef std::uint64_t two_words __attribute__((vector_size(16)));
typedef std::uint64_t four_words __attribute__((vector_size(32)));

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

// P_t = Σ_{i < N-t} x_i·x_{i+t}, the locked pairs t frames apart, in vectors of two or four
// words. The baseline x86-64 has no popcount instruction: g++ makes std::popcount a call into
// libgcc, six times slower than this on the baseline, and even the popcnt instruction a word at
// a time is slower than this (bench/micro_bench). Eight vectors at a time go through carry-save
// adders (Harley and Seal), so that only one vector in eight has its bits counted.
template <class vec>
[[gnu::always_inline]] inline std::int64_t locked_pairs(const std::uint64_t* bits, int words, int lag)
{
    constexpr int lanes = sizeof(vec) / sizeof(std::uint64_t);
    const int q = lag / 64;
    const int r = lag % 64;
    const int partners = words - q;  // the words w whose partner w + q holds flags
    std::int64_t pairs = 0;
    int w = 0;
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
    [[gnu::always_inline]] static inline std::int64_t pairs(const std::uint64_t* bits, int words, int lag)
    {
        return locked_pairs<vec>(bits, words, lag);
    }
};

#if defined(__x86_64__) && defined(__GNUC__)
#define IONLOCK_AVX512 "avx512f,avx512vpopcntdq,popcnt"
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
    [[gnu::target(IONLOCK_AVX512)]] static std::int64_t pairs(const std::uint64_t* bits,
                                                                                          int words, int lag)
    {
        const int q = lag / 64;
        const int r = lag % 64;
        const int partners = words - q;
        const __m128i right = _mm_cvtsi32_si128(r);
        const __m128i left = _mm_cvtsi32_si128(63 - r);
        __m512i counts_a = _mm512_setzero_si512();
        __m512i counts_b = _mm512_setzero_si512();
        int w = 0;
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
struct lag_block {
    wide sum;      // Σ D_t over the block's lags before the first that stops the sum
    bool stopped;  // a lag above 3 with D_t <= 0 was met
};

// The lags from `from` (1 or more) to to - 1 of frames whose `locked` frames are locked. Being
// integers, blocks summed in any order give the sum of one pass.
template <class kernel>
[[gnu::always_inline]] inline lag_block lags_in_lanes(const std::uint64_t* bits, int frames, wide locked, int from,
                                                      int to)
{
    const wide n = frames;
    const int words = (frames + 63) / 64;
    // S_t and S_{N-t} as they stand before lag `from`.
    wide before = locked_frames(bits, frame_range{0, from - 1});
    wide head = locked - locked_frames(bits, frame_range{frames - from + 1, from - 1});
    lag_block block{0, false};
    for (int t = from; t < to; ++t) {
        before += frame_locked(bits, static_cast<std::uint32_t>(t - 1));
        head -= frame_locked(bits, static_cast<std::uint32_t>(frames - t));
        wide d = n * n * kernel::pairs(bits, words, t) - n * locked * (head + locked - before)
                 + (n - t) * locked * locked;
        if (d <= 0 && t > 3) {
            block.stopped = true;
            break;
        }
        block.sum += d;
    }
    return block;
}

using lags_function = lag_block (*)(const std::uint64_t* bits, int frames, wide locked, int from, int to);

lag_block lags_baseline(const std::uint64_t* bits, int frames, wide locked, int from, int to)
{
    return lags_in_lanes<lanes_of<two_words>>(bits, frames, locked, from, to);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Where the processor has AVX2 the same sums run four words a step, in about half the time.
[[gnu::target("avx2")]] lag_block lags_avx2(const std::uint64_t* bits, int frames, wide locked, int from, int to)
{
    return lags_in_lanes<lanes_of<four_words>>(bits, frames, locked, from, to);
}

// Where it has AVX-512's popcount, eight words a step, in about a third of the time of AVX2.
[[gnu::target(IONLOCK_AVX512)]] lag_block lags_avx512(const std::uint64_t* bits, int frames, wide locked, int from,
                                                      int to)
{
    return lags_in_lanes<avx512_lanes>(bits, frames, locked, from, to);
}
#endif

// From threaded_lag_frames on, the lags are taken in blocks by the kept threads, a thread for
// each 6250 frames: a lag of 10^6 frames takes some microseconds, and the sum may run over
// thousands of them.
constexpr int frames_a_lag_thread = 6250;
// Blocks a round for each thread: the threads take them one at a time, and a round ends the sum
// where a block of it stops; a block beyond the stop is work thrown away, a round at most.
constexpr int round_blocks_per_thread = 2;

// Σ D_t in rounds of blocks on `threads` threads, each round a parallel_for whose part k is
// block k of the round.
wide lag_sum_in_rounds(lags_function lags, const std::uint64_t* bits, int frames, wide locked, int threads)
{
    const int block_lags = std::max(8, (1 << 24) / frames);
    lag_block found[round_blocks_per_thread * most_workers];
    wide sum = 0;
    for (int lag = 1; lag < frames - 1;) {
        long long left = (static_cast<long long>(frames - 1 - lag) + block_lags - 1) / block_lags;
        int blocks = static_cast<int>(std::min<long long>(left, round_blocks_per_thread * threads));
        // A block is summed by the part its first lag falls in: a block a part, as the parts
        // are as many as the blocks and at least a block long.
        parallel_for(
            static_cast<long long>(blocks) * block_lags, block_lags,
            [&](long long begin, long long end) {
                for (long long b = (begin + block_lags - 1) / block_lags; b * block_lags < end; ++b) {
                    int from = lag + static_cast<int>(b * block_lags);
                    found[b] = lags(bits, frames, locked, from, std::min(from + block_lags, frames - 1));
                }
            },
            {round_blocks_per_thread, threads});
        for (int b = 0; b < blocks; ++b) {
            sum += found[b].sum;
            if (found[b].stopped)
                return sum;
        }
        lag += blocks * block_lags;
    }
    return sum;
}

// Σ D_t up to the lag that stops it, on the kept threads for a long series.
wide lag_sum(lags_function lags, const std::uint64_t* bits, int frames, wide locked)
{
    int threads = frames < threaded_lag_frames ? 1 : threads_for(frames, frames_a_lag_thread);
    if (threads < 2)
        return lags(bits, frames, locked, 1, frames - 1).sum;
    return lag_sum_in_rounds(lags, bits, frames, locked, threads);
}

double inefficiency_with(lags_function lags, const std::uint64_t* bits, int frames)
{
    const wide n = frames;
    const wide locked = locked_frames(bits, frames);
    if (locked == 0 || locked == n)
        return NAN;
    wide sum = lag_sum(lags, bits, frames, locked);
    const wide scale = n * locked * (n - locked);
    double g = static_cast<double>(scale + 2 * sum) / static_cast<double>(scale);
    return g > 1.0 ? g : 1.0;
}

}  // namespace

double statistical_inefficiency(const std::uint64_t* bits, int frames)
{
    if (frames < 1)
        return NAN;
#if defined(__x86_64__) && defined(__GNUC__)
    if (chosen_kernels() == kernel_set::avx512)
        return inefficiency_with(lags_avx512, bits, frames);
    if (chosen_kernels() < kernel_set::avx2)
        return statistical_inefficiency_baseline(bits, frames);
#endif
    return statistical_inefficiency_avx2(bits, frames);
}

double statistical_inefficiency_avx2(const std::uint64_t* bits, int frames)
{
    if (frames < 1)
        return NAN;
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx2"))
        return inefficiency_with(lags_avx2, bits, frames);
#endif
    return statistical_inefficiency_baseline(bits, frames);
}

double statistical_inefficiency_baseline(const std::uint64_t* bits, int frames)
{
    if (frames < 1)
        return NAN;
    return inefficiency_with(lags_baseline, bits, frames);
}
