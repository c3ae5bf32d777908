#!/usr/bin/python3
"""The bootstrap's progress line: on standard error when it is a terminal and the bootstrap makes
more than 2*10^8 draws, redrawn at most ten times a second, erased at the end, and nothing of it
anywhere else. Standard error is the slave side of a pseudo-terminal; standard output a file.

usage: progress_line.py PROGRAM FIXTURES_DIR
"""
import os
import pty
import re
import subprocess
import sys
import tempfile
import time

program, fixtures = sys.argv[1], sys.argv[2]
series = ["-cc", os.path.join(fixtures, "four.cc"), "-no", os.path.join(fixtures, "four.no")]
long_run = series + ["-s", "1200", "-p", "250000"]     # 3*10^8 draws
short_run = series + ["-s", "800", "-p", "250000"]     # 2*10^8 draws: not more than the limit
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(args, threads, stderr_on_terminal):
    """Runs the program; returns its status, standard output, standard error and wall time."""
    env = dict(os.environ)
    env.pop("IONLOCK_THREADS", None)
    if threads is not None:
        env["IONLOCK_THREADS"] = threads
    with tempfile.TemporaryFile() as out:
        started = time.monotonic()
        if not stderr_on_terminal:
            done = subprocess.run([program] + args, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.PIPE, env=env, timeout=100)
            err, status = done.stderr, done.returncode
        else:
            master, slave = pty.openpty()
            proc = subprocess.Popen([program] + args, stdin=subprocess.DEVNULL, stdout=out,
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


def screen_line(data):
    """What a terminal shows on the line after these bytes: each byte overwrites the column
    under the cursor, a carriage return goes back to column 0."""
    line, column = [], 0
    for byte in data.decode():
        if byte == "\r":
            column = 0
            continue
        if column < len(line):
            line[column] = byte
        else:
            line.append(byte)
        column += 1
    return "".join(line)


for threads in ("1", None):
    name = "IONLOCK_THREADS=%s" % (threads or " unset")
    status, out, err, elapsed = run(long_run, threads, True)
    check(status == 0, "%s: status %d" % (name, status))
    draws = err.count(b"\rSimulation: ")
    check(draws >= 1, "%s: no progress line on the terminal: %r" % (name, err[:200]))
    check(b"\n" not in err, "%s: the progress line is more than one line: %r" % (name, err[:200]))
    check(screen_line(err).strip() == "", "%s: the line is not erased at the end: %r"
          % (name, screen_line(err)))
    # The first drawing comes at the start, then at most one every tenth of a second.
    check(draws <= 1 + 10 * elapsed, "%s: %d drawings in %.2f s" % (name, draws, elapsed))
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

status, _, err, _ = run(short_run, None, True)
check(status == 0 and err == b"", "2*10^8 draws: status %d, standard error %r" % (status, err[:200]))

for failure in failures:
    print("FAIL: " + failure)
if not failures:
    print("progress line: drawn on a terminal, erased, absent elsewhere")
sys.exit(1 if failures else 0)
