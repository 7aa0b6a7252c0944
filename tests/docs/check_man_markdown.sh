#!/bin/sh
# PAGE.md (docs/tmhost.md, docs/ru/tmhost.md) is what tools/docs/man_to_markdown.py makes of PAGE.1 today.
#   check_man_markdown.sh CONVERTER PAGE.1 PAGE.md
set -u
converter=$1 page=$2 markdown=$3
made=$(mktemp)
trap 'rm -f "$made"' EXIT
python3 "$converter" "$page" "$made" || exit 1
if ! diff -u "$markdown" "$made"; then
    echo "$markdown is not what $page makes: run python3 tools/docs/man_to_markdown.py $page $markdown"
    exit 1
fi
echo "$markdown follows $page"
