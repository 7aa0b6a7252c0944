#!/usr/bin/env bash
# tinyxml2 for the MinGW build of the bench host. Debian ships tinyxml2 for Linux only (libtinyxml2-dev:
# the header and a Linux library, no source), so the win32 preset compiles Debian's own source package of
# the same version with the cross compiler (scripts/debian-source.sh fetches it).
#
#   scripts/tinyxml2-src.sh [TARGET]     TARGET: build/deps/tinyxml2 by default; nothing to do when it is there
set -euo pipefail
cd "$(dirname "$0")/.." || exit 1
# shellcheck source=scripts/debian-source.sh
. scripts/debian-source.sh
rqb_debian_source libtinyxml2-dev tinyxml2 "${1:-build/deps/tinyxml2}" tinyxml2.cpp tinyxml2.cpp tinyxml2.h LICENSE.txt
