# Nothing is left: neither the file nor its temporary file.
[ ! -e out.distr ] || { echo "out.distr was left"; exit 1; }
! ls -A | grep '^\.' || { echo "files left behind"; exit 1; }
