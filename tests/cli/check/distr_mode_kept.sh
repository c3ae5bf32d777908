mode=$(stat -c %a kept.distr)
[ "$mode" = 640 ] || { echo "kept.distr has mode $mode, expected 640"; exit 1; }
! ls -A | grep '^\.' || { echo "files left behind"; exit 1; }
