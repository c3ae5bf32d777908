[ "$(tr -d k <kept.after | wc -c)" = 0 ] && [ "$(wc -c <kept.after)" = 8192 ] ||
    { echo "full/kept.distr was changed: $(head -c 40 kept.after | tr '\n' ' ')"; exit 1; }
[ "$(cat full.entries | tr '\n' ' ')" = "filler kept.distr " ] || { echo "full/ holds $(cat full.entries)"; exit 1; }
