// The g of many starts of one series at once: the lags' pairs counted several lags a step, in
// the lanes of AVX2 or AVX-512, each word loaded once for all the lags of a step.
#include <algorithm>
#include <bit>
#include <cstring>

#include "lag_sums.h"
#include "vector_intrinsics.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include "lock_flags.h"
#include "run_state.h"

namespace {

// Many starts at once, several lags a step: for a word w and lags t to t + lanes - 1 (one
// q = t / 64 for all, t being a multiple of the lanes), each lane holds x_w against the flags
// shifted by its lag, so that a word is loaded once for all the lags of the step and a cut at a
// start costs a snapshot of the lanes' counts, not a pass of its own. A policy's count_step
// fills, for the lags base to base + lanes - 1, all[j] with P_t of the whole series and
// cut[k][j] with the pairs that begin before frame starts[k], for `cuts` ascending starts.

// x_w·x_{w+t} for the lags of the lanes of `right` (their t % 64; `left` is 63 less them).
template <class vec>
[[gnu::always_inline]] inline void lag_pairs(vec& x, const std::uint64_t* bits, int words, int w, int q,
                                             const vec& right, const vec& left)
{
    std::uint64_t next = w + q + 1 < words ? bits[w + q + 1] : 0;
    vec a = vec{} + bits[w];
    vec b = vec{} + bits[w + q];
    vec c = vec{} + next;
    x = a & ((b >> right) | ((c << 1) << left));
}

// The lanes' counts of one step, for a policy that settles the lags of a start itself.
struct lag_step {
    const std::int64_t* all;    // P_t of the whole series, by lane
    const std::int64_t* cut;    // the pairs that begin before the start, by lane
    const std::int64_t* tails;  // the locked frames from N - t on, by lane
    int base;                   // the lag of lane 0
    int first, last;            // the lags to settle, first to last - 1
};

// Four lanes of AVX2: the bytes counted by a table of nibbles (Muła), summed into each lane by
// vpsadbw every 31 words at most, before a byte can pass 255.
struct avx2_lag_lanes {
    static constexpr int lanes = 4;
    static constexpr bool settles = false;
    static bool settle(const lag_step&, const std::uint64_t*, int, int, std::int64_t, std::int64_t, std::int64_t&,
                       std::int64_t&, std::int64_t&, std::int64_t&)
    {
        return false;
    }
    [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i byte_counts(__m256i x)
    {
        const __m256i nibble = _mm256_set1_epi8(0x0f);
        const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3,
                                               1, 2, 2, 3, 2, 3, 3, 4);
        __m256i low = _mm256_and_si256(x, nibble);
        __m256i high = _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble);
        return _mm256_add_epi8(_mm256_shuffle_epi8(table, low), _mm256_shuffle_epi8(table, high));
    }
    [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i pairs(const std::uint64_t* bits, int words,
                                                                            int w, int q, const four_words& right,
                                                                            const four_words& left)
    {
        four_words x;
        lag_pairs(x, bits, words, w, q, right, left);
        __m256i v;
        std::memcpy(&v, &x, sizeof v);
        return v;
    }
    [[gnu::target("avx2")]] static void count_step(const std::uint64_t* bits, int words, int base,
                                                   const int* starts, int cuts, std::int64_t (*cut)[lanes],
                                                   std::int64_t* all)
    {
        const int q = base / 64;
        const int partners = words - q;
        const four_words right = four_words{0, 1, 2, 3} + static_cast<std::uint64_t>(base % 64);
        const four_words left = 63 - right;
        const __m256i zero = _mm256_setzero_si256();
        __m256i total = zero;
        int w = 0;
        auto add_to = [&](int end) __attribute__((target("avx2"))) {
            while (w < end) {
                int stop = std::min(end, w + 31);
                __m256i counts = zero;
                for (; w < stop; ++w)
                    counts = _mm256_add_epi8(counts, byte_counts(pairs(bits, words, w, q, right, left)));
                total = _mm256_add_epi64(total, _mm256_sad_epu8(counts, zero));
            }
        };
        for (int k = 0; k < cuts; ++k) {
            int s = starts[k];
            add_to(std::min(s / 64, partners));
            __m256i before = total;
            if (s % 64 != 0 && s / 64 < partners) {
                __m256i mask = _mm256_set1_epi64x(static_cast<long long>((std::uint64_t{1} << (s % 64)) - 1));
                __m256i part = _mm256_and_si256(pairs(bits, words, s / 64, q, right, left), mask);
                before = _mm256_add_epi64(before, _mm256_sad_epu8(byte_counts(part), zero));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(cut[k]), before);
        }
        add_to(partners);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(all), total);
    }
};

