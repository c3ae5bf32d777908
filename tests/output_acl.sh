#!/usr/bin/env bash
# The distribution file and the summary file keep their access ACL when they are replaced: the
# named user and group keep their entries, and the owning group keeps its own rights rather than
# getting the mask's. A file without an ACL gets none. Status 77 (skip), with the reason, where
# setfacl is missing or no file system at hand takes an ACL.
# usage: output_acl.sh PROGRAM FIXTURES_DIR
set -u
program=$1
fixtures=$2
command -v setfacl >/dev/null 2>&1 && command -v getfacl >/dev/null 2>&1 ||
    { echo "setfacl and getfacl are not installed (Debian: acl)"; exit 77; }

# The temporary directory first, then the build tree and /dev/shm, whose file systems may differ.
scratch=""
tried=()
for base in "${TMPDIR:-/tmp}" "$PWD" /dev/shm; do
    dir=$(mktemp -d "$base/ionlock-acl.XXXXXX" 2>/dev/null) || continue
    tried+=("$base")
    if touch "$dir/probe" && setfacl -m u:12345:r "$dir/probe" 2>/dev/null; then
        scratch=$dir
        rm "$dir/probe"
        break
    fi
    rm -rf "$dir"
done
[ -n "$scratch" ] || { echo "no file system here takes an ACL (tried ${tried[*]})"; exit 77; }
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
cp "$fixtures/four.cc" "$fixtures/four.no" .

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}
# Numeric ids that need no user or group of that number on the machine.
printf 'old counts\n' >acl.distr
chmod 640 acl.distr
setfacl -m u:12345:rw,g:12346:rw acl.distr
printf 'old summary\n' >acl.json
chmod 600 acl.json
setfacl -m u:12345:r,g:12346:r acl.json
printf 'old\n' >plain.distr
acl_before=$(getfacl -n --omit-header acl.distr)
json_acl_before=$(getfacl -n --omit-header acl.json)
inode_before=$(stat -c %i acl.distr)

"$program" -cc four.cc -no four.no -s 2 -p 4 -d acl.distr -o acl.json >run.out || fail "status $?"
[ "$(stat -c %i acl.distr)" != "$inode_before" ] || fail "acl.distr was written in place, not replaced"
[ "$(cat acl.distr)" = $'0\n1' ] || fail "acl.distr does not hold the counts"
[ "$(getfacl -n --omit-header acl.distr)" = "$acl_before" ] ||
    fail "acl.distr's ACL changed:"$'\n'"$acl_before"$'\n'"became"$'\n'"$(getfacl -n --omit-header acl.distr)"
# The owning group's entry is r-- and the mask rw-: the group bits show the mask, as before.
[ "$(stat -c %a acl.distr)" = 660 ] || fail "acl.distr's bits are $(stat -c %a acl.distr)"
[ "$(getfacl -n --omit-header acl.json)" = "$json_acl_before" ] ||
    fail "acl.json's ACL changed:"$'\n'"$json_acl_before"$'\n'"became"$'\n'"$(getfacl -n --omit-header acl.json)"

"$program" -cc four.cc -no four.no -s 2 -p 4 -d plain.distr >/dev/null || fail "plain.distr: status $?"
[ -z "$(getfacl -n --skip-base plain.distr 2>/dev/null)" ] || fail "plain.distr got an ACL"
[ -z "$(ls -A | grep '^\.')" ] || fail "files left behind"
[ "$failed" = 0 ] && echo "output_acl: the ACLs kept, in $(stat -f -c %T .)"
exit "$failed"
