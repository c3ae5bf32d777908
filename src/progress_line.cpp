// The progress line of the bootstrap, on standard error and only on a terminal.
#include "progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// The most characters the line may have on the terminal: one column short of its width, since
// a character in the last column makes some terminals wrap, and the line would then take a row
// more at each redraw. -1 where the terminal does not say its width (0 columns, as a bare
// pseudo-terminal has): the line is then drawn whole.
int room_on_terminal()
{
    winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return -1;
    return size.ws_col - 1;
}

// Overwritten with blanks rather than erased with an escape sequence, so that any terminal
// shows it right; the cursor goes back to the start of the line each time. A terminal too
// narrow for the text gets its start.
void draw(progress_line& line, std::uint64_t done)
{
    char text[128];
    progress_text(text, sizeof text, done, line.total, progress_clock() - line.started);
    int width = static_cast<int>(std::strlen(text));
    int room = room_on_terminal();
    if (room >= 0 && width > room) {
        width = room;
        text[width] = '\0';
    }
    // Nor may the blanks over a longer line drawn before reach further, on a terminal made
    // narrower since.
    if (room >= 0 && line.width > room)
        line.width = room;
    std::fprintf(stderr, "\r%s", text);
    if (width < line.width)
        std::fprintf(stderr, "%*s", line.width - width, "");
    std::fputc('\r', stderr);
    if (width > line.width)
        line.width = width;
}

}  // namespace

double progress_clock()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void progress_text(char* text, std::size_t size, std::uint64_t done, std::uint64_t total, double elapsed)
{
    // Tenths of a percent rounded down, so that 100.0 means done; 10^3 times the most draws a
    // bootstrap makes, about 10^14, stays well within 64 bits.
    unsigned long long tenths = total > 0 ? done * 1000 / total : 1000;
    int used = std::snprintf(text, size, "Simulation: %llu.%llu %% done", tenths / 10, tenths % 10);
    if (done == 0 || done >= total || used < 0 || static_cast<std::size_t>(used) >= size)
        return;
    char* rest = text + used;
    std::size_t room = size - static_cast<std::size_t>(used);
    double pace = elapsed / static_cast<double>(done);
    long long left = static_cast<long long>(pace * static_cast<double>(total - done) + 0.5);
    if (left >= 3600)
        std::snprintf(rest, room, ", about %lli h %02lli min left", left / 3600, left % 3600 / 60);
    else if (left >= 60)
        std::snprintf(rest, room, ", about %lli min %02lli s left", left / 60, left % 60);
    else if (left >= 1)
        std::snprintf(rest, room, ", about %lli s left", left);
    else
        std::snprintf(rest, room, ", less than 1 s left");
}

void progress_start(progress_line& line, std::uint64_t total)
{
    line = {};
    line.total = total;
    line.shown = total > progress_draws && isatty(STDERR_FILENO) == 1;
    if (!line.shown)
        return;
    line.started = progress_clock();
    line.drawn_at = line.started;
    draw(line, 0);
}

void progress_show(progress_line& line, std::uint64_t done)
{
    if (!line.shown)
        return;
    double at = progress_clock();
    if (at - line.drawn_at < progress_interval)
        return;
    line.drawn_at = at;
    draw(line, done);
}

void progress_end(progress_line& line)
{
    if (!line.shown)
        return;
    // No wider than the terminal is now, so that the blanks themselves can't wrap.
    int room = room_on_terminal();
    int width = room >= 0 && line.width > room ? room : line.width;
    std::fprintf(stderr, "\r%*s\r", width, "");
    line.shown = false;
}
