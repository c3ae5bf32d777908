// The frame table's memory: grown as series are read, up to max_frames.
#pragma once

// Makes frames 0 to frames - 1 of state.dist exist, keeping what they hold; frames no file has
// reached hold 0.0. A failure ends the run through out_of_memory().
void reserve_frames(int frames);

// Faults in the pages of frames from to to - 1 at once rather than one by one as values
// arrive; they must exist. Once the table is to hold more than one huge page's worth, it asks
// for huge pages where the system offers them.
void prefault_frames(int from, int to);

// The frames state.dist holds now.
int reserved_frames();
