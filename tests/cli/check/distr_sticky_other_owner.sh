[ "$(ls -A sticky)" = other.distr ] || { echo "files left behind in sticky/"; exit 1; }
