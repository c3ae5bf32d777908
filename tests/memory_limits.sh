#!/usr/bin/env bash
# Under an address-space limit (prlimit --as, as ulimit -v and batch systems' h_vmem set it), a
# run that ends whole on one thread ends whole on 4, 15 and 64 threads too, and on as many as
# the CPUs it may run on, with the same report and nothing on standard error: the threads'
# stacks and read buffers take only what the run leaves, never the frame table's room. Swept from a limit too small for any run upwards, in
# steps of 256 KiB up to 16 MiB and of 1 MiB up to 200 MiB, on a plain 10^6-frame pair and on
# a pair of tables of time and distance of 300000 frames, each read and packed on threads. Status 77 (skip) where the program starts under none of the limits (a
# sanitizer build reserves terabytes of address space).
# usage: memory_limits.sh PROGRAM
set -u
program=$1
command -v prlimit >/dev/null 2>&1 || { echo "prlimit is not installed"; exit 77; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
awk 'BEGIN { for (i = 0; i < 1000000; ++i) { print (int(i / 7) % 3 ? "9.500" : "8.250") > "cc.dat"; print (i % 5 ? "2.125" : "3.750") > "no.dat" } }'
awk 'BEGIN { print "# time, C-C" > "cc.xvg"; print "@ time, N-O" > "no.xvg"
             for (i = 0; i < 300000; ++i) { printf "%d %s\n", i, (int(i / 7) % 3 ? "9.500" : "8.250") > "cc.xvg"; printf "%d %s\n", i, (i % 5 ? "2.125" : "3.750") > "no.xvg" } }'

# run THREADS KIB: status 0, the whole report and an empty standard error; THREADS "default"
# leaves IONLOCK_THREADS unset (the CPUs of the affinity mask)
ends_whole() {
    if [ "$1" = default ]; then
        (unset IONLOCK_THREADS; prlimit --as=$(($2 * 1024)) "$program" "${args[@]}" >run.out 2>run.err)
    else
        IONLOCK_THREADS=$1 prlimit --as=$(($2 * 1024)) "$program" "${args[@]}" >run.out 2>run.err
    fi && cmp -s run.out whole.out && ! [ -s run.err ]
}

limits=$(seq 2048 256 16384; seq 17408 1024 204800)
failed=0
started=0
whole_on_one=0
short_on_one=0
# sweep PAIR: every limit, on the pair cc.PAIR and no.PAIR
sweep() {
    args=(-cc "cc.$1" -no "no.$1")
    IONLOCK_THREADS=1 "$program" "${args[@]}" >whole.out 2>/dev/null || { echo "FAIL: the run on the $1 pair without a limit"; exit 1; }
    for kb in $limits; do
        # Below some limit the program is stopped before main: what --version can't pass is no run.
        prlimit --as=$((kb * 1024)) "$program" --version >run.out 2>/dev/null
        grep -q '^ionlock ' run.out || continue
        started=1
        if ! ends_whole 1 "$kb"; then
            short_on_one=1
            continue
        fi
        whole_on_one=1
        for threads in 4 15 64 default; do
            if ! ends_whole "$threads" "$kb"; then
                echo "FAIL: $1 pair, $kb KiB: whole on one thread, but not on $threads:"
                tail -n 3 run.out
                head -c 200 run.err
                failed=1
            fi
        done
    done
}
sweep dat
sweep xvg
if [ "$started" = 0 ]; then
    echo "the program starts under none of the limits in this build"
    exit 77
fi
[ "$short_on_one" = 1 ] || { echo "FAIL: every limit let the run on one thread end whole: none was tight"; failed=1; }
[ "$whole_on_one" = 1 ] || { echo "FAIL: no limit let the run on one thread end whole"; failed=1; }
[ "$failed" = 0 ] && echo "memory limits: every run whole on one thread is whole on 4, 15, 64 and the default"
exit "$failed"
