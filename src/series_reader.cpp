// The reader's entry: a file opened, and read in parts on threads or in chunks by its grammar.
#include "series_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "flag_sink.h"
#include "plain_parts.h"
#include "run_state.h"
#include "series_chunks.h"
#include "series_report.h"
#include "table_parts.h"

int read_series_file(const char* file_name, frame_sink& sink, int first, series_facts* facts)
{
    // read(2) straight into the chunk: stdio would split every other chunk into a large read
    // and one of 4 KiB through a buffer of its own.
    int fd = open(file_name, O_RDONLY);
    int why = errno;
    struct stat info {};
    bool known = fd >= 0 && fstat(fd, &info) == 0;
    // A directory opens for reading on Linux, but it is no series file.
    if (known && S_ISDIR(info.st_mode)) {
        close(fd);
        fd = -1;
        why = EISDIR;
    }
    if (fd < 0) {
        // The spelling of this message is what users' scripts match; keep it. Where the file is
        // there but can't be read, the reason goes beside it, after it where both share a file.
        std::printf("File '%s' doesn't exists\n", file_name);
        if (why != ENOENT) {
            std::fflush(stdout);
            std::fprintf(stderr, "ionlock: '%s': %s\n", file_name, std::strerror(why));
        }
        exit_refused();
    }

    // A large file is read on threads where it has nothing to report; the rest is read here.
    bool regular = known && S_ISREG(info.st_mode);
    if (regular) {
        file_start start = look_at_start(fd);
        refuse_headerless(file_name, start.headerless_numbers);
        series_facts read;
        int frames = -1;
        if (start.table) {
            frames = read_table_in_parts(fd, info.st_size, sink, first, read);
            if (frames > 0)
                print_table_line(read);
        } else {
            frames = read_plain_in_parts(fd, info.st_size, sink, first);
            read.frames = frames;
        }
        if (frames > 0) {
            close(fd);
            if (facts != nullptr)
                *facts = std::move(read);
            return frames;
        }
    }
    return read_chunks(fd, file_name, sink, first, regular ? info.st_size : -1, facts);
}

int reading_at(const char* file_name, int column, int first, series_facts* facts)
{
    flag_sink sink(column);
    return read_series_file(file_name, sink, first, facts);
}

void reading(const char* file_name, int column, series_facts* facts)
{
    state.total_points = reading_at(file_name, column, 0, facts);
}
