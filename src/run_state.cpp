// The run state and its reset to the defaults.
#include "run_state.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

run_state state;

namespace {

// The counts' whole pages are given back to the kernel, which hands them out zero-filled when
// they are next touched: a default run draws into one or two pages of the 200 KB, and a page
// that a process never touched costs no fault at all, where writing or even reading every count
// would map them all. The array is static storage, beyond the file's data: its whole pages are
// anonymous memory, whose discarded pages read as zeros.
void clear_counts()
{
    auto* begin = reinterpret_cast<char*>(state.distrib_exists);
    char* end = begin + sizeof state.distrib_exists;
    auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto* first_page = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1));
    auto* last_page = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(end) & ~(page - 1));
    if (first_page >= last_page || madvise(first_page, static_cast<std::size_t>(last_page - first_page), MADV_DONTNEED) != 0) {
        std::memset(begin, 0, sizeof state.distrib_exists);
        return;
    }
    std::memset(begin, 0, static_cast<std::size_t>(first_page - begin));
    std::memset(last_page, 0, static_cast<std::size_t>(end - last_page));
}

}  // namespace

// The frame table and the frame count are left alone: only the series reader fills them.
void zeroing()
{
    state.cc_ref = 9.0;
    state.no_ref = 3.0;
    state.temp = 313.0;
    state.points = 300;
    state.points_in_model = 250;
    clear_counts();
}
