// The end of a run that could not get the memory it needed.
#include "out_of_memory.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

void out_of_memory()
{
    // The message goes through the same buffer as the report, so that it follows the report's
    // last line; printf itself may need no memory of its own once the buffer exists.
    std::fputs("Not enough memory\nExiting\n", stdout);
    std::fflush(stdout);
    _exit(1);
}

void install_out_of_memory_handler()
{
    std::set_new_handler(out_of_memory);
}
