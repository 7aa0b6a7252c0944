#!/bin/sh
# Runs a Windows test program under Wine in a 32-bit prefix of the build's own.
: "${WINEPREFIX:=${TMPDIR:-/tmp}/rqbdrv-wine32}"
export WINEPREFIX WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
