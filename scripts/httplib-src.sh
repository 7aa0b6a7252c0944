#!/usr/bin/env bash
# cpp-httplib for the MinGW build of the bench host's web console. Debian's libcpp-httplib-dev is the
# split build (its header declares, a Linux library defines), so the win32 preset, and the linux-tsan
# preset that must see its locks, take the single header of Debian's source package of the same version
# (scripts/debian-source.sh fetches it).
#
#   scripts/httplib-src.sh [TARGET]      TARGET: build/deps/cpp-httplib by default; nothing to do when it is there
set -euo pipefail
cd "$(dirname "$0")/.." || exit 1
# shellcheck source=scripts/debian-source.sh
. scripts/debian-source.sh
rqb_debian_source libcpp-httplib-dev cpp-httplib "${1:-build/deps/cpp-httplib}" httplib.h httplib.h LICENSE
