#!/bin/sh
# Runs a Windows test program under Wine, in a 32-bit prefix shared by every test of this user. CTest
# starts many tests at once: the first to come makes the prefix while the others wait on the lock, so the
# prefix is made once and never by two at a time. No display is used; the optional components Wine would
# offer to download are switched off.
#   wine-run.sh PROGRAM [ARGS...]   run a program
#   wine-run.sh --init              make the prefix now (before a parallel test run)
#   wine-run.sh --wait              wait until the prefix's wineserver has ended (after a test run)
# RQB_WINEPREFIX chooses another prefix.
set -u
WINEPREFIX=${RQB_WINEPREFIX:-${TMPDIR:-/tmp}/rqbdrv-wine32-$(id -u)}
WINEARCH=win32
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES
unset DISPLAY WAYLAND_DISPLAY

ready="$WINEPREFIX/.rqb-ready"
if [ ! -f "$ready" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")" || exit 1
    (
        flock 9 || exit 1
        if [ ! -f "$ready" ]; then
            # A prefix left half-made by an interrupted run is completed by wineboot -i as well.
            wineboot -i </dev/null >"$WINEPREFIX.log" 2>&1 && wineserver -w && touch "$ready"
        fi
    ) 9>"$WINEPREFIX.lock"
    if [ ! -f "$ready" ]; then
        echo "wine-run: could not make the Wine prefix $WINEPREFIX (see $WINEPREFIX.log)" >&2
        exit 1
    fi
fi

case "${1:-}" in
--init) exit 0 ;;
--wait) exec wineserver -w ;;
esac
exec wine "$@"
