# Root may read any file, so as root the run is made by another user.
program=$1
shift
source "$(dirname "$0")/../other_user.sh"
[ "$(id -u)" = 0 ] && chown nobody .
run_as_other_user "$program" "" "$@"
