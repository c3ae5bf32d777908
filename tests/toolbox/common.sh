# Sourced by the toolbox tests: a scratch directory removed on exit, fail() that records a
# failure and goes on, and need() that skips the test (status 77) where a tool is missing.
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
failed=0

fail() {
    echo "FAIL: $*"
    failed=1
}

need() {
    for tool in "$@"; do
        if ! command -v "$tool" > /dev/null; then
            echo "$tool is not installed: skipped"
            exit 77
        fi
    done
}
