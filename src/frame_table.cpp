// The frame table in an anonymous mapping, grown in place where the kernel can.
#include "frame_table.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "out_of_memory.h"
#include "run_state.h"
#include "worker_threads.h"

namespace {

void* table;              // the mapping, or nullptr before the first series
std::size_t table_bytes;  // its length, whole pages
constexpr std::size_t frame_size = sizeof(std::uint8_t);

std::size_t page_size()
{
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::size_t round_to_pages(std::size_t bytes)
{
    std::size_t page = page_size();
    return (bytes + page - 1) / page * page;
}

// The size of a transparent huge page on x86-64, and the alignment it needs.
constexpr std::size_t huge_page_size = std::size_t{2} << 20;
bool huge_pages_asked;
// Frames 0 up to this one are faulted in: the second series of a pair fills the frames the first
// made, and walking them again costs less than faulting them.
std::atomic<int> faulted_to;

// A new mapping of `bytes`. One larger than a huge page starts on a huge page's boundary, so
// that huge pages can cover it from its first frame: mapped that much longer, the ends trimmed.
void* map_table(std::size_t bytes)
{
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
    if (bytes <= huge_page_size)
        return mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
    void* wide = mmap(nullptr, bytes + huge_page_size, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (wide == MAP_FAILED)
        return wide;
    auto start = reinterpret_cast<std::uintptr_t>(wide);
    std::uintptr_t aligned = (start + huge_page_size - 1) & ~(huge_page_size - 1);
    if (aligned != start)
        munmap(wide, aligned - start);
    std::size_t tail = huge_page_size - (aligned - start);
    if (tail != 0)
        munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    return reinterpret_cast<void*>(aligned);
}

std::uintptr_t address_of(int frame)
{
    return reinterpret_cast<std::uintptr_t>(table) + static_cast<std::uintptr_t>(frame) * frame_size;
}

}  // namespace

void reserve_frames(int frames)
{
    if (!try_reserve_frames(frames))
        out_of_memory();
}

bool try_reserve_frames(int frames)
{
    if (frames > max_frames)
        frames = max_frames;
    std::size_t wanted = round_to_pages(static_cast<std::size_t>(frames > 0 ? frames : 1) * frame_size);
    if (wanted > table_bytes) {
        // Twice the table at least, so that a series read from a pipe grows it a few times only.
        std::size_t bytes = wanted > 2 * table_bytes ? wanted : round_to_pages(2 * table_bytes);
        std::size_t limit = round_to_pages(static_cast<std::size_t>(max_frames) * frame_size);
        // Past one huge page the table ends on a huge page's boundary too, so that its last
        // frames are not faulted in 4 KiB at a time; the table of the most frames, at its end.
        if (bytes > huge_page_size)
            bytes = (bytes + huge_page_size - 1) / huge_page_size * huge_page_size;
        if (bytes > limit)
            bytes = limit;
        void* grown;
        do
            grown = table == nullptr ? map_table(bytes) : mremap(table, table_bytes, bytes, MREMAP_MAYMOVE);
        while (grown == MAP_FAILED && give_back_memory());
        if (grown == MAP_FAILED)
            return false;
        table = grown;
        table_bytes = bytes;
    }
    // Written only when it changes: threads may call this at once for frames that exist.
    if (state.frame_flags != table)
        state.frame_flags = static_cast<std::uint8_t*>(table);
    return true;
}

namespace {

// Says that frames 0 to frames - 1 will be filled: once that is more than a huge page's worth,
// the table asks for huge pages where the system offers them.
void expect_frames(int frames)
{
#ifdef MADV_HUGEPAGE
    // Past one huge page a large table costs a fault per 4 KiB page, several times what it costs
    // in huge pages; below it, a huge page would hold more than the frames. The
    // whole mapping is advised, as one area, so that mremap can still grow it. Where the kernel
    // has no huge pages the call fails and the pages stay small.
    if (!huge_pages_asked && static_cast<std::size_t>(frames) * frame_size > huge_page_size) {
        madvise(table, table_bytes, MADV_HUGEPAGE);
        huge_pages_asked = true;
    }
#else
    static_cast<void>(frames);
#endif
}

}  // namespace

void prefault_frames(int from, int to)
{
    // Only a range that starts within the faulted frames extends them: threads that fault ranges
    // of their own at once leave the mark to the first.
    int faulted = faulted_to.load(std::memory_order_relaxed);
    bool extends = from <= faulted;
    if (extends)
        from = faulted;
    if (from >= to)
        return;
    expect_frames(to);
#ifdef MADV_POPULATE_WRITE
    // One call populates the pages at less than the cost of their faults, in a virtual machine
    // above all; where the kernel doesn't know the call the pages fault in as they are written.
    std::uintptr_t page = page_size();
    auto begin = address_of(from) & ~(page - 1);
    auto end = address_of(to);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
    while (extends && faulted < to && !faulted_to.compare_exchange_weak(faulted, to, std::memory_order_relaxed)) {
    }
}

namespace {

// Threads that fault in huge pages at once wait on each other for the memory: past a few, more
// threads take longer, not less.
constexpr int faulting_threads = 8;

// The first frame at or after address `at` of the table.
long long frame_at(std::uintptr_t at)
{
    auto base = reinterpret_cast<std::uintptr_t>(table);
    return at <= base ? 0 : static_cast<long long>((at - base + frame_size - 1) / frame_size);
}

// Share k of `shares` of the pages that hold frames from to to - 1, by their addresses: the table
// may have moved off a huge page's boundary as it grew. The pages are huge ones where the table
// asked for them.
void fault_share(int from, int to, int k, int shares)
{
    std::uintptr_t unit = huge_pages_asked ? huge_page_size : page_size();
    std::uintptr_t first_page = address_of(from) / unit;
    std::uintptr_t pages = (address_of(to) + unit - 1) / unit - first_page;
    auto share = [&](int j) { return frame_at((first_page + pages * static_cast<unsigned>(j) / static_cast<unsigned>(shares)) * unit); };
    long long begin = std::max<long long>(share(k), from);
    long long end = std::min<long long>(share(k + 1), to);
    if (begin < end)
        prefault_frames(static_cast<int>(begin), static_cast<int>(end));
}

}  // namespace

void prefault_frames_on_threads(int from, int to, int threads)
{
    expect_frames(to);
    const int shares = std::max(1, std::min(threads, faulting_threads));
    on_workers(shares, [&](int k) { fault_share(from, to, k, shares); });
    // All are faulted in now: where they join the frames faulted before, so does the mark.
    int faulted = faulted_to.load(std::memory_order_relaxed);
    if (from <= faulted && faulted < to)
        faulted_to.store(to, std::memory_order_relaxed);
}

int reserved_frames()
{
    // None where the run state has not been given the table (a test may clear the record
    // between readings): the next reserve_frames gives it.
    if (state.frame_flags != table)
        return 0;
    return static_cast<int>(table_bytes / frame_size);
}
