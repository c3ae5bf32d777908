# a link to a name that nothing has yet
ln -s out.json link.json
