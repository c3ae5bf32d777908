// The frame table in an anonymous mapping, grown in place where the kernel can.
#include "frame_table.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "out_of_memory.h"
#include "run_state.h"

namespace {

constexpr std::size_t frame_size = sizeof(double[2]);

void* table;              // the mapping, or nullptr before the first series
std::size_t table_bytes;  // its length, whole pages

std::size_t page_size()
{
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::size_t round_to_pages(std::size_t bytes)
{
    std::size_t page = page_size();
    return (bytes + page - 1) / page * page;
}

}  // namespace

void reserve_frames(int frames, int from, bool prefault)
{
    if (frames > max_frames)
        frames = max_frames;
    std::size_t wanted = round_to_pages(static_cast<std::size_t>(frames > 0 ? frames : 1) * frame_size);
    if (wanted > table_bytes) {
        // Twice the table at least, so that a series read from a pipe grows it a few times only.
        std::size_t bytes = wanted > 2 * table_bytes ? wanted : round_to_pages(2 * table_bytes);
        std::size_t limit = round_to_pages(static_cast<std::size_t>(max_frames) * frame_size);
        if (bytes > limit)
            bytes = limit;
        void* grown = table == nullptr
                          ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                          : mremap(table, table_bytes, bytes, MREMAP_MAYMOVE);
        if (grown == MAP_FAILED)
            out_of_memory();
        table = grown;
        table_bytes = bytes;
    }
    state.dist = static_cast<double(*)[2]>(table);
#ifdef MADV_POPULATE_WRITE
    // In a virtual machine a page fault costs microseconds; where the kernel doesn't know the
    // call the pages fault in as they are written.
    if (prefault && from < frames) {
        std::uintptr_t page = page_size();
        auto begin = reinterpret_cast<std::uintptr_t>(&state.dist[from]) & ~(page - 1);
        auto end = reinterpret_cast<std::uintptr_t>(&state.dist[frames]);
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    }
#else
    static_cast<void>(from);
    static_cast<void>(prefault);
#endif
}

int reserved_frames()
{
    return static_cast<int>(table_bytes / frame_size);
}
