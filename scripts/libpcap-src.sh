#!/usr/bin/env bash
# libpcap for the MinGW build of the bench host, which reads captures with it as the Linux build does.
# Debian ships libpcap for Linux only (libpcap-dev), so the win32 preset compiles the file-reading part of
# Debian's source package of the same version with the cross compiler (cmake/mingw-deps.cmake; no capture
# driver is needed for that). scripts/debian-source.sh fetches it: the whole tree, whose headers include
# one another freely.
#
#   scripts/libpcap-src.sh [TARGET]      TARGET: build/deps/libpcap by default; nothing to do when it is there
set -euo pipefail
cd "$(dirname "$0")/.." || exit 1
# shellcheck source=scripts/debian-source.sh
. scripts/debian-source.sh
rqb_debian_source libpcap-dev libpcap "${1:-build/deps/libpcap}" sf-pcapng.c
