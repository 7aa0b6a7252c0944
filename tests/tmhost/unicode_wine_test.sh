#!/usr/bin/env bash
# tmhost.exe under Wine from a folder with Cyrillic letters and a blank in its path, as an integrator's
# profile folder may be: --version, demo, run, decode, --record, --plot and --csv with such paths and
# file names, relative and absolute; then the console Wine makes of a terminal: colour shown as colour
# and never as codes, NO_COLOR, the prompt's keys, and Cyrillic shown as such (console_pty_test.py).
#   unicode_wine_test.sh BUILT BIN_DIR EXAMPLES      (BUILT: 1 when the build made tmhost.exe)
set -u
if [ "$1" != 1 ]; then
    echo "tmhost.exe: not built (no tinyxml2 source for MinGW: scripts/tinyxml2-src.sh)"
    exit 77
fi
BIN=$2
EXAMPLES=$3
HERE="$(cd "$(dirname "$0")" && pwd)"
WINE_RUN="$HERE/../../cmake/wine-run.sh"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
passes=0
# shellcheck source=tests/tmhost/checks.sh
. "$HERE/checks.sh"
# shellcheck source=tests/common/needs.sh
. "$HERE/../common/needs.sh"
rqb_needs python3:pyte python3-pyte
# Wine hands the program its arguments and file names as UTF-16 from the terminal's UTF-8.
export LC_ALL=C.UTF-8

DIR="$WORK/Пользователи/Инженер/rqbdrv 1.0"
mkdir -p "$DIR"
cp "$BIN/tmhost.exe" "$BIN/rqbdrv.dll" "$BIN/QVSHARE.dll" "$DIR/"
cp "$EXAMPLES/simulated.xml" "$DIR/станция 1.xml"
cp "$EXAMPLES/capture.txt" "$DIR/захват 1.txt"
WINDIR="Z:${DIR////\\}" # the folder as Windows names it
nocap() { if command -v setpriv > /dev/null; then setpriv --bounding-set -sys_time --inh-caps -sys_time -- "$@"; else "$@"; fi; }
tmhost() { # from its own folder, as a user starts it there
    (cd "$DIR" && nocap sh "$WINE_RUN" ./tmhost.exe "$@") | tr -d '\r'
    return "${PIPESTATUS[0]}"
}
starts() { # name, file, bytes (hex) it starts with
    if [ "$(head -c $((${#3} / 2)) "$2" 2> /dev/null | od -An -tx1 | tr -d ' \n')" = "$3" ]; then
        passes=$((passes + 1))
    else
        echo "FAIL: $1: $2 does not start with $3"
        failures=$((failures + 1))
    fi
}

# --- the driver beside it, found and loaded ---
tmhost --version > "$WORK/version.txt" 2>&1
status version 0 $?
check version "$WORK/version.txt" "driver $WINDIR\\rqbdrv.dll: rqbdrv "

# --- demo and run, writing a recording, a plot and values named in Cyrillic ---
tmhost demo --record "демо запись.pcapng" --plot "демо график.svg" > "$WORK/demo.txt" 2>&1
status demo 0 $?
check demo "$WORK/demo.txt" "plot written to демо график.svg"
check demo "$WORK/demo.txt" "result record: msgCode 7, cmdRef 5001, success 1"
absent demo "$WORK/demo.txt" $'\033' # to a file: no colour codes
starts demo-record "$DIR/демо запись.pcapng" 0a0d0d0a
check demo-plot "$DIR/демо график.svg" "<svg"

tmhost run "станция 1.xml" --exec "control 3:7:12 on 81" --exec "wait 1" --exec quit \
    --record "запись 1.pcapng" --plot "график 1.svg" --csv "значения 1.csv" > "$WORK/run.txt" 2>&1
status run 0 $?
check run "$WORK/run.txt" "16,1,1 result record: msgCode 7, cmdRef 81, success 1 (control 3:7:12 ON: done)"
check run "$WORK/run.txt" "plot written to график 1.svg"
starts run-record "$DIR/запись 1.pcapng" 0a0d0d0a
check run-plot "$DIR/график 1.svg" "<svg"
check run-csv "$DIR/значения 1.csv" "3:7:101"
# The station by its absolute Windows name, and a results folder of the same kind.
mkdir -p "$DIR/результаты"
tmhost run "$WINDIR\\станция 1.xml" --exec "wait 1" --exec quit --csv "$WINDIR\\результаты\\значения.csv" > "$WORK/run-abs.txt" 2>&1
status run-absolute 0 $?
check run-absolute "$DIR/результаты/значения.csv" "3:7:101"
tmhost run "нет такой станции.xml" > "$WORK/missing.txt" 2>&1
status missing 2 $?
check missing "$WORK/missing.txt" "File does not exist: нет такой станции.xml"

# --- decode: a hex capture named in Cyrillic, and the recording just made ---
tmhost decode "захват 1.txt" > "$WORK/decode.txt" 2>&1
status decode 0 $?
check decode "$WORK/decode.txt" "(N=5,COT=3) STATUSes -  [FA CE 01 00 00 00 05 02 03"
tmhost decode "запись 1.pcapng" > "$WORK/decode-record.txt" 2>&1
if grep -qF "reads hex text only" "$WORK/decode-record.txt"; then
    # A build without a pcapng reader names the file as it is.
    check decode-record "$WORK/decode-record.txt" "tmhost: запись 1.pcapng: a pcapng capture"
else
    check decode-record "$WORK/decode-record.txt" "STATUSes -  [FA CE"
fi

# --- the console: colour and the prompt's keys ---
for mode in colour keys russian; do
    if [ $mode = colour ]; then set -- colour; else set -- $mode "станция 1.xml"; fi
    if (cd "$DIR" && /usr/bin/python3 "$HERE/console_pty_test.py" "$@" sh "$WINE_RUN" ./tmhost.exe) \
        > "$WORK/console-$mode.txt" 2>&1; then
        passes=$((passes + 1))
    else
        echo "FAIL: console ($mode):"
        sed 's/^/    /' "$WORK/console-$mode.txt"
        failures=$((failures + 1))
    fi
done

echo "tmhost.exe from a Cyrillic folder: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
