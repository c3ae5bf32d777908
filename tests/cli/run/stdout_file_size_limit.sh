# No file may grow at all, and standard output is a file.
program=$1
shift
ulimit -f 0
exec -a ionlock "$program" "$@"
