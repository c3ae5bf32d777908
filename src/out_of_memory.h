// What a run does when memory runs short: first what the threads hold is given back, so that a
// run that fits on one thread fits on any number; then a message and status 1, never an abort.
#pragma once

// Sends the report written so far to standard output, says that memory ran out, and ends the
// process with status 1.
[[noreturn]] void out_of_memory();

// Gives back the memory the kept threads hold (their stacks), for an allocation that failed to
// try again: true where it gave back any. Nothing is given back during a call on the threads.
bool give_back_memory();

// Makes every failed allocation of operator new give back the threads' memory and try again, and
// end the run through out_of_memory() once there is none left to give: the program is built
// without exceptions, where std::bad_alloc would abort it and lose the buffered report.
void install_out_of_memory_handler();
