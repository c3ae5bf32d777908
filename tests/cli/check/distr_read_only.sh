[ "$(cat ro.distr)" = keep ] || { echo "ro.distr was changed"; exit 1; }
! ls -A | grep '^\.' || { echo "files left behind"; exit 1; }
