// The lock criterion, and its verdicts packed into bits.
#include "lock_flags.h"

#include <algorithm>
#include <bit>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "worker_threads.h"

std::vector<std::uint64_t> lock_bits;
std::vector<frame_range> kept_series;
int kept_frames;

namespace {

// The lock bits of the 64 frames whose flags start at `flags`: a byte each, both flags set where the
// frame is locked. Sixteen bytes a comparison where the vectors are there.
std::uint64_t word_of_flags(const std::uint8_t* flags)
{
#ifdef __SSE2__
    const __m128i both = _mm_set1_epi8(static_cast<char>(both_within));
    std::uint64_t word = 0;
    for (int k = 0; k < 4; ++k) {
        __m128i x = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + 16 * k)), both);
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, both)));
        word |= static_cast<std::uint64_t>(mask) << (16 * k);
    }
    return word;
#else
    std::uint64_t word = 0;
    for (int bit = 0; bit < 64; ++bit)
        word |= static_cast<std::uint64_t>(is_locked(flags[bit])) << bit;
    return word;
#endif
}

// Sets the bits of frames `at` on for frames first to first + count - 1 of the frame table; the
// words from at / 64 on hold nothing yet.
void pack_range(int first, int count, int at)
{
    const std::uint8_t* flags = state.frame_flags;
    std::uint64_t* bits = lock_bits.data();
    int frame = first;
    int end = first + count;
    // Up to the next whole word, a bit at a time; then whole words.
    for (; frame < end && at % 64 != 0; ++frame, ++at)
        bits[at / 64] |= static_cast<std::uint64_t>(is_locked(flags[frame])) << (at % 64);
    for (; frame + 64 <= end; frame += 64, at += 64)
        bits[at / 64] = word_of_flags(flags + frame);
    for (; frame < end; ++frame, ++at)
        bits[at / 64] |= static_cast<std::uint64_t>(is_locked(flags[frame])) << (at % 64);
}

// Below this many frames the table is packed in less time than threads take to wake.
constexpr int threaded_frames = 1 << 17;
// Each part of the packing at least this many frames, whole words of flags.
constexpr int least_part = 1 << 16;
static_assert(least_part % 64 == 0, "a part is whole words");

// Packs kept frames from to to - 1, from a whole word on: a part of its own words. `held` are the
// series as the frame table holds them, of which the first skips[r] frames of series r are not kept.
void pack_kept(const std::vector<frame_range>& held, const std::vector<int>& skips, int from, int to)
{
    for (std::size_t r = 0; r < held.size(); ++r) {
        int begin = std::max(from, kept_series[r].first);
        int end = std::min(to, kept_series[r].first + kept_series[r].count);
        if (begin >= end)
            continue;
        int first = held[r].first + skips[r] + (begin - kept_series[r].first);
        pack_range(first, end - begin, begin);
    }
}

}  // namespace

std::vector<frame_range> table_series()
{
    std::vector<frame_range> series = state.series;
    if (series.empty())
        series.push_back({0, state.total_points > 0 ? state.total_points : 0});
    return series;
}

int pack_lock_flags()
{
    std::size_t count = table_series().size();
    return pack_lock_flags_from(std::vector<int>(count, state.first_frame > 0 ? state.first_frame : 0));
}

int pack_lock_flags_from(const std::vector<int>& skips)
{
    const std::vector<frame_range> held = table_series();
    kept_series.clear();
    kept_frames = 0;
    for (std::size_t r = 0; r < held.size(); ++r) {
        const frame_range& s = held[r];
        int skip = skips[r];
        int count = s.count > skip ? s.count - skip : 0;
        kept_series.push_back({kept_frames, count});
        kept_frames += count;
    }
    lock_bits.assign(static_cast<std::size_t>(kept_frames) / 64 + 1, 0);
    // A large table is read at the memory's pace, which several cores reach and one does not;
    // each part is whole words of its own.
    if (kept_frames < threaded_frames) {
        pack_kept(held, skips, 0, kept_frames);
    } else {
        parallel_for((kept_frames + 63) / 64, least_part / 64, [&](long long begin, long long end) {
            pack_kept(held, skips, static_cast<int>(begin * 64), std::min(kept_frames, static_cast<int>(end * 64)));
        });
    }
    return locked_frames(lock_bits.data(), kept_frames);
}

int locked_frames(const std::uint64_t* bits, int frames)
{
    int locked = 0;
    for (int word = 0; word < (frames + 63) / 64; ++word)
        locked += std::popcount(bits[word]);
    return locked;
}

int locked_frames(const std::uint64_t* bits, frame_range range)
{
    if (range.count <= 0)
        return 0;
    int end = range.first + range.count;
    int last_word = (end - 1) / 64;
    int locked = 0;
    for (int w = range.first / 64; w <= last_word; ++w) {
        std::uint64_t word = bits[w];
        if (w == range.first / 64)
            word &= ~std::uint64_t{0} << (range.first % 64);
        if (w == last_word && end % 64 != 0)
            word &= (std::uint64_t{1} << (end % 64)) - 1;
        locked += std::popcount(word);
    }
    return locked;
}

void copy_range(const std::uint64_t* bits, frame_range range, std::vector<std::uint64_t>& out)
{
    int words = range.count > 0 ? (range.count + 63) / 64 : 0;
    out.assign(static_cast<std::size_t>(words) + 1, 0);
    int shift = range.first % 64;
    const std::uint64_t* from = bits + range.first / 64;
    for (int w = 0; w < words; ++w) {
        std::uint64_t word = from[w] >> shift;
        if (shift != 0 && (range.first / 64 + w + 1) * 64 < range.first + range.count)
            word |= from[w + 1] << (64 - shift);
        out[static_cast<std::size_t>(w)] = word;
    }
    if (range.count % 64 != 0)
        out[static_cast<std::size_t>(words - 1)] &= (std::uint64_t{1} << (range.count % 64)) - 1;
}
