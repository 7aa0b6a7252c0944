#!/usr/bin/env bash
# The time view of the demo (with the privilege granted, refused and missing) and of a run with
# corrections of an hour and a day, against the digests of time_views.txt, which the Linux and the
# Windows build share: tmhost on the emulated machine and tmhost.exe on its bench clock decide alike.
#   time_views_test.sh linux TMHOST
#   time_views_test.sh wine BUILT BIN_DIR        (BUILT: 1 when the build made tmhost.exe)
# Under Wine it also shows that the PC's clock is never set: the real clock before and after the run of
# large corrections differs by no more than the run lasted, and Wine's relay log of the calls that set
# the time shows none.
#
# Why no run here can set this machine's clock, even if the bench clock failed: every Wine process of this
# script (the wineserver included, in a prefix of its own) runs without the capability to set the clock
# (CAP_SYS_TIME dropped from the bounding set by setpriv, checked before anything runs), so Linux refuses
# any setting; tmhost.exe itself stops before TMInit when a slot of the driver's import table still
# reaches a call that sets the time; and --allow-clock, the one way to the real clock, is never given.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
EXPECTED=$HERE/time_views.txt
STATION=$HERE/large_corrections.xml
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
passes=0
failures=0
# shellcheck source=tests/tmhost/checks.sh
. "$HERE/checks.sh"

case "$1" in
linux)
    TMHOST=$2
    tmhost() { "$TMHOST" "$@"; }
    station=$STATION
    ;;
wine)
    if [ "$2" != 1 ]; then
        echo "tmhost.exe: not built (no tinyxml2 source for MinGW: scripts/tinyxml2-src.sh)"
        exit 77
    fi
    BIN=$3
    if ! command -v setpriv > /dev/null; then
        echo "setpriv (util-linux) is missing: the Wine runs cannot be kept from the clock; skipped"
        exit 77
    fi
    nocap() { setpriv --bounding-set -sys_time --inh-caps -sys_time -- "$@"; }
    capEff=$(nocap sh -c 'sed -n "s/^CapEff:[[:space:]]*//p" /proc/self/status')
    if [ -z "$capEff" ] || [ $(((0x$capEff >> 25) & 1)) -ne 0 ]; then
        echo "CAP_SYS_TIME could not be dropped (CapEff $capEff): skipped"
        exit 77
    fi
    RQB_WINEPREFIX=${TMPDIR:-/tmp}/rqbdrv-wine32-bench-clock-$(id -u)
    export RQB_WINEPREFIX
    WINE_RUN=$(cd "$HERE/../../cmake" && pwd)/wine-run.sh
    nocap sh "$WINE_RUN" --init || exit 1
    tmhost() { (cd "$BIN" && nocap sh "$WINE_RUN" ./tmhost.exe "$@") | tr -d '\r'; }
    station=Z:${STATION//\//\\}
    ;;
*)
    echo "usage: time_views_test.sh linux TMHOST | wine BUILT BIN_DIR"
    exit 2
    ;;
esac

digest() { # case, file
    if python3 "$HERE/time_view_digest.py" "$EXPECTED" "$1" "$2" > "$WORK/$1.digest"; then
        passes=$((passes + 1))
    else
        echo "FAIL: $1: the time view differs:"
        cat "$WORK/$1.digest"
        failures=$((failures + 1))
    fi
}

tmhost demo --json --time > "$WORK/demo.json" 2>&1
digest demo "$WORK/demo.json"
check demo-validity "$WORK/demo.json" '*GPS: Time validity (3:7:200) = 1'
# The run without the privilege in Russian: its JSON, for programs, decides in the same words.
russian_locale || echo "no Russian locale: the run of demo-none is in Russian by LANG alone"
in_language() { if [ "$1" = none ]; then shift && in_russian "$@"; else shift && "$@"; fi; }
for rights in refused none; do
    in_language $rights tmhost demo --json --time --clock-rights $rights > "$WORK/demo-$rights.json" 2>&1
    digest demo-$rights "$WORK/demo-$rights.json"
    check demo-$rights "$WORK/demo-$rights.json" "\"clock\":\"$rights\""
done
check demo-refused "$WORK/demo-refused.json" 'ktSetLocalTime(): ktEnablePrivilege(SeSystemtimePrivilege) failed!'

real_ms() { date +%s%3N; }
steady_ms() { awk '{ printf "%d\n", $1 * 1000 }' /proc/uptime; }
realBefore=$(real_ms) steadyBefore=$(steady_ms)
tmhost run "$station" --seconds 4 --json --time > "$WORK/large.json" 2>&1
realAfter=$(real_ms) steadyAfter=$(steady_ms)
digest large "$WORK/large.json"

if [ "$1" = wine ]; then
    check demo-bench "$WORK/demo.json" '"command":"clock","clock":"bench"'
    # The run lasted (steady) as long as the real clock says, within the second /proc/uptime and date
    # take between them: a step of an hour or a day would show.
    drift=$(((realAfter - realBefore) - (steadyAfter - steadyBefore)))
    echo "real clock: moved $((realAfter - realBefore)) ms in a run of $((steadyAfter - steadyBefore)) ms"
    if [ "${drift#-}" -le 1000 ]; then passes=$((passes + 1)); else
        echo "FAIL: real clock: it moved $((realAfter - realBefore)) ms in a run of $((steadyAfter - steadyBefore)) ms"
        failures=$((failures + 1))
    fi
    # Wine's relay log, only of the calls that set the time and of LoadLibraryW, which shows the log
    # works: the driver is loaded through it.
    (
        export WINEPREFIX=$RQB_WINEPREFIX WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml="
        unset DISPLAY WAYLAND_DISPLAY
        WINEDEBUG=-all nocap wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /f \
            /d 'SetSystemTime;SetLocalTime;NtSetSystemTime;ZwSetSystemTime;SetSystemTimeAdjustment;LoadLibraryW' \
            > /dev/null 2>&1
        cd "$BIN" && WINEDEBUG=-all,+relay nocap wine ./tmhost.exe run "$station" --seconds 3 --time \
            > "$WORK/relay-run.txt" 2> "$WORK/relay.txt"
    )
    check relay-works "$WORK/relay.txt" 'LoadLibraryW('
    check relay-driver "$WORK/relay.txt" 'rqbdrv.dll'
    # ... of a run whose corrections happened (on the bench clock).
    if grep -qE 'corrected \(clock moved \+3(59{4}[0-9]|60{4}[0-9]) ms\)' "$WORK/relay-run.txt"; then
        passes=$((passes + 1))
    else
        echo "FAIL: relay: no correction of an hour in the run:"
        tail -n 5 "$WORK/relay-run.txt"
        failures=$((failures + 1))
    fi
    if grep -E 'Call [A-Za-z0-9_.-]+\.(SetSystemTime|SetLocalTime|NtSetSystemTime|ZwSetSystemTime|SetSystemTimeAdjustment)\(' \
        "$WORK/relay.txt" > "$WORK/sets.txt"; then
        echo "FAIL: relay: calls that set the time:"
        head -5 "$WORK/sets.txt"
        failures=$((failures + 1))
    else
        passes=$((passes + 1))
    fi
fi

for name in demo demo-refused demo-none large; do
    echo "$name:"
    cat "$WORK/$name.digest"
done
echo "time views ($1): $passes passed, $failures failed"
[ "$failures" -eq 0 ]
