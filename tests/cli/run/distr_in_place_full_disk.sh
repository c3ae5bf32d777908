# A tmpfs of its own under full/, where nobody but root may make a file, with a file anybody may
# write to and every other byte taken; as root the run is made by nobody, who can't make the
# temporary file. What the run left there is copied out for check/NAME.sh before the unmount.
program=$1
shift
source "$(dirname "$0")/../other_user.sh"
[ "$(id -u)" = 0 ] || skip_case "the case needs root, to mount a tmpfs and to run as nobody"
mkdir full
mount -t tmpfs -o size=64k ionlock-case full 2>/dev/null ||
    skip_case "no tmpfs can be mounted here (a system that allows it)"
head -c 8192 /dev/zero | tr '\0' 'k' >full/kept.distr
chmod 666 full/kept.distr
head -c 100000 /dev/zero >full/filler 2>/dev/null
chmod 555 full
chmod 755 .
run_as_other_user "$program" "" "$@"
status=$?
cp full/kept.distr kept.after
ls -A full >full.entries
umount full
exit $status
