// The frame table's memory: a byte of lock flags a frame, grown as series are read, up to
// max_frames.
#pragma once
#include <cstdint>

// Makes frames 0 to frames - 1 of state.frame_flags exist, keeping what they hold; frames no file
// has reached hold 0. Where the memory can't be had, what the kept threads hold is given back
// first; then a failure ends the run through out_of_memory(). Where the frames exist
// already it writes nothing, so that threads may call it at once.
void reserve_frames(int frames);
// The same, but false where the memory can't be had, the table as it was: for a reader on
// threads, which then leaves the file to the reader on one.
bool try_reserve_frames(int frames);

// Faults in the pages of frames from to to - 1 at once rather than one by one as values arrive;
// they must exist. Threads may fault in ranges of their own at once. Frames faulted in from
// frame 0 on by calls that each start within those before are not faulted in again.
void prefault_frames(int from, int to);

// The same on up to `threads` threads, the calling one among them, each whole huge pages, where
// the system gives them. The first's frames from `from` on count as faulted, as they would
// for prefault_frames.
void prefault_frames_on_threads(int from, int to, int threads);

// The frames state.frame_flags holds now.
int reserved_frames();
