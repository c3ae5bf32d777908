#!/usr/bin/env bash
# Standard output that can't be written: the report is lost, so every run must end with status 1,
# and standard error stays silent, having nothing to say that standard output couldn't. Each
# command is also run with standard output to /dev/null, where it must end as it normally does.
#
# usage: stdout_full.sh PROGRAM
set -u
program=$1
here=$(cd "$(dirname "$0")" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -R "$here/cli/fixtures/." "$scratch/"
cd "$scratch" || exit 1

# A path that the system takes and that makes the report longer than stdio's buffer, so that
# the report fails in the middle of the run and not only at the final flush.
long_path="$(printf './%.0s' $(seq 2000))out.distr"

failed=0
# status with /dev/null, then the arguments
check() {
    local normal=$1
    shift
    local status
    local line="ionlock $*"
    [ ${#line} -le 200 ] || line="${line:0:200}... (${#line} characters)"
    "$program" "$@" >/dev/null 2>stderr </dev/null
    status=$?
    if [ "$status" != "$normal" ]; then
        echo "status $status, expected $normal, with standard output to /dev/null: $line"
        failed=1
    fi
    "$program" "$@" >/dev/full 2>stderr </dev/null
    status=$?
    if [ "$status" != 1 ]; then
        echo "status $status, expected 1, with standard output to /dev/full: $line"
        failed=1
    fi
    if [ -s stderr ]; then
        echo "standard error is not empty: $line"
        cat stderr
        failed=1
    fi
}

check 0 -cc four.cc -no four.no -s 2 -p 4
check 0 -cc four.cc -no four.no -s 2 -p 4 -d "$long_path"
check 0 -h
check 1 -cc four.cc
check 1
# ended from within the reader and the distribution writer
check 1 -cc nofile.dat -no four.no
check 1 -cc four.cc -no four.no -s 2 -d adir

# Where stdio's buffer fills inside the closing lines, their write fails and leaves the buffer
# empty, so the last flush succeeds and only the stream's error flag tells of the loss. The -cc
# path moves the report's length byte by byte across that point; the run writes no distribution
# file, whose writing flushes the report before the closing lines. stdio buffers a device in
# pieces of its block size, at most BUFSIZ (8192).
buffer=$(stat -L -c %o /dev/full)
[ "$buffer" -le 8192 ] || buffer=8192
short_path=four.cc
"$program" -cc "$short_path" -no four.no -s 2 -p 4 >report 2>/dev/null </dev/null ||
    { echo "the run that measures the report failed"; exit 1; }
rest=$(( $(wc -c <report) - ${#short_path} ))   # the report's length beside the path
closing=$(tail -n 2 report | wc -c)             # the blank line and "Exiting without errors"
for length in $(seq $((buffer - rest)) $((buffer + closing - rest))); do
    path=".$(printf '/%.0s' $(seq $((length - 1 - ${#short_path}))))$short_path"
    [ ${#path} = "$length" ] || { echo "path of ${#path} characters, meant $length"; exit 1; }
    check 0 -cc "$path" -no four.no -s 2 -p 4
done
exit $failed
