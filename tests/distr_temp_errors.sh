#!/usr/bin/env bash
# The temporary file of the distribution file can't be made: strace makes its open fail with one
# error at a time. Where the directory refuses a new file (EACCES, EPERM, EROFS) the file is
# written in place: status 0, the same inode, the counts of a run without strace. For anything
# else (no space, no quota, no file descriptor, an I/O error) the run ends with the message,
# which gives the system's reason, and status 1, and the old file is left as it was. Status 77
# (skip) where strace is missing or can't trace here.
# usage: distr_temp_errors.sh PROGRAM
set -u
program=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/strace_scratch.sh"

# glibc's strerror, which the message ends with.
declare -A reason=([ENOSPC]="No space left on device" [EDQUOT]="Disk quota exceeded"
    [ENFILE]="Too many open files in system" [EMFILE]="Too many open files" [EIO]="Input/output error")
failed=0
for error in EACCES EPERM EROFS ENOSPC EDQUOT ENFILE EMFILE EIO; do
    hit=0
    # The open that the injection reaches must be the temporary file's: the series files, and
    # in a sanitizer build files of its own, are opened before it.
    for nth in $(seq 12); do
        printf 'old\n' >out.distr
        before=$(stat -c %i out.distr)
        strace -o trace.log -e trace=openat -e inject=openat:error=$error:when=$nth \
            "$program" "${args[@]}" >run.out 2>run.err
        status=$?
        grep -Eq '^openat\(AT_FDCWD, "(.*/)?\.ionlock\.[^/"]*", .*= -1 '"$error"' .*\(INJECTED\)' trace.log || continue
        hit=1
        case $error in
        EACCES | EPERM | EROFS)
            [ "$status" = 0 ] || { echo "FAIL: $error: status $status"; failed=1; }
            cmp -s out.distr reference.distr || { echo "FAIL: $error: not the counts"; failed=1; }
            [ "$(stat -c %i out.distr)" = "$before" ] || { echo "FAIL: $error: replaced, not written in place"; failed=1; }
            ;;
        *)
            [ "$status" = 1 ] || { echo "FAIL: $error: status $status"; failed=1; }
            [ "$(tail -n 2 run.out)" = "File 'out.distr' can't be written: ${reason[$error]}"$'\n'"Exiting" ] ||
                { echo "FAIL: $error: the report ends"; tail -n 2 run.out; failed=1; }
            [ "$(cat out.distr)" = old ] || { echo "FAIL: $error: out.distr was changed"; failed=1; }
            ;;
        esac
        [ -s run.err ] && { echo "FAIL: $error: standard error: $(head -c 200 run.err)"; failed=1; }
        [ -z "$(ls -A | grep '^\.')" ] || { echo "FAIL: $error: files left behind"; failed=1; }
        break
    done
    [ "$hit" = 1 ] || { echo "FAIL: $error: none of the first twelve opens was the temporary file's"; failed=1; }
done
[ "$failed" = 0 ] && echo "distr_temp_errors: written in place where the directory refuses, else the old file kept"
exit "$failed"
