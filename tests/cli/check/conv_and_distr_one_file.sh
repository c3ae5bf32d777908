# A refused run writes nothing: every fixture as it was, and no new name beside them but the
# run's own standard output and error, and what setup/NAME.sh made.
(cd "$1/fixtures" && find . -type f) | while read -r f; do
    cmp -s -- "$f" "$1/fixtures/$f" || { echo "$f was changed"; exit 1; }
done || exit 1
new=$(ls -A | grep -vx -F -f <(ls -A "$1/fixtures"; printf '%s\n' examples stdout stderr old.cc hard.cc link.no link.json))
[ -z "$new" ] || { echo "written: $new"; exit 1; }
