# Files may grow to 1024 bytes, a third of the counts; the report reaches its file through cat,
# which has no limit.
program=$1
shift
{ ulimit -f 1; exec -a ionlock "$program" "$@"; } | cat
exit "${PIPESTATUS[0]}"
