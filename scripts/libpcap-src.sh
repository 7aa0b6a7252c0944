#!/usr/bin/env bash
# libpcap for the MinGW build of the bench host, which reads captures with it as the Linux build does.
# Debian ships libpcap for Linux only (libpcap-dev), so the win32 preset compiles the file-reading part of
# Debian's source package of the same version with the cross compiler (cmake/mingw-deps.cmake; no capture
# driver is needed for that). scripts/debian-source.sh fetches it.
#
#   scripts/libpcap-src.sh [TARGET]      TARGET: build/deps/libpcap by default; nothing to do when it is there
set -euo pipefail
cd "$(dirname "$0")/.." || exit 1
target=${1:-build/deps/libpcap}
[ -f "$target/sf-pcapng.c" ] && [ -f "$target/pcap/pcap.h" ] && exit 0
# shellcheck source=scripts/debian-source.sh
. scripts/debian-source.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/rqbdrv-libpcap.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$(rqb_debian_source libpcap-dev libpcap "$work")
[ -f "$tree/sf-pcapng.c" ] || { echo "libpcap-src: no sf-pcapng.c in Debian's source package" >&2; exit 1; }
mkdir -p "$target"
# The whole tree, Debian's patches applied: its headers include one another freely.
cp -r "$tree/." "$target/"
rm -rf "$target/debian"
# Debian's version beside libpcap's own VERSION file: .debian-version (copied with the tree).
echo "libpcap $(cat "$target/.debian-version") (Debian source package) in $target"
