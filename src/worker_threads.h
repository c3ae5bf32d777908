// Threads kept for work that is cut in parts: started when first needed, then parked between
// calls, so that each of the phases of reading a large file costs a wake-up, not thread starts.
#pragma once

// The most parts a call may have.
inline constexpr int most_workers = 64;

// Runs work(k) for every k from 0 to count - 1 at once and returns when all are done: part 0 in
// the calling thread, the others on kept threads, which take no signal. Many threads to start
// are started as a tree, each new one starting some of the others. A part past the first
// most_workers is done in the calling thread after part 0; a part whose thread can't be started,
// once the other parts are done. A call made while another runs, from its work or from another
// thread, does all its parts in its own thread.
void on_workers(int count, void (*work)(int part));
