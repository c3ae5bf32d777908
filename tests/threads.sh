#!/usr/bin/env bash
# The bootstrap on threads writes the report and the distribution file of one thread, byte for
# byte, whatever the number of threads, also when threads can't be started.
#   same_counts:    IONLOCK_THREADS 1, 2, 3, 7 and unset (the CPUs of the affinity mask)
#   start_failure:  1024 threads asked for under an address-space limit that holds the program
#                   but not the stacks of the kept threads, so that some of their starts fail;
#                   status 77 (skip) where the program can't run under such a limit at all
#                   (sanitizer builds)
#   reading_start_failure: a pair of 10^6 frames, read and packed on 16 threads, read while
#                   every thread start after the second fails (strace makes clone and clone3
#                   fail with EAGAIN),
#                   gives the report of a run whose threads all start, and the locked count of
#                   the series as made; status 77 where strace is missing or can't trace here
# usage: threads.sh PROGRAM same_counts|start_failure|reading_start_failure
set -u
program=$1
mode=$2
examples=$(cd "$(dirname "$0")/../examples" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1

# 10^7 draws: the shortest bootstrap that is drawn on threads.
args=(-cc "$examples/cc.dat" -no "$examples/no.dat" -s 5000 -p 2000 -d out.distr)

# run NAME THREADS: the report to NAME.out, the distribution file to NAME.distr
run() {
    if [ -n "$2" ]; then
        IONLOCK_THREADS=$2 "$program" "${args[@]}" >"$1.out" 2>"$1.err"
    else
        (unset IONLOCK_THREADS; "$program" "${args[@]}" >"$1.out" 2>"$1.err")
    fi
    local status=$?
    mv out.distr "$1.distr" 2>/dev/null
    return $status
}

failed=0
# same NAME: NAME's report, file and empty standard error are those of one thread
same() {
    if ! cmp -s one.out "$1.out" || ! cmp -s one.distr "$1.distr" || [ -s "$1.err" ]; then
        echo "FAIL: $1 differs from one thread"
        diff one.out "$1.out" | head -5
        diff one.distr "$1.distr" | head -5
        cat "$1.err"
        failed=1
    fi
}

if [ "$mode" = reading_start_failure ]; then
    if ! command -v strace >/dev/null 2>&1 || ! strace -o /dev/null true 2>/dev/null; then
        echo "strace is missing or can't trace a process here"
        exit 77
    fi
    # 10^6 frames, 6 MB a file, locked in runs: C-C within its reference in the first 7 frames of
    # every 21, N-O in all but every fifth. Of every 105 frames 35 have C-C within, 7 of them
    # N-O beyond: 28 locked; the last 85 frames hold 29 with C-C within, 5 of them N-O beyond.
    # 9523 * 28 + 24 = 266668.
    awk 'BEGIN { for (i = 0; i < 1000000; ++i) { print (int(i / 7) % 3 ? "9.500" : "8.250") > "cc.dat"; print (i % 5 ? "2.125" : "3.750") > "no.dat" } }'
    IONLOCK_THREADS=16 "$program" -cc cc.dat -no no.dat -s 20 -p 1000 >started.out 2>&1 || { echo "FAIL: the run ended with status $?"; exit 1; }
    # LeakSanitizer can't work under ptrace; the other checks of a sanitizer build still run.
    # The calling thread starts the kept threads: two of them, and its other starts fail.
    IONLOCK_THREADS=16 ASAN_OPTIONS=detect_leaks=0 strace -f -o trace -e trace=clone,clone3 \
        -e inject=clone,clone3:error=EAGAIN:when=3+ "$program" -cc cc.dat -no no.dat -s 20 -p 1000 >failed.out 2>&1
    status=$?
    if ! grep -q 'EAGAIN' trace; then
        echo "FAIL: no thread start failed"
        exit 1
    fi
    # A call of 16 parts has 15 threads to start, and a later call tries those that failed again.
    if [ "$(grep -c 'EAGAIN' trace)" -lt 13 ]; then
        echo "FAIL: fewer than 13 thread starts failed"
        exit 1
    fi
    grep -q '^Ionic lock exists: 266668 from 1000000 ns$' failed.out || { echo "FAIL: not the locked count of the series"; grep '^Ionic' failed.out; exit 1; }
    if [ "$status" -ne 0 ] || ! cmp -s started.out failed.out; then
        echo "FAIL: status $status, or the report differs from that of a run whose threads start"
        diff started.out failed.out | head -5
        exit 1
    fi
    grep -q '^Ionic lock exists: ' started.out || { echo "FAIL: no report"; cat started.out; exit 1; }
    echo "threads ($mode): the report of a run whose threads start"
    exit 0
fi

run one 1 || { echo "FAIL: the run on one thread ended with status $?"; exit 1; }
[ "$(wc -l <one.distr)" -eq 5000 ] || { echo "FAIL: one thread wrote $(wc -l <one.distr) counts"; exit 1; }

case $mode in
same_counts)
    for threads in 2 3 7 ""; do
        run "threads${threads:-_unset}" "$threads"
        same "threads${threads:-_unset}"
    done
    ;;
start_failure)
    # The kept threads are 64 at most, the calling one among them: 63 stacks of 256 KiB and
    # their guard pages need some 16 MiB, and the limit leaves a third of that for them beyond
    # the 3 MiB that one thread needs.
    limit=$((8 * 1024))
    if ! (ulimit -v "$limit" && run limited_one 1); then
        echo "the program can't run under 'ulimit -v $limit' in this build"
        exit 77
    fi
    (ulimit -v "$limit" && run limited 1024)
    same limited
    ;;
esac
[ "$failed" -eq 0 ] && echo "threads ($mode): the report and the file of one thread"
exit "$failed"
