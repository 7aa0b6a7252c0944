#!/usr/bin/env bash
# The bench host and the wire: a recording of the demo station decoded back to the same trace, decode of
# pcap, pcapng and standard input with its exit status and Ctrl-C, the time view, the SVG plot, the CSV
# of values, and (when tshark is installed) the dissectors' view of the recording.
set -u
TMHOST=$1
PLUGIN=$2
SCHEMA=$3
WORK=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$WORK"' EXIT
PY=/usr/bin/python3
# shellcheck source=tests/common/needs.sh
. "$(dirname "$0")/../common/needs.sh"
rqb_needs python3:jsonschema python3-jsonschema
failures=0
passes=0
pass() { passes=$((passes + 1)); }
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
check() { # name, file, fixed text expected in it
    if grep -qF -- "$3" "$2"; then pass; else
        fail "$1: expected \"$3\" in:"
        sed 's/^/    /' "$2" | tail -n 20
    fi
}
status() { # name, expected, actual
    if [ "$2" = "$3" ]; then pass; else fail "$1: exit status $3, expected $2"; fi
}

# --- the demo, recorded, with the time view, a plot and the values ---
"$TMHOST" demo --json --time --record "$WORK/demo.pcapng" --plot "$WORK/demo.svg" \
    --plot-objects 3:7:101,3:7:1,4:2:1,9:9:9 --csv "$WORK/demo.csv" > "$WORK/demo.json" 2> "$WORK/demo.err"
status demo 0 $?
check demo-time "$WORK/demo.json" '"event":"time","port":"16,1,1","device":"RQ-BUS"'
check demo-time "$WORK/demo.json" '"decision":"first-packet"'
check demo-time "$WORK/demo.json" '"decision":"corrected"'
check demo-summary "$WORK/demo.json" '"event":"time-summary","port":"16,1,2","device":"KORVEN-IP-T"'
"$TMHOST" demo > "$WORK/demo-text.txt" 2>&1
check demo-summary-text "$WORK/demo-text.txt" "16,1,1 RQ-BUS: "
check demo-summary-text "$WORK/demo-text.txt" "corrected 1"

# The round trip: what the driver traced of the packets it received, decoded from the recording.
"$TMHOST" decode "$WORK/demo.pcapng" --password bench-secret --json > "$WORK/decoded.json" 2>&1
status decode-recording 0 $?
check decode-recording "$WORK/decoded.json" '"event":"decoded","format":"pcapng"'
$PY "$(dirname "$0")/same_trace.py" "$WORK/demo.json" "$WORK/decoded.json" ||
    fail "the decoded recording does not reproduce the run's trace"
# ... in Russian, the same JSON byte for byte (but for the events' times).
env -u LC_ALL -u LC_MESSAGES LANG=ru_RU.UTF-8 "$TMHOST" decode "$WORK/demo.pcapng" --password bench-secret --json \
    > "$WORK/decoded-ru.json" 2>&1
if cmp -s <(sed -E 's/^\{"t":[0-9.]+,//' "$WORK/decoded.json") <(sed -E 's/^\{"t":[0-9.]+,//' "$WORK/decoded-ru.json"); then
    pass
else
    fail "the decoded recording's JSON differs in Russian"
fi
# The recording's times replayed on the emulated PC clock: the driver decides as it did in the run.
"$TMHOST" decode "$WORK/demo.pcapng" --password bench-secret --time > "$WORK/decode-time.txt" 2>&1
check decode-time "$WORK/decode-time.txt" "1,1,1 RQ-BUS: "
check decode-time "$WORK/decode-time.txt" "corrected 1"
# Both directions are in the recording; with --port only the host's side of port 16,1,2 is fed.
"$TMHOST" decode "$WORK/demo.pcapng" --port 47201 > "$WORK/port.txt" 2>&1
status decode-port 0 $?
check decode-port "$WORK/port.txt" "KORVEN-T  STATUSes"
if grep -q "DERN RQ-BUS  (N=" "$WORK/port.txt"; then fail "decode --port 47201 fed RQ-BUS frames"; else pass; fi

# The plot parses as SVG with a panel per device and per object, and marks the correction.
$PY - "$WORK/demo.svg" << 'PYEOF' || fail "the plot"
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
ns = "{http://www.w3.org/2000/svg}"
assert root.tag == ns + "svg", root.tag
titles = [t.text for t in root.iter(ns + "text") if t.get("class") == "title"]
for want in ("16,1,1 RQ-BUS: clock offset", "16,1,2 KORVEN-IP-T: clock offset", "3:7:101 float", "3:7:1 status",
             "4:2:1 analog16", "9:9:9 (no value received)"):
    assert want in titles, (want, titles)
