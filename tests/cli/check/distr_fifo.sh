# The late reader of the FIFO got every count and an end of file; one still waiting after ten
# seconds is ended here, so that nothing outlives the case.
for _ in $(seq 100); do
    [ -e reader.done ] && break
    sleep 0.1
done
if [ ! -e reader.done ]; then
    echo "the reader of fifo.distr got no end of file"
    [ -s reader.pid ] && kill "$(cat reader.pid)"
    exit 1
fi
[ -p fifo.distr ] || { echo "fifo.distr is no longer a FIFO"; exit 1; }
diff -u "$1/expected/distr_fifo.read" fifo.read
