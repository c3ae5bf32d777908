# As root the run is made by another user than the file's owner, for whom a rename fails.
program=$1
shift
source "$(dirname "$0")/../other_user.sh"
[ "$(id -u)" = 0 ] && chmod 755 .
run_as_other_user "$program" "" "$@"
