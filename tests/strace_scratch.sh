# Sourced by the tests that inject faults with strace: skips (status 77) where strace is
# missing or can't trace here, and leaves the caller in a scratch directory with four.cc,
# four.no, the command line `args` and the distribution file of a run without strace,
# reference.distr. Needs `program` and `here` set.
command -v strace >/dev/null 2>&1 || { echo "strace is not installed"; exit 77; }
strace -o /dev/null true 2>/dev/null || { echo "strace can't trace a process here"; exit 77; }
# LeakSanitizer, in a sanitizer build, can't run under ptrace and would fail the run at its end.
export ASAN_OPTIONS=detect_leaks=0

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$here/cli/fixtures/four.cc" "$here/cli/fixtures/four.no" "$scratch/"
cd "$scratch" || exit 1
args=(-cc four.cc -no four.no -s 300 -p 4 -d out.distr)
"$program" "${args[@]}" >/dev/null && mv out.distr reference.distr || { echo "FAIL: the run without strace"; exit 1; }
