# As root the run is made by another user than the file's owner, for whom a rename fails.
program=$1
shift
if [ "$(id -u)" = 0 ]; then
    chmod 755 .
    exec runuser -u nobody -- bash -c 'exec -a ionlock "$0" "$@"' "$program" "$@"
fi
exec -a ionlock "$program" "$@"