assert len([p for p in root.iter(ns + "path") if p.get("class") == "mark"]) >= 2, "no correction marked"
assert len([p for p in root.iter(ns + "polyline") if p.get("class") == "value"]) == 3
PYEOF
# The values: a header and six columns a line.
check csv "$WORK/demo.csv" "time,address,kind,value,quality,stamp"
if awk -F, 'NR > 1 && NF != 6 { bad = 1 } END { exit bad || NR < 10 }' "$WORK/demo.csv"; then pass; else fail "csv columns"; fi
check csv "$WORK/demo.csv" ",3:7:101,float,"
check csv "$WORK/demo.csv" ",4:3:1,status,"

# --- decode: pcap from standard input, bad packets give exit 1 after the rest ---
"$TMHOST" decode - --password bench-secret < "$WORK/demo.pcapng" > "$WORK/stdin.txt" 2>&1
status decode-stdin 0 $?
check decode-stdin "$WORK/stdin.txt" "stdin: pcapng,"
printf '01 02 03\nnot hex\n# comment\nFA CE\n' | "$TMHOST" decode - > "$WORK/badline.txt" 2>&1
status decode-bad-line 1 $?
check decode-bad-line "$WORK/badline.txt" "stdin:2: not a hex packet"
check decode-bad-line "$WORK/badline.txt" "hex text, 2 packets read, 1 could not be read"
head -c 300 "$WORK/demo.pcapng" > "$WORK/cut.pcapng"
"$TMHOST" decode "$WORK/cut.pcapng" > "$WORK/cut.txt" 2>&1
status decode-cut-file 1 $?
check decode-cut-file "$WORK/cut.txt" "the capture ends inside a packet"
"$TMHOST" decode "$WORK/missing.pcap" > "$WORK/missing.txt" 2>&1
status decode-missing 2 $?

# --- Ctrl-C: decode waiting on standard input ends at once, with its summary ---
mkfifo "$WORK/in" "$WORK/out"
"$TMHOST" decode - < "$WORK/in" > "$WORK/out" 2>&1 &
pid=$!
exec 3> "$WORK/in" 4< "$WORK/out"
echo "FA CE 01 00 00 00 00 05 00 00 00 00 00" >&3
seen=0
while read -r -t 20 line <&4; do
    case $line in *"packet "*"line 1"*) seen=1; break ;; esac
done
[ $seen = 1 ] || fail "decode -: the first line was not decoded"
kill -INT $pid
while read -r -t 20 line <&4; do
    case $line in *decoded*) echo "$line" > "$WORK/int.txt"; break ;; esac
done
wait $pid
status decode-interrupt 130 $?
check decode-interrupt "$WORK/int.txt" "1 packets read, 0 could not be read; interrupted"
exec 3>&- 4<&-

# --- every JSON line of the above against the event schema: time, time-summary, decoded, plot, packets
# and errors of captures ---
"$TMHOST" decode "$WORK/cut.pcapng" --json > "$WORK/cut.json" 2>&1
printf '01 02\nzz\n' | "$TMHOST" decode - --json > "$WORK/badline.json" 2>&1
"$TMHOST" decode "$WORK/demo.pcapng" --json --time --password bench-secret > "$WORK/decode-time.json" 2>&1
if $PY "$(dirname "$0")/validate_json.py" "$SCHEMA" "$WORK/demo.json" "$WORK/decoded.json" "$WORK/cut.json" \
    "$WORK/badline.json" "$WORK/decode-time.json" > "$WORK/schema.txt" 2>&1; then pass; else
    fail "schema:"
    sed 's/^/    /' "$WORK/schema.txt"
fi
check schema-covers "$WORK/decode-time.json" '"event":"time-summary"'
check schema-covers "$WORK/cut.json" '"event":"error","text":'
check schema-covers "$WORK/decoded.json" '"event":"packet","packet":1,'

# --- tshark's view of the recording, with the plugin ---
if command -v tshark > /dev/null; then
    HOME=$WORK tshark -X lua_script:"$PLUGIN" -o rqbus.password:bench-secret -r "$WORK/demo.pcapng" -T fields \
        -e frame.protocols -e rqbus.type_name -e rqbus.check.status -e korven.kind 2> /dev/null > "$WORK/tshark.txt"
    check tshark "$WORK/tshark.txt" "raw:ip:udp:rqbus	STATUSes	good"
    check tshark "$WORK/tshark.txt" "raw:ip:udp:rqbus	TIME	good"
    check tshark "$WORK/tshark.txt" "raw:ip:udp:rqbus	CONTROL	good"
    check tshark "$WORK/tshark.txt" "raw:ip:udp:korven			time"
    check tshark "$WORK/tshark.txt" "raw:ip:udp:korven			statuses"
    if grep -q "bad" "$WORK/tshark.txt"; then fail "tshark: a bad check word in the recording"; else pass; fi
else
    echo "tshark is not installed: its view of the recording is not checked"
fi

echo "tmhost wire: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
