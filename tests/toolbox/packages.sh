#!/bin/sh
# cpack makes a .deb and a .tar.gz of the built tree; each, unpacked into a scratch root (the
# .deb with dpkg -x), holds the program, which runs and prints its help and its version, the
# manual page and the changelog (gzip -9n), the license, the copyright file, the README, the
# guides and their picture beside it (docs/, where the links look) and the example scripts; the
# .deb carries its control fields, and lintian finds no error in it.
# Usage: packages.sh CPACK CPACK_CONFIG   (run after the build: cpack packs the built binary)
here=$(cd "$(dirname "$0")" && pwd)
source_dir="$here/../.."
cpack=$1
config=$2
. "$here/common.sh"

# dpkg-shlibdeps (dpkg-dev) fills in the Depends field of a dynamically linked program.
need dpkg dpkg-deb dpkg-shlibdeps tar lintian gzip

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
maintainer=$(dpkg-deb -f "$deb" Maintainer)
printf '%s\n' "$maintainer" | grep -q '^[^<>]* <[^<>@ ]*@[^<>@ ]*>$' ||
    fail "Maintainer field '$maintainer' isn't Name <address>"

# An E: line fails, and so does lintian failing to run; the I: lines that stay are explained in
# the developer's guide's package section.
lintian --fail-on error "$deb" > "$scratch/lintian" 2>&1
status=$?
if [ "$status" -ne 0 ] || grep -q '^E: ' "$scratch/lintian"; then
    fail "lintian ended with status $status: $(grep -v '^running with root privileges' "$scratch/lintian")"
fi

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
    version=$(dpkg-deb -f "$deb" Version)
    [ "$("$root/bin/ionlock" --version | tail -n 1)" = "ionlock $version" ] ||
        fail "$prefix/bin/ionlock --version doesn't end in 'ionlock $version'"
    doc="$root/share/doc/ionlock"
    # gzip -9n: maximum compression, and neither name nor time stamp in the header (bytes 4-7).
    for gz in "share/man/man1/ionlock.1.gz|$source_dir/man/ionlock.1" \
              "share/doc/ionlock/changelog.gz|$source_dir/packaging/changelog"; do
        file="$root/${gz%%|*}"
        gzip -dc "$file" 2> /dev/null | cmp -s - "${gz#*|}" || fail "$prefix: ${gz%%|*} missing or not ${gz#*|}"
        gzip -9n -c "${gz#*|}" | cmp -s - "$file" || fail "$prefix: ${gz%%|*} isn't what gzip -9n makes"
    done
    cmp -s "$doc/LICENSE" "$source_dir/LICENSE" ||
        fail "$prefix: share/doc/ionlock/LICENSE missing or not the license"
    # The copyright file's license paragraph is the license's permission notice, word for word.
    sed -n '/^License: Expat$/,$p' "$doc/copyright" | sed '1d; s/^ //; s/^\.$//' > "$scratch/notice"
    sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE" | cmp -s - "$scratch/notice" ||
        fail "$prefix: share/doc/ionlock/copyright missing or its license isn't LICENSE's"
    head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "$prefix: share/doc/ionlock/copyright isn't in the machine-readable format"
    for script in xvg2series plot_distribution.gp convergence.gp; do
        cmp -s "$doc/examples/$script" "$source_dir/examples/$script" ||
            fail "$prefix: share/doc/ionlock/examples/$script missing or not examples/$script"
    done
    [ -x "$doc/examples/xvg2series" ] || fail "$prefix: share/doc/ionlock/examples/xvg2series isn't executable"
    if [ -f "$source_dir/README.md" ]; then
        cmp -s "$root/share/doc/ionlock/README.md" "$source_dir/README.md" ||
            fail "$prefix: share/doc/ionlock/README.md missing or not the README"
        # Every file of docs/ that the README links to, at the same place beside it, and every
        # file those link to within docs/ (the other guide, the picture).
        for linked in $(grep -o '](docs/[^)#]*' "$source_dir/README.md" | sed 's/^](//' | sort -u); do
            cmp -s "$doc/$linked" "$source_dir/$linked" ||
                fail "$prefix: share/doc/ionlock/$linked missing or not $linked"
            [ "${linked%.md}" != "$linked" ] || continue
            for near in $(grep -o '](\([^)#:/.][^)#:/]*\)' "$source_dir/$linked" | sed 's/^](//' | sort -u); do
                cmp -s "$doc/docs/$near" "$source_dir/docs/$near" ||
                    fail "$prefix: share/doc/ionlock/docs/$near, linked from $linked, missing or not docs/$near"
            done
        done
    fi
done

[ "$failed" -eq 0 ] && echo "packages: $(basename "$deb") and $(basename "$tgz") install and run"
exit "$failed"
