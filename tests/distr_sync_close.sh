#!/usr/bin/env bash
# What reaches the disk, and what a failed fsync or close does, seen through strace (-y names
# each descriptor's file, and inject makes one call fail).
#   sync:          the temporary file is synced before its rename, the directory after it
#   fsync_fails:   an fsync of the temporary file that fails (EIO) fails the write: status 1,
#                  the message with the reason, the old file as it was, nothing left behind;
#                  one of the directory, after the rename, fails the run in the same way
#   close_fails:   a close of the temporary file that fails, and one of a file written in
#                  place (/dev/null), fail the write in the same way
#   in_place:      a file written in place (its temporary file refused with EACCES) under a
#                  file-size limit below the new content: the room is asked for first, so the
#                  write fails with the old file as it was rather than truncated; the same where
#                  the file system can't reserve room; and without the limit, the counts
# Status 77 (skip) where strace is missing or can't trace here.
# usage: distr_sync_close.sh PROGRAM sync|fsync_fails|close_fails|in_place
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
in_place)
    # The temporary file's open refused with EACCES: the nth open, found by trying. On a file
    # system that reserves room, and on one made to refuse (EOPNOTSUPP), where the data past
    # the old end take it: under a limit the old file stays; without one, a longer old file gets
    # the counts, its tail cut, in the same inode.
    limited=("${args[@]}")
    limited[5]=1000
    for reserve in fallocate emulated; do
        injected=()
        [ "$reserve" = emulated ] && injected=(-e inject=fallocate:error=EOPNOTSUPP)
        for limit in 1 unlimited; do
            [ "$limit" = 1 ] && run_args=("${limited[@]}") || run_args=("${args[@]}")
            what="$reserve, file-size limit $limit"
            hit=0
            for nth in $(seq 12); do
                [ "$limit" = 1 ] && printf 'old\n' >out.distr || head -c 2000 /dev/zero | tr '\0' k >out.distr
                before=$(stat -c %i out.distr)
                (ulimit -f "$limit" && exec strace -o trace.log -e trace=openat,fallocate \
                    -e inject=openat:error=EACCES:when=$nth "${injected[@]}" "$program" "${run_args[@]}") >run.out 2>run.err
                status=$?
                grep -Eq '^openat\(AT_FDCWD, "(.*/)?\.ionlock\.[^/"]*", .*= -1 EACCES .*\(INJECTED\)' trace.log || continue
                hit=1
                [ "$reserve" = fallocate ] || grep -q '^fallocate(.*(INJECTED)' trace.log || fail "$what: no fallocate refused"
                if [ "$limit" = 1 ]; then
                    [ "$status" = 1 ] || fail "$what: status $status"
                    [ "$(tail -n 2 run.out)" = "File 'out.distr' can't be written: File too large"$'\n'"Exiting" ] ||
                        fail "$what: the report ends $(tail -n 2 run.out | tr '\n' '|')"
                    [ "$(cat out.distr)" = old ] || fail "$what: out.distr was changed: $(head -c 40 out.distr | tr '\n' ' ')"
                else
                    [ "$status" = 0 ] || fail "$what: status $status"
                    cmp -s out.distr reference.distr || fail "$what: out.distr is not the counts"
                    [ "$(stat -c %i out.distr)" = "$before" ] || fail "$what: replaced, not written in place"
                fi
                break
            done
            [ "$hit" = 1 ] || fail "$what: none of the first twelve opens was the temporary file's"
        done
    done
    ;;
esac
[ "$failed" = 0 ] && echo "distr_sync_close ($mode): as it should be"
exit "$failed"
