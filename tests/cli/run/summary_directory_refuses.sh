# Root may make a file in any directory, so as root the run is made by nobody.
program=$1
shift
source "$(dirname "$0")/../other_user.sh"
[ "$(id -u)" = 0 ] && chmod 755 .
run_as_other_user "$program" "" "$@"
