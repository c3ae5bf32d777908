[ "$(cat kept.after)" = old ] || { echo "full/kept.distr was changed: $(head -c 40 kept.after)"; exit 1; }
! grep '^\.' full.entries || { echo "files left behind"; exit 1; }
