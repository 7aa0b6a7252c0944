#!/usr/bin/env bash
# tmhost.exe under Wine against the rqbdrv.dll of the same build: the demo (values, telecontrol and the
# result record, tree lines and node data, time correction on the bench clock and the time report), its
# JSON against the schema, a station over UDP on loopback through Winsock against a simulator process, a
# decoded capture, what it says about station files, a recording decoded back to the run's trace, and
# every command without QVSHARE.dll.
#   tmhost_wine_test.sh BUILT BIN_DIR EXAMPLES SCHEMA      (BUILT: 1 when the build made tmhost.exe)
set -u
if [ "$1" != 1 ]; then
    echo "tmhost.exe: not built (no tinyxml2 or libpcap source for MinGW: scripts/tinyxml2-src.sh, scripts/libpcap-src.sh)"
    exit 77
fi
BIN=$2
EXAMPLES=$3
SCHEMA=$4
WINE_RUN="$(cd "$(dirname "$0")/../../cmake" && pwd)/wine-run.sh"
WORK=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$WORK"' EXIT
failures=0
passes=0
# The driver's time correction runs on tmhost.exe's bench clock; should that ever fail, the program runs
# without the capability to set this machine's clock (setpriv, where there is one).
nocap() { if command -v setpriv > /dev/null; then setpriv --bounding-set -sys_time --inh-caps -sys_time -- "$@"; else "$@"; fi; }
tmhost() { # the Windows program from its own folder, so that it finds rqbdrv.dll beside it
    (cd "$BIN" && nocap sh "$WINE_RUN" ./tmhost.exe "$@") | tr -d '\r'
    return "${PIPESTATUS[0]}"
}
# shellcheck source=tests/tmhost/checks.sh
. "$(dirname "$0")/checks.sh"
# shellcheck source=tests/common/needs.sh
. "$(dirname "$0")/../common/needs.sh"
rqb_needs ss iproute2
rqb_needs python3:jsonschema python3-jsonschema

# --- demo ---
tmhost demo > "$WORK/demo.txt" 2>&1
status demo 0 $?
check demo "$WORK/demo.txt" "the driver runs on the bench clock: it starts at this PC's time"
check demo "$WORK/demo.txt" "(N=0,COT=6) CONTROL "
check demo "$WORK/demo.txt" "CONTROL  (12: SELECT ON)"
check demo "$WORK/demo.txt" "CONTROL  (12: ACK EXEC ON)"
check demo "$WORK/demo.txt" "result record: msgCode 7, cmdRef 5001, success 1"
check demo "$WORK/demo.txt" "CONTROL  (13: ADDITIONAL ON)"
check demo "$WORK/demo.txt" "3:7:12/m2 3:7:13/m4"
check demo "$WORK/demo.txt" "16,1,1,1;3,DERN RQ-BUS"
check demo "$WORK/demo.txt" "16,1,2,0,65535;4,Statuses"
check demo "$WORK/demo.txt" "control 12: object 3:7:12, flags 3"
check demo "$WORK/demo.txt" "*FACE2A000000:  { NP="
grep -E '^ +[0-9.]+ table +3:7:101 +float +2[0-9]{2}\.' "$WORK/demo.txt" > "$WORK/demo-table.txt"
check demo-table "$WORK/demo-table.txt" "3:7:101"
check demo "$WORK/demo.txt" "(N=2,COT=3) TIME -  [FA CE 2A 00 00 00 02 04 03"
check demo "$WORK/demo.txt" "SYSTIME: Time correction made"
check demo "$WORK/demo.txt" "*GPS: Time validity (3:7:200) = 1"
absent demo "$WORK/demo.txt" "bench-secret"

# --- the demo in Russian: a Russian locale, which Wine makes the user's interface language ---
if russian_locale; then
    in_russian tmhost demo --exec "control 3:7:12 off" --exec "advance 21" > "$WORK/demo-ru.txt" 2>&1
    status demo-ru 0 $?
    russian demo-ru "$WORK/demo-ru.txt"
    check demo-ru "$WORK/demo-ru.txt" "драйвер работает на часах стенда"
    check demo-ru "$WORK/demo-ru.txt" "запись результата: msgCode 7, cmdRef 5001, success 1 (ТУ 3:7:12 ВКЛ: выполнено)"
    check demo-ru "$WORK/demo-ru.txt" "SYSTIME: Time correction made" # the driver's own, in its language
