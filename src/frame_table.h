// The frame table's memory: grown as series are read, up to max_frames.
#pragma once

// Makes frames 0 to frames - 1 of state.dist exist, keeping what they hold; frames no file has
// reached hold 0.0. With `prefault`, the pages of frames from `from` on are faulted in at once
// rather than one by one as values arrive. A failure ends the run through out_of_memory().
void reserve_frames(int frames, int from = 0, bool prefault = false);

// The frames state.dist holds now.
int reserved_frames();
