# The file is made beside the link, which still names it, and nothing is left anywhere else.
[ -L sub/new.distr ] && [ "$(readlink sub/new.distr)" = new-counts.distr ] ||
    { echo "sub/new.distr is no longer the link to new-counts.distr"; exit 1; }
[ -f sub/new-counts.distr ] || { echo "sub/new-counts.distr was not made"; ls -A . sub; exit 1; }
[ ! -e new-counts.distr ] || { echo "new-counts.distr was made in the working directory"; exit 1; }
! { ls -A; ls -A sub; } | grep '^\.' || { echo "files left behind"; exit 1; }