else
    echo "FAIL: demo-ru: no Russian locale (localedef -i ru_RU -f UTF-8: the locales package)"
    failures=$((failures + 1))
fi

# --- JSON lines, against the schema ---
tmhost demo --json > "$WORK/demo.json" 2>&1
status demo-json 0 $?
check demo-json "$WORK/demo.json" '"event":"result","port":"16,1,1","msgCode":7,"cmdRef":5001,"success":1'
check demo-json "$WORK/demo.json" '"command":"clock","clock":"bench"'
if /usr/bin/python3 "$(dirname "$0")/validate_json.py" "$SCHEMA" "$WORK/demo.json" > "$WORK/schema.txt" 2>&1
then passes=$((passes + 1)); else
    echo "FAIL: schema:"; sed 's/^/    /' "$WORK/schema.txt"; failures=$((failures + 1))
fi

# --- a station over UDP on loopback against a simulator process, both under Wine ---
udp_block 26000 32000 4 || base=0
r_host=$base; r_field=$((base + 1)); x_host=$((base + 2)); x_field=$((base + 3))
sed -e "s/47101/$r_host/g; s/47102/$r_field/g; s/47201/$x_host/g; s/47202/$x_field/g" \
    "$EXAMPLES/udp-loopback.xml" > "$WORK/udp.xml"
# Its time runs from when it has bound; the station's own Wine start-up comes after that.
tmhost simulate rqbus 127.0.0.1:$r_field 127.0.0.1:$r_host --set password=bench-secret --set interval=300 \
    --seconds 12 > "$WORK/sim-rqbus.txt" 2>&1 &
udp_bound sim-rqbus $! "$r_field" "$WORK/sim-rqbus.txt"
tmhost run "$WORK/udp.xml" --seconds 5 --exec "control 3:7:12 on 77" > "$WORK/udp.txt" 2>&1
status udp 0 $?
check udp "$WORK/udp.txt" "result record: msgCode 7, cmdRef 77, success 1"
check udp "$WORK/udp.txt" "value     3:7:101 kind 192"
wait # the simulator's output is complete once it has ended
check udp-sim "$WORK/sim-rqbus.txt" "type 3 COT 6, check word good"

# --- commands on standard input without a console: a pipe, and an empty input as before ---
cp "$EXAMPLES/simulated.xml" "$WORK/piped.xml"
printf 'control 3:7:12 on 81\nwait 1\n' | tmhost run "$WORK/piped.xml" > "$WORK/piped.txt" 2>&1
status piped 0 $?
check piped "$WORK/piped.txt" "16,1,1 operator: control 3:7:12 ON, cmdRef 81"
check piped "$WORK/piped.txt" "16,1,1 result record: msgCode 7, cmdRef 81, success 1 (control 3:7:12 ON: done)"
tmhost run "$WORK/piped.xml" --exec "wait 1" < /dev/null > "$WORK/piped-empty.txt" 2>&1
status piped-empty 0 $?
check piped-empty "$WORK/piped-empty.txt" "16,1,1: frames in "
# An additional control without a reference: no lock-out for the next command.
tmhost run "$WORK/piped.xml" --exec "control 3:7:13 on" --exec "control 3:7:12 on" --exec "wait 1" --exec quit \
    > "$WORK/addit.txt" 2>&1
status addit 0 $?
check addit "$WORK/addit.txt" "16,1,1 operator: control 3:7:13 ON, cmdRef 0 (an additional control"
check addit "$WORK/addit.txt" "16,1,1 result record: msgCode 7, cmdRef 1000, success 1 (control 3:7:12 ON: done)"
absent addit "$WORK/addit.txt" "likely refused"

