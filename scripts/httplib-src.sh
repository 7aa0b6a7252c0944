#!/usr/bin/env bash
# cpp-httplib for the MinGW build of the bench host's web console. Debian's libcpp-httplib-dev is the
# split build (its header declares, a Linux library defines), so the win32 preset takes the single header
# of Debian's source package of the same version (scripts/debian-source.sh fetches it).
#
#   scripts/httplib-src.sh [TARGET]      TARGET: build/deps/cpp-httplib by default; nothing to do when it is there
set -euo pipefail
cd "$(dirname "$0")/.." || exit 1
target=${1:-build/deps/cpp-httplib}
[ -f "$target/httplib.h" ] && exit 0
# shellcheck source=scripts/debian-source.sh
. scripts/debian-source.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/rqbdrv-httplib.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$(rqb_debian_source libcpp-httplib-dev cpp-httplib "$work")
[ -f "$tree/httplib.h" ] || { echo "httplib-src: no httplib.h in Debian's source package" >&2; exit 1; }
mkdir -p "$target"
cp "$tree/httplib.h" "$tree/LICENSE" "$target/"
cp "$tree/.debian-version" "$target/VERSION"
echo "cpp-httplib $(cat "$target/VERSION") (Debian source package) in $target"
