# Toolbox part of .ci/run (bash; to be merged into it). Run from the repository root.
# Installs, only where missing, what the toolbox tests need, so that none of them is skipped in
# CI: gnuplot (plot_distribution.gp), groff and man-db (the manual page), dpkg-dev
# (dpkg-shlibdeps, for the Depends field of the .deb).

need=()
command -v gnuplot > /dev/null || need+=(gnuplot-nox)
command -v groff > /dev/null || need+=(groff-base)
command -v man > /dev/null || need+=(man-db)
command -v dpkg-shlibdeps > /dev/null || need+=(dpkg-dev)
if [ "${#need[@]}" -gt 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi

# The toolbox tests (xvg2series, the gnuplot script, the manual page, the packages with dpkg -x)
# run with the rest of ctest; this runs them on their own and fails if any of them is skipped.
cmake -S . -B build-toolbox
cmake --build build-toolbox
(cd build-toolbox && ctest --output-on-failure -R '^toolbox\.') > ctest-toolbox.log 2>&1
status=$?
cat ctest-toolbox.log
[ "$status" -eq 0 ] || exit 1
if grep -q 'Skipped' ctest-toolbox.log; then
    echo "toolbox tests were skipped although their tools were installed" >&2
    exit 1
fi
rm -f ctest-toolbox.log

# The packages themselves, as a user makes them, and the .deb unpacked into a scratch root.
(cd build-toolbox && cpack -G DEB && cpack -G TGZ) || exit 1
scratch=$(mktemp -d)
dpkg -x build-toolbox/ionlock_*.deb "$scratch" || exit 1
"$scratch/usr/bin/ionlock" -h || exit 1
man -l "$scratch/usr/share/man/man1/ionlock.1" > /dev/null || exit 1
rm -rf "$scratch"