# --- system errors in words: a UDP port bound twice, a driver file that is not there ---
printf '<station>\n  <port d="1" a="1" p="1">\n    <transport kind="udp" local="127.0.0.1:%s" remote="127.0.0.1:9"/>\n  </port>\n  <port d="1" a="1" p="2">\n    <transport kind="udp" local="127.0.0.1:%s" remote="127.0.0.1:9"/>\n  </port>\n</station>\n' \
    $((base + 4)) $((base + 4)) > "$WORK/bound-twice.xml"
tmhost run "$WORK/bound-twice.xml" --exec quit > "$WORK/bound-twice.txt" 2>&1
status bound-twice 2 $?
check bound-twice "$WORK/bound-twice.txt" "bound-twice.xml:6: port 1,1,2: cannot bind UDP 127.0.0.1:$((base + 4)): Address already in use"
absent bound-twice "$WORK/bound-twice.txt" "Winsock error"
tmhost --version --driver no-such.dll > "$WORK/version-missing.txt" 2>&1
status version-missing 1 $?
check version-missing "$WORK/version-missing.txt" "driver no-such.dll: version unknown (cannot open no-such.dll: "
absent version-missing "$WORK/version-missing.txt" "version resource"
absent version-missing "$WORK/version-missing.txt" "error 2"
tmhost run "$WORK/piped.xml" --secs 3 > "$WORK/did-you-mean.txt" 2>&1
status did-you-mean 2 $?
check did-you-mean "$WORK/did-you-mean.txt" "tmhost: unknown option --secs; did you mean --seconds?"

# --- decode a committed capture ---
tmhost decode "$EXAMPLES/capture.txt" > "$WORK/decode.txt" 2>&1
status decode 0 $?
check decode "$WORK/decode.txt" "(N=5,COT=3) STATUSes -  [FA CE 01 00 00 00 05 02 03"
check decode "$WORK/decode.txt" "• ANALOGs  (101: 1.500000 Q00)"
check decode "$WORK/decode.txt" "BAD CRC! -  [FA CE 01 00 00 00 07"

# --- the time view and the clocks: decode on the capture's times, never the computer's clock; the
# driver runs on the bench clock here, so its time correction runs as on Linux ---
tmhost_cmd() { tmhost "$@"; }
CORRECTING=1 # on the bench clock, as on Linux
# shellcheck source=tests/tmhost/clock_cases.sh
. "$(dirname "$0")/clock_cases.sh"

# --- station files: warnings, --strict, encodings, escaped errors (the signal cases are Linux's) ---
TMHOST=tmhost
ON_WINE=1
# shellcheck source=tests/tmhost/station_cases.sh
. "$(dirname "$0")/station_cases.sh"
# --- the bench host in Russian: --lang, the environment's language, the driver's from the station ---
# shellcheck source=tests/tmhost/lang_cases.sh
. "$(dirname "$0")/lang_cases.sh"

# --- a recording made and decoded by tmhost.exe: pcapng from a file, a pipe and a redirection, classic pcap
# (the same packets), a capture cut short; the driver traces what it received as in the run ---
tmhost demo --json --record "$WORK/demo.pcapng" > "$WORK/rec.json" 2>&1
status record 0 $?
tmhost decode "$WORK/demo.pcapng" --password bench-secret --json > "$WORK/rec-decoded.json" 2>&1
status decode-recording 0 $?
check decode-recording "$WORK/rec-decoded.json" '"event":"decoded","format":"pcapng"'
HERE=$(dirname "$0")
same_trace() { # name, decoded JSON lines
    if /usr/bin/python3 "$HERE/same_trace.py" "$WORK/rec.json" "$2" > "$WORK/same.txt" 2>&1; then
        passes=$((passes + 1))
    else
        echo "FAIL: $1: the decoded recording does not reproduce the run's trace:"
        sed 's/^/    /' "$WORK/same.txt"
        failures=$((failures + 1))
    fi
}
same_trace decode-recording "$WORK/rec-decoded.json"
cat "$WORK/demo.pcapng" | tmhost decode - --password bench-secret --json > "$WORK/rec-pipe.json" 2>&1
status decode-pipe 0 $?
same_trace decode-pipe "$WORK/rec-pipe.json"
tmhost decode - --password bench-secret --json < "$WORK/demo.pcapng" > "$WORK/rec-stdin.json" 2>&1
status decode-stdin 0 $?
same_trace decode-stdin "$WORK/rec-stdin.json"
# A classic pcap has no comment naming the host's ports: --port names them.
/usr/bin/python3 "$HERE/pcapng_to_pcap.py" "$WORK/demo.pcapng" "$WORK/demo.pcap"
tmhost decode "$WORK/demo.pcap" --port 47101 --port 47201 --password bench-secret --json > "$WORK/rec-pcap.json" 2>&1
status decode-pcap 0 $?
check decode-pcap "$WORK/rec-pcap.json" '"event":"decoded","format":"pcap"'
same_trace decode-pcap "$WORK/rec-pcap.json"
head -c 300 "$WORK/demo.pcapng" > "$WORK/cut.pcapng"
tmhost decode "$WORK/cut.pcapng" > "$WORK/cut.txt" 2>&1
status decode-cut 1 $?
check decode-cut "$WORK/cut.txt" "the capture ends inside a packet"
tmhost decode --help > "$WORK/decode-help.txt" 2>&1
check decode-help "$WORK/decode-help.txt" "or a pcap or pcapng capture"