// Eight lanes of AVX-512, with its popcount of each lane; the eight lags of a start are settled
// in its lanes too (D_t of each, the first that stops, the sums of those before it).
struct avx512_lag_lanes {
    static constexpr int lanes = 8;
    static constexpr bool settles = true;
    [[gnu::target(IONLOCK_AVX512_DQ)]] static bool settle(const lag_step& step, const std::uint64_t* bits, int words,
                                                          int start, std::int64_t n, std::int64_t locked,
                                                          std::int64_t& before, std::int64_t& pair_sum,
                                                          std::int64_t& count_sum, std::int64_t& frame_sum)
    {
        if (step.first >= step.last)
            return false;
        // Lane j takes x at start + base + j - 1 into S_t: the flags from there, eight of them.
        long long at = static_cast<long long>(start) + step.base - 1;
        std::uint64_t window;
        if (at < 0) {
            window = bits[0] << 1;
        } else {
            auto w = static_cast<int>(at / 64);
            int r = static_cast<int>(at % 64);
            window = bits[w] >> r;
            if (r != 0 && w + 1 < words)
                window |= bits[w + 1] << (64 - r);
        }
        const auto valid = static_cast<__mmask8>((0xffu << (step.first - step.base)) & (0xffu >> (step.base + 8 - step.last)));
        const std::uint64_t added = window & valid;
        const __m512i lane = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
        const __m512i up_to_lane = _mm512_setr_epi64(1, 3, 7, 15, 31, 63, 127, 255);
        __m512i s_t = _mm512_add_epi64(_mm512_set1_epi64(before),
                                       _mm512_popcnt_epi64(_mm512_and_si512(_mm512_set1_epi64(static_cast<long long>(added)), up_to_lane)));
        __m512i t = _mm512_add_epi64(_mm512_set1_epi64(step.base), lane);
        __m512i pairs = _mm512_sub_epi64(_mm512_loadu_si512(step.all), _mm512_loadu_si512(step.cut));
        __m512i counts = _mm512_sub_epi64(_mm512_sub_epi64(_mm512_set1_epi64(2 * locked), _mm512_loadu_si512(step.tails)), s_t);
        __m512i frames_left = _mm512_sub_epi64(_mm512_set1_epi64(n), t);
        __m512i d = _mm512_add_epi64(_mm512_sub_epi64(_mm512_mullo_epi64(_mm512_set1_epi64(n * n), pairs),
                                                      _mm512_mullo_epi64(_mm512_set1_epi64(n * locked), counts)),
                                     _mm512_mullo_epi64(_mm512_set1_epi64(locked * locked), frames_left));
        __mmask8 stops = valid & _mm512_cmpgt_epi64_mask(t, _mm512_set1_epi64(3))
                         & _mm512_cmple_epi64_mask(d, _mm512_setzero_si512());
        __mmask8 summed = valid;
        if (stops != 0)
            summed = valid & static_cast<__mmask8>((1u << std::countr_zero(static_cast<unsigned>(stops))) - 1);
        pair_sum += _mm512_mask_reduce_add_epi64(summed, pairs);
        count_sum += _mm512_mask_reduce_add_epi64(summed, counts);
        frame_sum += _mm512_mask_reduce_add_epi64(summed, frames_left);
        before += std::popcount(added);
        return stops != 0;
    }
    [[gnu::target(IONLOCK_AVX512), gnu::always_inline]] static inline __m512i pairs(const std::uint64_t* bits,
                                                                                    int words, int w, int q,
                                                                                    const eight_words& right,
                                                                                    const eight_words& left)
    {
        eight_words x;
        lag_pairs(x, bits, words, w, q, right, left);
        __m512i v;
        std::memcpy(&v, &x, sizeof v);
        return v;
    }
    [[gnu::target(IONLOCK_AVX512)]] static void count_step(const std::uint64_t* bits, int words, int base,
                                                           const int* starts, int cuts, std::int64_t (*cut)[lanes],
                                                           std::int64_t* all)
    {
        const int q = base / 64;
        const int partners = words - q;
        const eight_words right = eight_words{0, 1, 2, 3, 4, 5, 6, 7} + static_cast<std::uint64_t>(base % 64);
        const eight_words left = 63 - right;
        __m512i total = _mm512_setzero_si512();
        int w = 0;
        for (int k = 0; k < cuts; ++k) {
            int s = starts[k];
            for (int end = std::min(s / 64, partners); w < end; ++w)
                total = _mm512_add_epi64(total, _mm512_popcnt_epi64(pairs(bits, words, w, q, right, left)));
            __m512i before = total;
            if (s % 64 != 0 && s / 64 < partners) {
                __m512i mask = _mm512_set1_epi64(static_cast<long long>((std::uint64_t{1} << (s % 64)) - 1));
                __m512i part = _mm512_and_si512(pairs(bits, words, s / 64, q, right, left), mask);
                before = _mm512_add_epi64(before, _mm512_popcnt_epi64(part));
            }
            _mm512_storeu_si512(cut[k], before);
        }
        for (; w < partners; ++w)
            total = _mm512_add_epi64(total, _mm512_popcnt_epi64(pairs(bits, words, w, q, right, left)));
        _mm512_storeu_si512(all, total);
    }
};

