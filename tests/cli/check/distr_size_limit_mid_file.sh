# The temporary file that took the first 1024 bytes is gone.
! ls -A | grep '^\.' || { echo "files left behind"; exit 1; }