# --- without QVSHARE.dll: every command says which file is missing and where it was looked for; help and
# the version still answer (exit 0), the rest stop (exit 1) ---
mkdir "$WORK/no-qvshare"
cp "$BIN/tmhost.exe" "$BIN/rqbdrv.dll" "$WORK/no-qvshare/"
folder="Z:$(echo "$WORK/no-qvshare" | tr / '\\')"
bare() { # expected status, name, arguments...
    local want=$1 name=$2
    shift 2
    (cd "$WORK/no-qvshare" && sh "$WINE_RUN" ./tmhost.exe "$@") 2>&1 | tr -d '\r' > "$WORK/bare-$name.txt"
    status "no-qvshare $name" "$want" "${PIPESTATUS[0]}"
    check "no-qvshare $name" "$WORK/bare-$name.txt" \
        "tmhost: QVSHARE.dll, the host library the bench host and the driver need, is not found; looked in $folder (the program's folder), "
    check "no-qvshare $name" "$WORK/bare-$name.txt" "$folder (the current folder)"
}
bare 0 version --version
check no-qvshare-version "$WORK/bare-version.txt" "driver $folder\\rqbdrv.dll: rqbdrv "
bare 0 help --help
check no-qvshare-help "$WORK/bare-help.txt" "Usage: tmhost"
bare 0 help-decode help decode
check no-qvshare-help-decode "$WORK/bare-help-decode.txt" "or a pcap or pcapng capture"
bare 0 decode-help decode --help
bare 1 demo demo
bare 1 run run "$EXAMPLES/simulated.xml" --seconds 1
bare 1 decode decode "$EXAMPLES/capture.txt"
bare 1 simulate simulate rqbus 127.0.0.1:1 127.0.0.1:2 --seconds 1
absent no-qvshare-demo "$WORK/bare-demo.txt" "== start"
# In the bench host's language, the folders as they are.
(cd "$WORK/no-qvshare" && LC_ALL= LC_MESSAGES= sh "$WINE_RUN" ./tmhost.exe --lang ru demo) 2>&1 | tr -d '\r' > "$WORK/bare-ru.txt"
status "no-qvshare ru" 1 "${PIPESTATUS[0]}"
check "no-qvshare ru" "$WORK/bare-ru.txt" \
    "tmhost: QVSHARE.dll, библиотека хоста, нужная стендовому хосту и драйверу, не найдена; искали в $folder (папка программы), "
check "no-qvshare ru" "$WORK/bare-ru.txt" "$folder (текущая папка)"
check "no-qvshare ru" "$WORK/bare-ru.txt" ". Она лежит в папке bench-only\\ архива выпуска, рядом с tmhost.exe"

# --- the field on purpose: a control refused, a status held, bad check words, the device clock moved
# by hours, all by `advance` on the bench clock ---
FIELD_ONLY="status refuse badcrc hours" FIELD_UDP=0
# shellcheck source=tests/tmhost/field_cases.sh
. "$(dirname "$0")/field_cases.sh"

echo "tmhost.exe: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
