# The file itself was written; the directory opens again so that the scratch copy can go.
inode=$(stat -c %i locked/open.distr)
chmod 755 locked
[ "$inode" = "$(cat inode.before)" ] || { echo "locked/open.distr was replaced"; exit 1; }
[ "$(ls -A locked)" = open.distr ] || { echo "locked/ holds more than open.distr"; exit 1; }
