# As root: the file is root's, its group one that no user has (any number will do), and the run
# is made by nobody with that group among its groups, in a directory nobody may write to. As
# another user the file is that user's own, and the case shows nothing.
program=$1
shift
source "$(dirname "$0")/../other_user.sh"
[ "$(id -u)" = 0 ] || skip_case "only root can give the file an owner other than the user who runs the case"
group=64123
chown "0:$group" shared.distr
chown nobody .
stat -c %i shared.distr >inode.before
run_as_other_user "$program" "$group" "$@"