template <class policy>
[[gnu::always_inline]] inline void lags_in_lag_lanes(const start_set& set, const bool* open, int from, int to,
                                                     start_sum* sums)
{
    // The terms of D_t stay within 4·N³, below 2^63 for any series a file may hold.
    static_assert(static_cast<double>(max_series_values) <= 1e6, "D_t must fit in 64 bits");
    constexpr int lanes = policy::lanes;
    const std::uint64_t* bits = set.bits;
    const int frames = set.frames;
    const int words = (frames + 63) / 64;
    int live[most_starts];
    int lives = 0;
    std::int64_t before[most_starts];
    for (int c = 0; c < set.count; ++c)
        if (open[c]) {
            live[lives++] = c;
            // A start whose lags end before `from` has none here; its count stays within the flags.
            before[c] = locked_frames(bits, frame_range{set.start[c], std::min(from - 1, frames - set.start[c])});
        }
    std::int64_t tail = locked_frames(bits, frame_range{frames - from + 1, from - 1});
    std::int64_t cut[most_starts][lanes];  // pairs that begin before each live start, by lane
    std::int64_t all[lanes];
    for (int base = from - from % lanes; base < to && lives > 0; base += lanes) {
        int cut_at[most_starts];
        for (int k = 0; k < lives; ++k)
            cut_at[k] = set.start[live[k]];
        policy::count_step(bits, words, base, cut_at, lives, cut, all);
        // The locked frames from N - t on, for each lag of the step.
        std::int64_t tails[lanes];
        for (int j = 0; j < lanes; ++j) {
            int t = base + j;
            if (t >= from && t < to)
                tail += frame_locked(bits, static_cast<std::uint32_t>(frames - t));
            tails[j] = tail;
        }
        const int first = std::max(from, base);
        int kept = 0;
        for (int k = 0; k < lives; ++k) {
            const int c = live[k];
            const int start = set.start[c];
            const std::int64_t n = frames - start;
            const auto locked = static_cast<std::int64_t>(set.locked[c]);
            // A series of n frames has lags below n - 1 only.
            const int last = std::min({to, base + lanes, static_cast<int>(n) - 1});
            // Σ D_t = n²·Σ P_t − n·L·Σ (S_{n−t} + L − S_t) + L²·Σ (n − t) over the lags summed:
            // integers of 64 bits a lag, and one 128-bit sum a step.
            std::int64_t pair_sum = 0, count_sum = 0, frame_sum = 0;
            bool stopped = false;
            if constexpr (policy::settles)
                stopped = policy::settle({all, cut[k], tails, base, first, last}, bits, words, start, n, locked,
                                         before[c], pair_sum, count_sum, frame_sum);
            else
            for (int t = first; t < last; ++t) {
                const int j = t - base;
                before[c] += frame_locked(bits, static_cast<std::uint32_t>(start + t - 1));
                const std::int64_t pairs = all[j] - cut[k][j];
                const std::int64_t counts = 2 * locked - tails[j] - before[c];
                if (t > 3 && n * n * pairs - n * locked * counts + (n - t) * locked * locked <= 0) {
                    stopped = true;
                    break;
                }
                pair_sum += pairs;
                count_sum += counts;
                frame_sum += n - t;
            }
            sums[c].sum += static_cast<wide>(n * n) * pair_sum - static_cast<wide>(n * locked) * count_sum
                           + static_cast<wide>(locked * locked) * frame_sum;
            if (stopped) {
                sums[c].stopped = true;
                continue;
            }
            if (last < base + lanes && last < to)
                continue;  // no lag left for this start
            for (int j = 0; j < lanes; ++j)
                cut[kept][j] = cut[k][j];
            live[kept++] = c;
        }
        lives = kept;
    }
}

}  // namespace

[[gnu::target("avx2")]] void lags_avx2_starts(const start_set& set, const bool* open, int from, int to,
                                              start_sum* sums)
{
    lags_in_lag_lanes<avx2_lag_lanes>(set, open, from, to, sums);
}

[[gnu::target(IONLOCK_AVX512_DQ)]] void lags_avx512_starts(const start_set& set, const bool* open, int from, int to,
                                                        start_sum* sums)
{
    lags_in_lag_lanes<avx512_lag_lanes>(set, open, from, to, sums);
}
#endif
