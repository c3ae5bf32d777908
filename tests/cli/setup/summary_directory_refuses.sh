# a directory where nobody but root may make a file
mkdir locked
chmod 555 locked
