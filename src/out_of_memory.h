// What a run does when memory runs out: a message and status 1, never an abort.
#pragma once

// Sends the report written so far to standard output, says that memory ran out, and ends the
// process with status 1.
[[noreturn]] void out_of_memory();

// Makes every failed allocation of operator new end the run through out_of_memory(): the program
// is built without exceptions, where std::bad_alloc would abort it and lose the buffered report.
void install_out_of_memory_handler();
