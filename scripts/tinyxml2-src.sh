#!/usr/bin/env bash
# tinyxml2 for the MinGW build of the bench host. Debian ships tinyxml2 for Linux only (libtinyxml2-dev:
# the header and a Linux library, no source), so the win32 preset compiles Debian's own source package of
# the same version with the cross compiler. apt-get fetches it (checked against Debian's archive keys)
# with an apt state of its own under the target folder: the machine's apt sources stay as they are.
#
#   scripts/tinyxml2-src.sh [TARGET]     TARGET: build/deps/tinyxml2 by default; nothing to do when it is there
set -euo pipefail
cd "$(dirname "$0")/.." || exit 1
target=${1:-build/deps/tinyxml2}
[ -f "$target/tinyxml2.cpp" ] && [ -f "$target/tinyxml2.h" ] && exit 0
# shellcheck source=scripts/deps.sh
. scripts/deps.sh
rqb_install dpkg-dev libtinyxml2-dev || exit 1
version=$(dpkg-query -W -f='${Version}' libtinyxml2-dev)
work=$(mktemp -d "${TMPDIR:-/tmp}/rqbdrv-tinyxml2.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
# The machine's own Debian sources, turned into source entries: no archive is named here.
mkdir -p "$work/sources.list.d"
: >"$work/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$work/sources.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$work/sources.list.d/$(basename "$f")"
done
apt_private=(-q -o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work/sources.list.d"
    -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache")
apt-get "${apt_private[@]}" update >"$work/update.log" 2>&1 || { cat "$work/update.log" >&2; exit 1; }
(cd "$work/src" && apt-get "${apt_private[@]}" source "tinyxml2=$version") >"$work/source.log" 2>&1 ||
    { cat "$work/source.log" >&2; exit 1; }
tree=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'tinyxml2-*' | head -n 1)
[ -f "$tree/tinyxml2.cpp" ] || { echo "tinyxml2-src: no tinyxml2.cpp in Debian's source package" >&2; exit 1; }
mkdir -p "$target"
cp "$tree/tinyxml2.cpp" "$tree/tinyxml2.h" "$tree/LICENSE.txt" "$target/"
echo "$version" > "$target/VERSION"
echo "tinyxml2 $version (Debian source package) in $target"
