# A tmpfs of its own under full/, with the old file on it and then every inode and every byte
# taken; what the run left there is copied out for check/NAME.sh before it is unmounted.
program=$1
shift
source "$(dirname "$0")/../other_user.sh"
mkdir full
mount -t tmpfs -o size=64k,nr_inodes=8 ionlock-case full 2>/dev/null ||
    skip_case "no tmpfs can be mounted here (mount needs root, and a system that allows it)"
printf 'old\n' > full/kept.distr
{
    n=0
    while : >"full/filler$n"; do
        n=$((n + 1))
    done
    head -c 100000 /dev/zero >full/filler0
} 2>/dev/null
(exec -a ionlock "$program" "$@")
status=$?
cp full/kept.distr kept.after
ls -A full >full.entries
umount full
exit $status
