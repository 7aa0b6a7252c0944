#!/usr/bin/env bash
# tinyxml2 for the MinGW build of the bench host. Debian ships tinyxml2 for Linux only (libtinyxml2-dev:
# the header and a Linux library, no source), so the win32 preset compiles Debian's own source package of
# the same version with the cross compiler (scripts/debian-source.sh fetches it).
#
#   scripts/tinyxml2-src.sh [TARGET]     TARGET: build/deps/tinyxml2 by default; nothing to do when it is there
set -euo pipefail
cd "$(dirname "$0")/.." || exit 1
target=${1:-build/deps/tinyxml2}
[ -f "$target/tinyxml2.cpp" ] && [ -f "$target/tinyxml2.h" ] && exit 0
# shellcheck source=scripts/debian-source.sh
. scripts/debian-source.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/rqbdrv-tinyxml2.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$(rqb_debian_source libtinyxml2-dev tinyxml2 "$work")
[ -f "$tree/tinyxml2.cpp" ] || { echo "tinyxml2-src: no tinyxml2.cpp in Debian's source package" >&2; exit 1; }
mkdir -p "$target"
cp "$tree/tinyxml2.cpp" "$tree/tinyxml2.h" "$tree/LICENSE.txt" "$target/"
cp "$tree/.debian-version" "$target/VERSION"
echo "tinyxml2 $(cat "$target/VERSION") (Debian source package) in $target"
