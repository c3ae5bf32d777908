// The number of threads, from the affinity mask and IONLOCK_THREADS.
#include "thread_count.h"

#include <errno.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>

namespace {

int affinity_cpus()
{
#ifdef __GLIBC__
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0)
        return CPU_COUNT(&cpus);
#endif
    return 1;
}

// IONLOCK_THREADS as a number of threads, or 0 where it is none.
int threads_setting(const char* setting)
{
    // Digits only: strtol alone would also take blanks and a sign in front.
    char* end = nullptr;
    errno = 0;
    long threads = std::strtol(setting, &end, 10);
    bool digits = *setting >= '0' && *setting <= '9' && *end == '\0';
    if (digits && errno == 0 && threads >= 1 && threads <= max_threads)
        return static_cast<int>(threads);
    return 0;
}

}  // namespace

int bootstrap_threads()
{
    const char* setting = std::getenv("IONLOCK_THREADS");
    if (setting == nullptr || *setting == '\0')
        return affinity_cpus();
    if (int threads = threads_setting(setting); threads > 0)
        return threads;
    std::printf("Value of IONLOCK_THREADS '%s' isn't a number of threads from 1 to %i\nExiting\n", setting,
                max_threads);
    return 0;
}

int usable_threads()
{
    const char* setting = std::getenv("IONLOCK_THREADS");
    int threads = setting != nullptr ? threads_setting(setting) : 0;
    return threads > 0 ? threads : affinity_cpus();
}
