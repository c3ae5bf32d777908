// Reading a large series file on several threads, each its own parts of the bytes, for either
// grammar: the cut into parts, the threads' buffers, and the reading of a part in pieces. What a
// part holds is its grammar's business (plain_parts, table_parts).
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

// Cuts the regular file `fd` of `size` bytes into parts, of whole blocks, in order, for up to
// `threads` threads (0 is usable_threads()), several parts to a thread, and makes the threads'
// buffers. Returns the parts' count, or 0 where the file is too small to pay for threads or too
// large for them. Nothing is read.
int split_in_parts(int fd, long long size, int threads, text_part*& parts);
// The buffer of the thread that calls it, within the work of on_every_part, or the calling
// thread's outside it: most_carried bytes, then piece_size and one more.
char* part_buffer();
// Reads bytes [at, at + count) of the file split last, without moving its offset; false on a
// read error or where it ends before them.
bool read_bytes(char* into, long long at, std::size_t count);
// Offers bytes [begin, end) of the file split last to `parse`, a piece at a time through the
// calling thread's buffer, as the reader of chunks offers its chunks: what `parse` leaves
// unconsumed comes again with the piece that follows, and the last call is told it is at the
// end. data[len] is '\0'. Returns false on a read error, or where more than most_carried bytes
// are left over.
bool parse_in_pieces(long long begin, long long end,
                     const std::function<std::size_t(const char* data, std::size_t len, bool at_end)>& parse);
// Whether the file split last ends at its size still: bytes past it would be read by no part.
bool ends_at_size();
// Runs work(part) on every part of the file split last, on threads (the calling one and kept
// ones, by parallel_for) that each take the next part left until none is.
void run_on_every_part(void* context, void (*call)(void* context, text_part& part));
template <class work_type>
void on_every_part(work_type&& work)
{
    auto call = [&work](text_part& part) { work(part); };
    run_on_every_part(&call, [](void* context, text_part& part) { (*static_cast<decltype(call)*>(context))(part); });
}
// Gives back the buffers of the file split last.
void release_buffers();
