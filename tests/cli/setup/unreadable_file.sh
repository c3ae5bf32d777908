# A series file that nobody but root may read.
cp four.no secret.no
chmod 000 secret.no
