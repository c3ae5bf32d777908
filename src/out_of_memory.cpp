// The end of a run that could not get the memory it needed.
#include "out_of_memory.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "worker_threads.h"

namespace {

// operator new calls it again after each return, until the allocation succeeds.
void on_failed_allocation()
{
    if (!give_back_memory())
        out_of_memory();
}

}  // namespace

void out_of_memory()
{
    // The message goes through the same buffer as the report, so that it follows the report's
    // last line; printf itself may need no memory of its own once the buffer exists.
    std::fputs("Not enough memory\nExiting\n", stdout);
    std::fflush(stdout);
    _exit(1);
}

bool give_back_memory()
{
    return release_workers();
}

void install_out_of_memory_handler()
{
    std::set_new_handler(on_failed_allocation);
}
