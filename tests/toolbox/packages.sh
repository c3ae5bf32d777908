#!/bin/sh
# cpack makes a .deb and a .tar.gz of the built tree; each, unpacked into a scratch root (the
# .deb with dpkg -x), holds the program, which runs and prints its help, the manual page, the
# license and the README, and the .deb carries its control fields.
# Usage: packages.sh CPACK CPACK_CONFIG   (run after the build: cpack packs the built binary)
here=$(cd "$(dirname "$0")" && pwd)
source_dir="$here/../.."
cpack=$1
config=$2
. "$here/common.sh"

# dpkg-shlibdeps (dpkg-dev) fills in the Depends field of a dynamically linked program.
need dpkg dpkg-deb dpkg-shlibdeps tar

if ! "$cpack" --config "$config" -G "DEB;TGZ" -B "$scratch/out" > "$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
set -- "$scratch"/out/*.deb
if [ "$#" -ne 1 ] || [ ! -f "$1" ]; then
    echo "FAIL: not exactly one .deb: $*"
    exit 1
fi
deb=$1
set -- "$scratch"/out/*.tar.gz
if [ "$#" -ne 1 ] || [ ! -f "$1" ]; then
    echo "FAIL: not exactly one .tar.gz: $*"
    exit 1
fi
tgz=$1

[ "$(dpkg-deb -f "$deb" Package)" = ionlock ] || fail "Package field: '$(dpkg-deb -f "$deb" Package)'"
for field in Version Architecture Maintainer Description Section; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "empty or missing control field $field"
done

mkdir "$scratch/deb" "$scratch/tgz"
dpkg -x "$deb" "$scratch/deb" || fail "dpkg -x $deb"
# A program linked against shared libraries must name them in Depends; a static one needs none.
if readelf -d "$scratch/deb/usr/bin/ionlock" 2>/dev/null | grep -q '(NEEDED)'; then
    [ -n "$(dpkg-deb -f "$deb" Depends)" ] || fail "empty or missing control field Depends"
fi
tar -xzf "$tgz" -C "$scratch/tgz" || fail "tar -xzf $tgz"
tgz_prefix=$(basename "$tgz" .tar.gz)

# Each unpacked package: its prefix inside the scratch root.
for prefix in "deb/usr" "tgz/$tgz_prefix"; do
    root="$scratch/$prefix"
    if "$root/bin/ionlock" -h > "$scratch/help" 2>&1; then
        grep -q '^Usage: ionlock -cc FILENAME -no FILENAME ' "$scratch/help" ||
            fail "$prefix/bin/ionlock -h: no usage line"
    else
        fail "$prefix/bin/ionlock -h ended with status $?"
    fi
    cmp -s "$root/share/man/man1/ionlock.1" "$source_dir/man/ionlock.1" ||
        fail "$prefix: share/man/man1/ionlock.1 missing or not the manual page"
    cmp -s "$root/share/doc/ionlock/LICENSE" "$source_dir/LICENSE" ||
        fail "$prefix: share/doc/ionlock/LICENSE missing or not the license"
    if [ -f "$source_dir/README.md" ]; then
        cmp -s "$root/share/doc/ionlock/README.md" "$source_dir/README.md" ||
            fail "$prefix: share/doc/ionlock/README.md missing or not the README"
    fi
done

[ "$failed" -eq 0 ] && echo "packages: $(basename "$deb") and $(basename "$tgz") install and run"
exit "$failed"
