# The link is still the link, and neither directory holds anything else.
[ -L sub/link.distr ] && [ "$(readlink sub/link.distr)" = ../real/counts.distr ] ||
    { echo "sub/link.distr is no longer the link to ../real/counts.distr"; exit 1; }
[ "$(ls -A real)" = counts.distr ] || { echo "real/ holds more than counts.distr:"; ls -A real; exit 1; }
[ "$(ls -A sub)" = link.distr ] || { echo "sub/ holds more than link.distr:"; ls -A sub; exit 1; }
