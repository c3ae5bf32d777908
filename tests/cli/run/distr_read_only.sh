# Root may write to any file, so as root the run is made by another user, who owns the
# directory but not the file.
program=$1
shift
source "$(dirname "$0")/../other_user.sh"
[ "$(id -u)" = 0 ] && chown nobody .
run_as_other_user "$program" "" "$@"
