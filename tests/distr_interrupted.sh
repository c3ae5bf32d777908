#!/usr/bin/env bash
# Signals during the write of the distribution file, made to come mid-write by strace, which
# holds every write back for a while (delay_enter) or makes one fail with EINTR (inject).
#   signals: every signal that ends a process by default (SIGINT, SIGTERM, SIGHUP, and those
#            of batch systems, limits and timers: SIGQUIT, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM,
#            SIGVTALRM, SIGPROF, SIGPIPE, a real-time one), sent once the temporary file exists,
#            ends the run as the signal would (status 128 + its number) and leaves neither the
#            temporary file nor any change to the old file
#   eintr:   a write of the temporary file that fails with EINTR is made again: status 0 and
#            the file of a run without strace
#   kept_threads: SIGINT sent while the temporary file has just been made (strace holds the
#            return of every open back for 0.3 s), in a run whose large files were read on
#            threads that are kept: the threads take no signal, so the run ends as the signal
#            would and leaves nothing behind
# Status 77 (skip) where strace is missing or can't trace here.
# usage: distr_interrupted.sh PROGRAM signals|eintr|kept_threads
set -u
program=$1
mode=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/strace_scratch.sh"

failed=0
# held_run TRIES: waits up to TRIES × 20 ms for the temporary file of the run strace $tracer
# holds, then sets `temp` to its name and `child` to the run's process id, or either to "".
held_run() {
    temp=""
    for _ in $(seq "$1"); do
        temp=$(ls -A | grep '^\.')
        [ -n "$temp" ] && break
        sleep 0.02
    done
    child=$(cat "/proc/$tracer/task/$tracer/children" 2>/dev/null | tr -d ' ')
}

case $mode in
signals)
    # Job control, so that the background run does not start with SIGINT ignored.
    set -m
    # SIGQUIT and SIGXCPU would dump a core.
    ulimit -c 0
    for signal in INT TERM HUP QUIT XCPU USR1 USR2 ALRM VTALRM PROF PIPE RTMIN; do
        printf 'old\n' >out.distr
        strace -o /dev/null -e trace=write -e inject=write:delay_enter=500000 \
            "$program" "${args[@]}" >/dev/null &
        tracer=$!
        held_run 200
        if [ -z "$temp" ] || [ -z "$child" ]; then
            echo "FAIL: SIG$signal: no temporary file seen while the run was held"
            kill "$tracer" 2>/dev/null
            wait "$tracer"
            failed=1
            continue
        fi
        kill -s "$signal" $child
        wait "$tracer"
        status=$?
        want=$((128 + $(kill -l "$signal")))
        [ "$status" = "$want" ] || { echo "FAIL: SIG$signal: status $status, expected $want"; failed=1; }
        left=$(ls -A | grep '^\.')
        [ -z "$left" ] || { echo "FAIL: SIG$signal: left $left"; failed=1; rm -f $left; }
        [ "$(cat out.distr)" = old ] || { echo "FAIL: SIG$signal: out.distr was changed"; failed=1; }
    done
    ;;
eintr)
    # The first write that the injection reaches in the temporary file: the report's own writes
    # come before it, their number depending on the build.
    interrupted=0
    for nth in 1 2 3 4 5 6; do
        rm -f out.distr
        strace -o trace.log -y -e trace=write -e inject=write:error=EINTR:when=$nth \
            "$program" "${args[@]}" >/dev/null
        status=$?
        grep -Eq '^write\([0-9]+<[^>]*/\.[^/>]*>, .*= -1 EINTR .*\(INJECTED\)' trace.log || continue
        interrupted=1
        [ "$status" = 0 ] || { echo "FAIL: status $status after a write failed with EINTR"; failed=1; }
        cmp -s out.distr reference.distr || { echo "FAIL: out.distr is not the file of a run without strace"; failed=1; }
        [ -z "$(ls -A | grep '^\.')" ] || { echo "FAIL: files left behind"; failed=1; }
        break
    done
    [ "$interrupted" = 1 ] || { echo "FAIL: none of the first six writes was one of the temporary file"; failed=1; }
    ;;
kept_threads)
    set -m
    # 300000 frames a file, about 1.8 MB: read on threads.
    awk 'BEGIN { for (i = 0; i < 300000; ++i) { print (int(i / 7) % 3 ? "9.500" : "8.250") > "big.cc"; print (i % 5 ? "2.125" : "3.750") > "big.no" } }'
    printf 'old\n' >out.distr
    # Without -f only the main thread is traced: the threads it starts run as they would.
    strace -o /dev/null -e trace=openat -e inject=openat:delay_exit=300000 \
        "$program" -cc big.cc -no big.no -s 20 -p 1000 -d out.distr >/dev/null &
    tracer=$!
    held_run 1000
    threads=$(ls "/proc/$child/task" 2>/dev/null | wc -l)
    if [ -z "$temp" ] || [ -z "$child" ] || [ "$threads" -lt 2 ]; then
        echo "FAIL: no temporary file seen while a run with kept threads was held ($threads threads)"
        kill "$tracer" 2>/dev/null
        wait "$tracer"
        failed=1
    else
        kill -s INT "$child"
        wait "$tracer"
        status=$?
        [ "$status" = 130 ] || { echo "FAIL: status $status, expected 130"; failed=1; }
        left=$(ls -A | grep '^\.')
        [ -z "$left" ] || { echo "FAIL: left $left"; failed=1; }
        [ "$(cat out.distr)" = old ] || { echo "FAIL: out.distr was changed"; failed=1; }
    fi
    ;;
esac
[ "$failed" = 0 ] && echo "distr_interrupted ($mode): the file whole or as it was, nothing left"
exit "$failed"
