# Replaced, not written in place, and the group and its write access kept.
[ "$(stat -c %i shared.distr)" != "$(cat inode.before)" ] || { echo "shared.distr was written in place"; exit 1; }
[ "$(stat -c %g:%a shared.distr)" = 64123:664 ] ||
    { echo "shared.distr has group:mode $(stat -c %g:%a shared.distr), expected 64123:664"; exit 1; }
! ls -A | grep '^\.' || { echo "files left behind"; exit 1; }
