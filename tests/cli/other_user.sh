# Sourced by the run scripts of the cases that need a user other than the file's owner: as root,
# the suite's usual user in CI, the program is run by nobody. That user must reach the program
# and the scratch directory, and a build under a private directory (root's home, a mktemp -d) is
# out of its reach: the program is then copied to a directory of its own under /tmp, which
# anybody may search. Where even that is out of reach the case is skipped with the reason.
#
# run_as_other_user PROGRAM GROUPS ARGS...: PROGRAM, started as "ionlock", with ARGS, as nobody
# with the supplementary groups GROUPS (comma-separated numbers, or "" for none); as another
# user than root, the program is run by that user. Returns the program's status, or ends the
# script with status 77 and the reason in case.skip.

skip_case() {
    echo "$1" >case.skip
    exit 77
}

run_as_other_user() {
    local program=$1 groups=$2
    shift 2
    if [ "$(id -u)" != 0 ]; then
        (exec -a ionlock "$program" "$@")
        return
    fi
    command -v setpriv >/dev/null 2>&1 || skip_case "setpriv is missing: no other user to run the case as"
    local uid gid
    uid=$(id -u nobody 2>/dev/null) || skip_case "there is no user nobody to run the case as"
    gid=$(id -g nobody)
    local as_nobody=(setpriv --reuid="$uid" --regid="$gid")
    if [ -n "$groups" ]; then
        as_nobody+=(--groups="$groups")
    else
        as_nobody+=(--clear-groups)
    fi
    "${as_nobody[@]}" -- test -x . ||
        skip_case "nobody can't reach the scratch directory $(pwd)"
    local copy=""
    if ! "${as_nobody[@]}" -- test -x "$program"; then
        copy=$(mktemp -d /tmp/ionlock-program.XXXXXX) || skip_case "no directory for a copy of the program"
        chmod 755 "$copy"
        cp "$program" "$copy/ionlock"
        program=$copy/ionlock
        if ! "${as_nobody[@]}" -- test -x "$program"; then
            rm -rf "$copy"
            skip_case "nobody can't run the program, not even a copy in $copy"
        fi
    fi
    "${as_nobody[@]}" -- bash -c 'exec -a ionlock "$0" "$@"' "$program" "$@"
    local status=$?
    [ -n "$copy" ] && rm -rf "$copy"
    return $status
}
