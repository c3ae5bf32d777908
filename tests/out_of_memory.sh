#!/usr/bin/env bash
# Under an address-space limit (prlimit --as), from one that barely lets the program start to
# one that lets the run end, with 1024 threads asked for and with one: every run that starts
# ends with status 0 and the whole report, or with status 1 and the report so far followed by
# "Not enough memory" and "Exiting"; never with a signal. Among them at least one run runs out
# in the writing of the distribution file (after its threads have held the address space), and
# one ends whole. Status 77 (skip) where the program starts under none of the limits (a
# sanitizer build reserves terabytes of address space).
# usage: out_of_memory.sh PROGRAM
set -u
program=$1
here=$(cd "$(dirname "$0")" && pwd)
command -v prlimit >/dev/null 2>&1 || { echo "prlimit is not installed"; exit 77; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$here/cli/fixtures/four.cc" "$here/cli/fixtures/four.no" "$scratch/"
cd "$scratch" || exit 1
# 10^7 draws, drawn on threads, and 50000 counts to gather for the file.
args=(-cc four.cc -no four.no -s 50000 -p 200 -d out.distr)
IONLOCK_THREADS=1 "$program" "${args[@]}" >whole.out 2>/dev/null || { echo "FAIL: the run without a limit"; exit 1; }
rm -f out.distr
announced=$(grep -n "^Print distribution to file" whole.out | cut -d: -f1)
message=$'Not enough memory\nExiting'

failed=0
started=0
in_file=0
ended=0
for threads in 1024 1; do
    for kb in 2048 2560 3072 4096 6144 8192 12288 16384 24576 32768 49152 65536 98304 131072; do
        # Below some limit the program is stopped before main (the kernel or the C library's
        # start finds no room): what --version, which needs nothing, can't pass is no run.
        prlimit --as=$((kb * 1024)) "$program" --version >run.out 2>/dev/null
        grep -q '^ionlock ' run.out || continue
        started=1
        IONLOCK_THREADS=$threads prlimit --as=$((kb * 1024)) "$program" "${args[@]}" >run.out 2>run.err
        status=$?
        rm -f out.distr
        name="$threads threads, $kb KiB"
        if [ -s run.err ]; then
            echo "FAIL: $name: standard error: $(head -c 200 run.err)"
            failed=1
        fi
        echo "$name: status $status"
        if [ "$status" = 0 ]; then
            cmp -s run.out whole.out || { echo "FAIL: $name: status 0, but not the whole report"; failed=1; }
            ended=1
            continue
        fi
        if [ "$status" != 1 ]; then
            echo "FAIL: $name: status $status"
            tail -n 3 run.out
            failed=1
            continue
        fi
        lines=$(wc -l <run.out)
        so_far=$((lines - 2))
        if [ "$(tail -n 2 run.out)" != "$message" ] || ! cmp -s <(head -n "$so_far" run.out) <(head -n "$so_far" whole.out); then
            echo "FAIL: $name: status 1, but not the report so far and the message:"
            tail -n 4 run.out
            failed=1
            continue
        fi
        [ "$so_far" -eq $((announced + 1)) ] && in_file=1
        [ -z "$(ls -A | grep '^\.')" ] || { echo "FAIL: $name: files left behind"; failed=1; }
    done
done
if [ "$started" = 0 ]; then
    echo "the program starts under none of the limits in this build"
    exit 77
fi
[ "$in_file" = 1 ] || { echo "FAIL: no run ran out of memory in the writing of the distribution file"; failed=1; }
[ "$ended" = 1 ] || { echo "FAIL: no run ended whole, not even under the largest limit"; failed=1; }
[ "$failed" = 0 ] && echo "out of memory: status 1, the report so far and the message"
exit "$failed"
