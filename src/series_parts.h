// Reading a large series file on several threads, each its own range of the bytes.
#pragma once

// Reads the regular file `fd` of `size` bytes into column `column` from frame `first` on, when
// it is large enough to pay for threads and reads whole without a fault, and returns the
// values read. It runs on up to `threads` threads, the calling one among them; 0 is usable_threads(). Returns -1 otherwise, its offset unmoved, for the reader of chunks to
// read it from the start: a file too small or too large, and any file with something to report
// (a token that isn't a number or is too long, too many values, a read error, a size other than
// `size`), so that the messages, their line numbers and which comes first are that reader's
// alone.
int read_in_parts(int fd, long long size, int column, int first, int threads = 0);

// A part of a large file read whole, for a grammar that parses its parts on threads of its own.
struct text_part {
    long long begin = 0;   // bytes [begin, end) of the file
    long long end = 0;
    long long starts = 0;  // the values, or lines, that start in it
    int first = 0;         // the frame of the first of them, or its place in the file
    bool good = false;
};

// Reads the regular file `fd` of `size` bytes whole on up to `threads` threads (0 is
// usable_threads()), into `whole`: its bytes and a '\0', held until release_text().
// `parts` receives its parts, of whole blocks, in order. Returns their count, or 0 where the
// file is too small to pay for threads or too large to hold, can't be read, or isn't `size`
// bytes long. Its offset is left where it was.
int read_text_in_parts(int fd, long long size, int threads, const char*& whole, text_part*& parts);
// Runs the work on every part of the file read last, each on a thread of its own.
void on_every_part(void (*work)(text_part&));
// Gives back the memory of the text of the file read last, once its values are in the frames.
void release_text();
