# Root may write to any file, so as root the run is made by another user, who owns the
# directory but not the file.
program=$1
shift
if [ "$(id -u)" = 0 ]; then
    chown nobody .
    exec runuser -u nobody -- bash -c 'exec -a ionlock "$0" "$@"' "$program" "$@"
fi
exec -a ionlock "$program" "$@"
