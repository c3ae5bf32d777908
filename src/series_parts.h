// Reading a large series file on several threads, each its own parts of the bytes, for either
// grammar: the cut into parts, the threads' buffers, and the reading of a part in pieces. What a
// part holds is its grammar's business (plain_parts, table_parts). It keeps nothing between
// calls: a file's split is a record its reader owns, and gives back when that reading is done.
#pragma once
#include <cstddef>
#include <functional>

// A part of a large file.
struct text_part {
    long long begin = 0;   // bytes [begin, end) of the file
    long long end = 0;
    long long starts = 0;  // the values, or lines, that start in it
    int first = 0;         // the frame of the first of them, or its place in the file
    bool good = false;
};

// The most parts a file is cut into.
inline constexpr int most_parts = 64;

// A part is read a piece at a time into its thread's buffer, so that a file costs no more than
// its frames; what a piece cuts, a token or a line, goes on into the next. No token or line
// that the threads take is as long as most_carried.
inline constexpr std::size_t piece_size = std::size_t{64} << 10;
inline constexpr std::size_t most_carried = std::size_t{64} << 10;

// Parts are whole blocks of this many bytes.
inline constexpr long long part_block = 32LL << 10;

// A file cut into parts for threads, and a buffer for each of them: most_carried bytes, then
// piece_size and one more. The buffers are given back when the record goes; it can't be copied,
// since only one record may give them back.
struct file_split {
    int file = -1;
    long long size = 0;
    text_part parts[most_parts];
    int part_count = 0;
    int thread_count = 0;  // the threads that take the parts, each with a buffer of its own

    char* buffers = nullptr;          // the first buffer, the calling thread's
    std::size_t stride = 0;           // from one buffer to the next
    void* buffers_mapping = nullptr;  // the mapping they are in
    std::size_t buffers_bytes = 0;

    file_split() = default;
    file_split(const file_split&) = delete;
    file_split& operator=(const file_split&) = delete;
    ~file_split();

    // The buffer of the thread in slot `thread`: 0 is the calling thread's.
    char* buffer(int thread = 0) const { return buffers + stride * static_cast<std::size_t>(thread); }
};

// Cuts the regular file `fd` of `size` bytes into parts, of whole blocks, in order, for up to
// `threads` threads (0 is usable_threads()), several parts to a thread, and makes the threads'
// buffers, into `split` (giving back any it had). Returns the parts' count, or 0 where the file is
// too small to pay for threads or too large for them. Nothing is read.
int split_in_parts(file_split& split, int fd, long long size, int threads);
// Reads bytes [at, at + count) of the split's file, without moving its offset; false on a read
// error or where it ends before them.
bool read_bytes(const file_split& split, char* into, long long at, std::size_t count);
// Offers bytes [begin, end) of the split's file to `parse`, a piece at a time through `buffer`
// (one of the split's), as the reader of chunks offers its chunks: what `parse` leaves
// unconsumed comes again with the piece that follows, and the last call is told it is at the
// end. data[len] is '\0'. Returns false on a read error, or where more than most_carried bytes
// are left over.
bool parse_in_pieces(const file_split& split, char* buffer, long long begin, long long end,
                     const std::function<std::size_t(const char* data, std::size_t len, bool at_end)>& parse);
// Whether the split's file ends at its size still: bytes past it would be read by no part.
bool ends_at_size(const file_split& split);
// Runs work(part, buffer) on every part of the split, on threads (the calling one and kept
// ones, by parallel_for) that each take the next part left until none is, `buffer` the one of
// the thread that runs it.
void run_on_every_part(file_split& split, void* context, void (*call)(void* context, text_part& part, char* buffer));
template <class work_type>
void on_every_part(file_split& split, work_type&& work)
{
    auto call = [&work](text_part& part, char* buffer) { work(part, buffer); };
    run_on_every_part(split, &call, [](void* context, text_part& part, char* buffer) {
        (*static_cast<decltype(call)*>(context))(part, buffer);
    });
}
