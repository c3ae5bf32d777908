// Reading a distance series file into the frame table: the one entry of the reader. It opens the
// file, tells its grammar (a plain series or an MD tool's table), reads it in parts on threads
// or in chunks, reports what stops it, and prints the line that says what a table held.
#pragma once

#include "frame_sink.h"
#include "series_times.h"

// Reads the file into the sink, its first value at frame `first`, and returns the number of
// values (frames) read; `facts`, where given, receives what else the file held. Any file that
// can't be opened or read whole as a series ends the process with a message and status 1.
int read_series_file(const char* file_name, frame_sink& sink, int first, series_facts* facts = nullptr);

// The program's readings: column `column` of the frame table kept as lock flags, from frame
// `first` on; `reading` from frame 0, setting the frame count to the values read.
int reading_at(const char* file_name, int column, int first, series_facts* facts = nullptr);
void reading(const char* file_name, int column, series_facts* facts = nullptr);
