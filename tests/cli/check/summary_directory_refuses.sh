chmod 755 locked
[ -z "$(ls -A locked)" ] || { echo "locked/ holds $(ls -A locked)"; exit 1; }
