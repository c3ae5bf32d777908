// The parts of a large file, read on threads, each a piece at a time through a buffer of its
// thread's own.
#include "series_parts.h"

#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#include "out_of_memory.h"
#include "run_state.h"
#include "thread_count.h"
#include "worker_threads.h"

namespace {

// Below this a file is read in less time than threads take to start.
constexpr long long threaded_size = 1LL << 20;
// Above this a file is read in chunks, whatever it holds: 64 bytes for each of the most values
// a file may hold.
constexpr long long most_threaded_size = 64LL * max_series_values;
// Ranges are handed out to the threads one at a time, several to a thread: a thread that runs
// slower, or starts later, takes fewer of them, and a file of a few MiB still has a range for
// every thread.
constexpr long long least_range = 64LL << 10;
constexpr int ranges_per_thread = 4;
constexpr int most_ranges = most_parts;
constexpr long long block = part_block;
static_assert(piece_size % block == 0, "a piece is whole blocks");

// A buffer for each thread: room for what one piece leaves over, the piece, and the byte after it.
// What is left over is moved to just before the piece, so that a short token costs one page.
constexpr std::size_t buffer_size = most_carried + piece_size + 4096;
// Each buffer in 2 MiB of address space of its own, which one page of page table maps: threads
// that fault in their buffers at once would otherwise wait on each other for that page's lock.
// None is ever in a huge page. Under a limit on address space that refuses them so, they are
// packed one after another, and where that too is refused, fewer.
constexpr std::size_t buffer_stride = std::size_t{2} << 20;
static_assert(buffer_size <= buffer_stride, "a buffer fits in its stride");

// Maps a buffer for each of `takers` threads into the split, or for fewer where the address
// space for them can't be had: false where not even two fit.
bool map_buffers(file_split& split, int& takers)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t packed = (buffer_size + page - 1) / page * page;
    for (; takers >= 2; takers /= 2) {
        for (std::size_t each : {buffer_stride, packed}) {
            // A stride longer, to start on a stride's boundary.
            std::size_t bytes = each * static_cast<std::size_t>(takers + (each == buffer_stride ? 1 : 0));
            void* made;
            do
                made = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            while (made == MAP_FAILED && give_back_memory());
            if (made == MAP_FAILED)
                continue;
#ifdef MADV_NOHUGEPAGE
            madvise(made, bytes, MADV_NOHUGEPAGE);
#endif
            auto start = reinterpret_cast<std::uintptr_t>(made);
            if (each == buffer_stride)
                start = (start + buffer_stride - 1) & ~(buffer_stride - 1);
            split.buffers = reinterpret_cast<char*>(start);
            split.buffers_mapping = made;
            split.buffers_bytes = bytes;
            split.stride = each;
            return true;
        }
    }
    return false;
}

void give_back_buffers(file_split& split)
{
    if (split.buffers_mapping != nullptr)
        munmap(split.buffers_mapping, split.buffers_bytes);
    split.buffers = nullptr;
    split.buffers_mapping = nullptr;
    split.buffers_bytes = 0;
    split.stride = 0;
}

}  // namespace

file_split::~file_split()
{
    give_back_buffers(*this);
}

int split_in_parts(file_split& split, int fd, long long size, int threads)
{
    give_back_buffers(split);
    split.part_count = 0;
    split.thread_count = 0;
    if (size < threaded_size || size > most_threaded_size)
        return 0;
    if (threads == 0)
        threads = usable_threads();
    long long ranges = static_cast<long long>(threads) * ranges_per_thread;
    int count = static_cast<int>(std::min<long long>({ranges, most_ranges, size / least_range}));
    int takers = std::min({threads, count, most_workers});
    if (takers < 2 || !map_buffers(split, takers))
        return 0;
    split.file = fd;
    split.size = size;
    split.part_count = count;
    split.thread_count = takers;
    for (int k = 0; k < count; ++k) {
        split.parts[k] = text_part{};
        split.parts[k].begin = k == 0 ? 0 : size * k / count / block * block;
        split.parts[k].end = k + 1 == count ? size : size * (k + 1) / count / block * block;
    }
    return count;
}

bool read_bytes(const file_split& split, char* into, long long at, std::size_t count)
{
    while (count != 0) {
        ssize_t n = pread(split.file, into, count, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        into += n;
        at += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool parse_in_pieces(const file_split& split, char* buffer, long long begin, long long end,
                     const std::function<std::size_t(const char*, std::size_t, bool)>& parse)
{
    char* piece = buffer + most_carried;
    std::size_t kept = 0;
    for (long long at = begin;;) {
        auto n = static_cast<std::size_t>(std::min(end - at, static_cast<long long>(piece_size)));
        if (!read_bytes(split, piece, at, n))
            return false;
        at += static_cast<long long>(n);
        char* data = piece - kept;
        std::size_t len = kept + n;
        data[len] = '\0';
        bool at_end = at == end;
        std::size_t used = parse(data, len, at_end);
        if (at_end)
            return true;
        kept = len - used;
        if (kept > most_carried)
            return false;
        std::memmove(piece - kept, data + used, kept);
    }
}

bool ends_at_size(const file_split& split)
{
    char more;
    return pread(split.file, &more, 1, split.size) == 0;
}

void run_on_every_part(file_split& split, void* context, void (*call)(void* context, text_part& part, char* buffer))
{
    // A part at a time to each thread, which reads it through the buffer of its slot: no two
    // parts that run at once have the same slot, and no slot is past the buffers made.
    parallel_options one_at_a_time;
    one_at_a_time.parts_per_thread = most_parts;
    one_at_a_time.most_threads = split.thread_count;
    parallel_for(
        split.part_count, 1,
        [&](long long begin, long long end, int thread) {
            char* buffer = split.buffer(thread);
            for (long long k = begin; k < end; ++k)
                call(context, split.parts[k], buffer);
        },
        one_at_a_time);
}
