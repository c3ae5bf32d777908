# No file may grow at all; the report reaches its file through cat, which has no limit.
program=$1
shift
{ ulimit -f 0; exec -a ionlock "$program" "$@"; } | cat
exit "${PIPESTATUS[0]}"
