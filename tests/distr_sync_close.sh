#!/usr/bin/env bash
# What reaches the disk, and what a failed fsync or close does, seen through strace (-y names
# each descriptor's file, and inject makes one call fail).
#   sync:          the temporary file is synced before its rename, the directory after it
#   fsync_fails:   an fsync of the temporary file that fails (EIO) fails the write: status 1,
#                  the message with the reason, the old file as it was, nothing left behind;
#                  one of the directory, after the rename, fails the run in the same way
#   close_fails:   a close of the temporary file that fails, and one of a file written in
#                  place (/dev/null), fail the write in the same way
#   in_place_limit: a file written in place (its temporary file refused with EACCES) under a
#                  file-size limit below the new content: the room is asked for first, so the
#                  write fails with the old file as it was rather than truncated
# Status 77 (skip) where strace is missing or can't trace here.
# usage: distr_sync_close.sh PROGRAM sync|fsync_fails|close_fails|in_place_limit
set -u
program=$1
mode=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/strace_scratch.sh"

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}
# refused NAME FILE OLD: the run of run.out ended with status 1 ($status) and the message about
# FILE, FILE holds OLD (where OLD is given) and no temporary file is left.
refused() {
    [ "$status" = 1 ] || fail "$1: status $status"
    [ "$(tail -n 2 run.out)" = "File '$2' can't be written: Input/output error"$'\n'"Exiting" ] ||
        fail "$1: the report ends $(tail -n 2 run.out | tr '\n' '|')"
    [ -z "${3-}" ] || [ "$(cat "$2")" = "$3" ] || fail "$1: $2 was changed"
    [ -z "$(ls -A | grep '^\.')" ] || fail "$1: files left behind"
}
# A line of the trace: the call to the temporary file, to the directory, to /dev/null.
temp_call='\([0-9]+</[^>]*/\.ionlock\.[^/>]*>'
dir_call="\([0-9]+<$(pwd -P)>"
null_call='\([0-9]+</dev/null(<char [0-9:]+>)?>'

case $mode in
sync)
    printf 'old\n' >out.distr
    strace -o trace.log -y -e trace=fsync,fdatasync,rename,renameat,renameat2 "$program" "${args[@]}" >/dev/null ||
        fail "status $?"
    cmp -s out.distr reference.distr || fail "out.distr is not the counts"
    # The three calls, in this order, and no other sync of these files.
    got=$(grep -E "^(fsync|fdatasync)$temp_call|^rename|^(fsync|fdatasync)$dir_call" trace.log |
        sed -E 's/^(fsync|fdatasync)\(.*\.ionlock.*/file/; s/^rename.*/rename/; s/^(fsync|fdatasync)\(.*/directory/' | tr '\n' ' ')
    [ "$got" = "file rename directory " ] || fail "synced and renamed as '$got'"
    ;;
fsync_fails)
    printf 'old\n' >out.distr
    strace -o trace.log -y -e trace=fsync -e inject=fsync:error=EIO:when=1 "$program" "${args[@]}" >run.out
    status=$?
    grep -Eq "^fsync$temp_call.*\(INJECTED\)" trace.log || fail "the first fsync was not the temporary file's"
    refused "the file's fsync" out.distr old
    strace -o trace.log -y -e trace=fsync -e inject=fsync:error=EIO:when=2 "$program" "${args[@]}" >run.out
    status=$?
    grep -Eq "^fsync$dir_call.*\(INJECTED\)" trace.log || fail "the second fsync was not the directory's"
    # The rename was made: the counts are in place, but the run can't say they will stay.
    refused "the directory's fsync" out.distr
    ;;
close_fails)
    # The close that the injection reaches must be the file's: the series files, and in a
    # sanitizer build files of its own, are closed before it.
    for target in temporary /dev/null; do
        [ "$target" = /dev/null ] && run_args=("${args[@]:0:${#args[@]}-1}" /dev/null) || run_args=("${args[@]}")
        [ "$target" = /dev/null ] && call=$null_call || call=$temp_call
        hit=0
        for nth in $(seq 40); do
            printf 'old\n' >out.distr
            strace -o trace.log -y -e trace=close -e inject=close:error=EIO:when=$nth \
                "$program" "${run_args[@]}" >run.out 2>run.err </dev/zero
            status=$?
            grep -Eq "^close$call.*\(INJECTED\)" trace.log || continue
            hit=1
            if [ "$target" = /dev/null ]; then
                refused "the close of /dev/null" /dev/null
            else
                refused "the close of the temporary file" out.distr old
            fi
            break
        done
        [ "$hit" = 1 ] || fail "$target: none of the first forty closes was the file's"
    done
    ;;
in_place_limit)
    # 1000 counts, about 2000 bytes, over a file of 4, under a limit of 1024 bytes.
    run_args=("${args[@]}")
    run_args[5]=1000
    printf 'old\n' >out.distr
    hit=0
    for nth in $(seq 12); do
        (ulimit -f 1 && exec strace -o trace.log -e trace=openat -e inject=openat:error=EACCES:when=$nth \
            "$program" "${run_args[@]}") >run.out 2>run.err
        status=$?
        grep -Eq '^openat\(AT_FDCWD, "(.*/)?\.ionlock\.[^/"]*", .*= -1 EACCES .*\(INJECTED\)' trace.log || continue
        hit=1
        [ "$status" = 1 ] || fail "status $status"
        [ "$(tail -n 2 run.out)" = "File 'out.distr' can't be written: File too large"$'\n'"Exiting" ] ||
            fail "the report ends $(tail -n 2 run.out | tr '\n' '|')"
        [ "$(cat out.distr)" = old ] || fail "out.distr was changed: $(head -c 40 out.distr | tr '\n' ' ')"
        break
    done
    [ "$hit" = 1 ] || fail "none of the first twelve opens was the temporary file's"
    ;;
esac
[ "$failed" = 0 ] && echo "distr_sync_close ($mode): as it should be"
exit "$failed"
