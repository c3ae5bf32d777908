# A FIFO as the distribution file, and a reader that comes late, as a reader may: the program
# must wait for it rather than write to nobody. check/distr_fifo.sh waits for the reader to end.
mkfifo fifo.distr
(
    sleep 0.5
    cat fifo.distr > fifo.read &
    echo $! > reader.pid
    wait
    touch reader.done
) </dev/null >/dev/null 2>&1 &
