#!/bin/sh
# The man page renders as a terminal shows it, with every groff warning enabled: any warning fails.
#   check_man.sh PAGE.1 [SECTION...]   (the sections a reader looks for; the English ones by default)
set -u
page=$1
shift
[ $# -gt 0 ] || set -- NAME SYNOPSIS DESCRIPTION COMMANDS FILES "EXIT STATUS" "SEE ALSO"
[ -f "$page" ] || { echo "no man page $page"; exit 1; }
# shellcheck source=tests/common/needs.sh
. "$(dirname "$0")/../common/needs.sh"
rqb_needs groff groff-base
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
# -k: the page is UTF-8 (the Russian one is Cyrillic), read through preconv as man reads it.
groff -k -man -Tutf8 -ww "$page" >"$out" 2>"$err"
rc=$?
if [ "$rc" -ne 0 ] || [ -s "$err" ]; then
    echo "groff -k -man -Tutf8 -ww $page: status $rc"
    cat "$err"
    exit 1
fi
# The page has the sections a reader looks for (bold is overstruck or an escape sequence on a terminal).
sed 's/\x1b\[[0-9;]*m//g; s/.\x08//g' "$out" >"$out.plain" && mv "$out.plain" "$out"
for section in "$@"; do
    grep -q "^$section\$" "$out" || { echo "$page: no section $section"; exit 1; }
done
echo "$page renders without warnings"
