#!/usr/bin/python3
"""The bootstrap's progress line: on standard error when it is a terminal and the bootstrap makes
more than 2*10^8 draws, redrawn at most ten times a second, erased at the end with the cursor
back at the start of the line, never wrapped on a terminal of 30 columns, and nothing of it
anywhere else. Standard error is the slave side of a pseudo-terminal; standard output a file.

With start_failure, every thread start fails (strace makes clone and clone3 fail with EAGAIN):
the calling thread then draws every chunk and redraws the line as it draws, still at most ten
times a second, and the report is that of one thread. Status 77 (skip) where strace is missing
or can't trace here.

usage: progress_line.py PROGRAM FIXTURES_DIR [start_failure]
"""
import fcntl
import os
import pty
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

program, fixtures = sys.argv[1], sys.argv[2]
mode = sys.argv[3] if len(sys.argv) > 3 else "lines"
series = ["-cc", os.path.join(fixtures, "four.cc"), "-no", os.path.join(fixtures, "four.no")]
long_run = series + ["-s", "1200", "-p", "250000"]     # 3*10^8 draws
short_run = series + ["-s", "800", "-p", "250000"]     # 2*10^8 draws: not more than the limit
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(args, threads, stderr_on_terminal, columns=0, wrapper=()):
    """Runs the program, under the command `wrapper` where one is given, with standard error
    on a terminal of `columns` columns (0: a size not set, as a bare pseudo-terminal has);
    returns its status, standard output, standard error and wall time."""
    env = dict(os.environ)
    env.pop("IONLOCK_THREADS", None)
    if threads is not None:
        env["IONLOCK_THREADS"] = threads
    command = list(wrapper) + [program] + args
    with tempfile.TemporaryFile() as out:
        started = time.monotonic()
        if not stderr_on_terminal:
            done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.PIPE, env=env, timeout=100)
            err, status = done.stderr, done.returncode
        else:
            master, slave = pty.openpty()
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
            proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=slave, env=env)
            os.close(slave)
            chunks = []
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # EIO: the last holder of the slave side has closed it
                    break
                if not chunk:
                    break
                chunks.append(chunk)
            os.close(master)
            status = proc.wait(timeout=100)
            err = b"".join(chunks)
        elapsed = time.monotonic() - started
        out.seek(0)
        return status, out.read(), err, elapsed


def screen(data, columns=0):
    """What a terminal of `columns` columns (0: unbounded) shows after these bytes: the rows the
    text wrapped onto beyond the first, the last row, and the cursor's column on it. Each byte
    overwrites the column under the cursor, a carriage return goes back to column 0, and a
    character after the last column goes to the start of a new row."""
    wrapped, line, column = 0, [], 0
    for byte in data.decode():
        if byte == "\r":
            column = 0
            continue
        if columns and column == columns:
            wrapped, line, column = wrapped + 1, [], 0
        if column < len(line):
            line[column] = byte
        else:
            line.append(byte)
        column += 1
    return wrapped, "".join(line), column


def check_drawn(name, err, elapsed, columns=0):
    """The line on the terminal: drawn, one line, never wrapped, erased, at most ten times a
    second after the first; returns the number of drawings."""
    draws = err.count(b"\rSimulation: ")
    check(draws >= 1, "%s: no progress line on the terminal: %r" % (name, err[:200]))
    check(b"\n" not in err, "%s: the progress line is more than one line: %r" % (name, err[:200]))
    wrapped, last, column = screen(err, columns)
    check(wrapped == 0, "%s: the line wrapped onto %d more rows: %r" % (name, wrapped, err[:200]))
    check(last.strip() == "", "%s: the line is not erased at the end: %r" % (name, last))
    check(column == 0, "%s: the cursor is left at column %d, not at the start of the line"
          % (name, column))
    # The first drawing comes at the start, then at most one every tenth of a second.
    check(draws <= 1 + 10 * elapsed, "%s: %d drawings in %.2f s" % (name, draws, elapsed))
    return draws


if mode == "start_failure":
    strace = shutil.which("strace")
    if strace is None or subprocess.run([strace, "-o", "/dev/null", "true"],
                                        stderr=subprocess.DEVNULL).returncode != 0:
        print("strace is missing or can't trace a process here")
        sys.exit(77)
    # 2.5*10^8 draws in 512 chunks for 1024 threads asked for, of which the kept threads take
    # 64, the calling one and 63 to start, none of which starts. LeakSanitizer, in a sanitizer
    # build, would start a thread of its own at the end, and fail with it.
    run_args = series + ["-s", "10000", "-p", "25000"]
    os.environ["ASAN_OPTIONS"] = "detect_leaks=0"
    with tempfile.NamedTemporaryFile() as trace:
        no_threads = [strace, "-o", trace.name, "-e", "trace=clone,clone3",
                      "-e", "inject=clone,clone3:error=EAGAIN"]
        status, out, err, elapsed = run(run_args, "1024", True, wrapper=no_threads)
        failed_starts = trace.read().count(b"= -1 EAGAIN")
    name = "every thread start failing"
    check(failed_starts >= 63, "%s: %d thread starts failed, not 63" % (name, failed_starts))
    check(status == 0, "%s: status %d" % (name, status))
    check_drawn(name, err, elapsed)
    one_status, one_out, _, _ = run(run_args, "1", False)
    check(one_status == 0 and out == one_out,
          "%s: the report differs from that of one thread: %r" % (name, out[-160:]))
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("progress line: redrawn at most ten times a second by the calling thread alone")
    sys.exit(1 if failures else 0)


for threads in ("1", None):
    name = "IONLOCK_THREADS=%s" % (threads or " unset")
    status, out, err, elapsed = run(long_run, threads, True)
    check(status == 0, "%s: status %d" % (name, status))
    draws = check_drawn(name, err, elapsed)
    shares = [float(s) for s in re.findall(rb"Simulation: ([0-9.]+) % done", err)]
    check(shares == sorted(shares) and all(0 <= s <= 100 for s in shares),
          "%s: shares done %s" % (name, shares))
    if elapsed > 0.3:
        check(draws >= 2 and b" left" in err, "%s: %.2f s without a redrawing with the time left: %r"
              % (name, elapsed, err[:300]))

    plain_status, plain_out, plain_err, _ = run(long_run, threads, False)
    check(plain_status == 0, "%s: status %d without a terminal" % (name, plain_status))
    check(plain_out == out, "%s: standard output differs with standard error on a terminal" % name)
    check(plain_err == b"", "%s: standard error not a terminal, yet written: %r" % (name, plain_err[:200]))

# A terminal narrower than the line: the line is cut to 29 characters, its start kept, and it
# never wraps. On one thread the run lasts long enough for the longer drawings with the time left.
name = "30 columns"
status, narrow_out, err, elapsed = run(long_run, "1", True, columns=30)
check(status == 0 and narrow_out == out, "%s: status %d, or another report" % (name, status))
check_drawn(name, err, elapsed, columns=30)
drawn = [part for part in err.decode().split("\r") if part.strip()]
check(all(part.startswith("Simulation: ") and len(part) <= 29 for part in drawn),
      "%s: drawn %r" % (name, drawn[:3]))
if elapsed > 0.3:
    check(any(len(part) == 29 for part in drawn), "%s: no drawing was cut: %r" % (name, drawn[:3]))

status, _, err, _ = run(short_run, None, True)
check(status == 0 and err == b"", "2*10^8 draws: status %d, standard error %r" % (status, err[:200]))

for failure in failures:
    print("FAIL: " + failure)
if not failures:
    print("progress line: drawn on a terminal, erased, absent elsewhere")
sys.exit(1 if failures else 0)
