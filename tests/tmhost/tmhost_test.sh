#!/usr/bin/env bash
# Runs the bench host as a user would: the demo, a station over UDP on loopback against separate
# simulator processes, malformed station files and what it says about their <config> and their text,
# and decoding a captured file.
set -u
TMHOST=$1
EXAMPLES=$2
VERSION=$3
SCHEMA=$4
WORK=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$WORK"' EXIT
failures=0
passes=0

# shellcheck source=tests/tmhost/checks.sh
. "$(dirname "$0")/checks.sh"
# shellcheck source=tests/common/needs.sh
. "$(dirname "$0")/../common/needs.sh"
rqb_needs ss iproute2
rqb_needs python3:jsonschema python3-jsonschema

# --- demo ---
"$TMHOST" demo > "$WORK/demo.txt" 2>&1
status demo 0 $?
check demo "$WORK/demo.txt" "(N=0,COT=6) CONTROL "
check demo "$WORK/demo.txt" "CONTROL  (12: SELECT ON)"
check demo "$WORK/demo.txt" "CONTROL  (12: ACK EXEC ON)"
check demo "$WORK/demo.txt" "result record: msgCode 7, cmdRef 5001, success 1"
check demo "$WORK/demo.txt" "CONTROL  (13: ADDITIONAL ON)"
check demo "$WORK/demo.txt" "SYSTIME: Time correction made"
check demo "$WORK/demo.txt" "3:7:12/m2 3:7:13/m4"
check demo "$WORK/demo.txt" "16,1,1,1;3,DERN RQ-BUS"
check demo "$WORK/demo.txt" "16,1,2,0,65535;4,Statuses"
check demo "$WORK/demo.txt" "control 12: object 3:7:12, flags 3"
check demo "$WORK/demo.txt" "*GPS: Time validity (3:7:200) = 1"
check demo "$WORK/demo.txt" "*PFC: freq = 10000000"
check demo "$WORK/demo.txt" "*FACE2A000000:  { NP="
grep -E '^ +[0-9.]+ table +3:7:101 +float +2[0-9]{2}\.' "$WORK/demo.txt" > "$WORK/demo-table.txt"
check demo-table "$WORK/demo-table.txt" "3:7:101"
if grep -q "bench-secret" "$WORK/demo.txt"; then
    echo "FAIL: demo: the bus password shows in the output"
    failures=$((failures + 1))
fi

# --- JSON lines ---
"$TMHOST" demo --json > "$WORK/demo.json" 2>&1
status demo-json 0 $?
check demo-json "$WORK/demo.json" '"event":"result","port":"16,1,1","msgCode":7,"cmdRef":5001,"success":1'
check demo-json "$WORK/demo.json" '"event":"subscribe","port":"16,1,1","addr":"16,1,1,1","class":"status","count":4,"objects":[{"tma":"3:7:1","class":"status","mode":0}'
grep -E '"event":"value","port":"16,1,1","tma":"3:7:101","kind":"float","kindCode":192,"value":2[0-9]{2}\.[0-9]+,"quality":0,"qualityText":"good","time":"[0-9.]+ [0-9:.]+","seconds":[0-9]+,"ms":[0-9]+,"stateCode":0' \
    "$WORK/demo.json" > "$WORK/demo-value.json"
check demo-json-value "$WORK/demo-value.json" '"tma":"3:7:101"'
check demo-json "$WORK/demo.json" '"event":"summary","port":"16,1,1","framesIn":'

# --- the demo in Russian (LANG): every line of the bench host's own, with the time view, operator
# commands (a lock-out, an object not configured, advance, link) and the plot's labels ---
in_russian "$TMHOST" demo --time --exec "control 3:7:12 off" --exec "control 9:9:9 on" --exec "advance 21" \
    --exec "link 16,1,2 0" --exec "filter all" --plot "$WORK/demo-ru.svg" --plot-objects 3:7:101,9:9:9 \
    > "$WORK/demo-ru.txt" 2>&1
status demo-ru 0 $?
russian demo-ru "$WORK/demo-ru.txt"
check demo-ru "$WORK/demo-ru.txt" "запись результата: msgCode 7, cmdRef 5001, success 1 (ТУ 3:7:12 ВКЛ: выполнено)"
check demo-ru "$WORK/demo-ru.txt" "вероятно, отказ: блокировка от предыдущей команды ТУ 3:7:13 cmdRef 5002"
check demo-ru "$WORK/demo-ru.txt" "SYSTIME: Time correction made" # the driver's own, in its language
check demo-ru-plot "$WORK/demo-ru.svg" "16,1,1 RQ-BUS: расхождение часов"
check demo-ru-plot "$WORK/demo-ru.svg" "9:9:9 (значений не принято)"

# --- a station over UDP on loopback, against separate simulator processes ---
udp_block 20000 26000 4 || base=0
r_host=$base; r_field=$((base + 1)); x_host=$((base + 2)); x_field=$((base + 3))
sed -e "s/47101/$r_host/g; s/47102/$r_field/g; s/47201/$x_host/g; s/47202/$x_field/g" \
    "$EXAMPLES/udp-loopback.xml" > "$WORK/udp.xml"
"$TMHOST" simulate rqbus 127.0.0.1:$r_field 127.0.0.1:$r_host --set password=bench-secret --set interval=300 \
    --seconds 12 > "$WORK/sim-rqbus.txt" 2>&1 &
udp_bound sim-rqbus $! "$r_field" "$WORK/sim-rqbus.txt"
"$TMHOST" simulate xalt 127.0.0.1:$x_field 127.0.0.1:$x_host --set interval=300 --seconds 12 > "$WORK/sim-xalt.txt" 2>&1 &
udp_bound sim-xalt $! "$x_field" "$WORK/sim-xalt.txt"
"$TMHOST" run "$WORK/udp.xml" --seconds 4 --exec "control 3:7:12 on 77" > "$WORK/udp.txt" 2>&1
status udp 0 $?
"$TMHOST" run "$WORK/udp.xml" --json --exec "wait 1" > "$WORK/udp.json" 2>&1
status udp-json 0 $?
check udp "$WORK/udp.txt" "result record: msgCode 7, cmdRef 77, success 1"
check udp "$WORK/udp.txt" "value     3:7:101 kind 192"
check udp "$WORK/udp.txt" "value     4:2:1 kind 32"
check udp "$WORK/udp.txt" "STATUSes -  [FA CE CC 01 02 03 44 20 00 00 08"
check udp-sim "$WORK/sim-rqbus.txt" "type 3 COT 6, check word good"
# The watchdog's lines start with the port's address, as every line about a port does.
sed -e 's|remote="127.0.0.1:'"$r_field"'"|& silence="5"|' "$WORK/udp.xml" > "$WORK/udp-silence.xml"
"$TMHOST" run "$WORK/udp-silence.xml" --exec "wait 1" --exec "advance 6" --exec "wait 1" > "$WORK/udp-silence.txt" 2>&1
status udp-silence 0 $?
check udp-silence "$WORK/udp-silence.txt" "32,1,1 no packet from 127.0.0.1:$r_field for 6 s"
check udp-silence "$WORK/udp-silence.txt" "32,1,1 packets from 127.0.0.1:$r_field again after 6 s"
wait

# --- malformed station files: message naming file and line, exit 2 ---
printf '<station>\n  <port d="0x10" a="1" p="1">\n    <transport kind="tcp"/>\n  </port>\n</station>\n' > "$WORK/bad-transport.xml"
printf '<station>\n  <port d="zz" a="1" p="1"/>\n</station>\n' > "$WORK/bad-address.xml"
printf '<station>\n  <port d="1" a="1" p="1">\n    <transport kind="udp" local="127.0.0.1:5000"/>\n  </port>\n</station>\n' > "$WORK/missing.xml"
printf '<station>\n  <port d="1" a="1" p="1">\n</station>\n' > "$WORK/syntax.xml"
for name in bad-transport bad-address missing syntax; do
    "$TMHOST" run "$WORK/$name.xml" --seconds 1 > "$WORK/$name.txt" 2>&1
    status "$name" 2 $?
done
check bad-transport "$WORK/bad-transport.txt" "bad-transport.xml:3: unknown transport \"tcp\""
check bad-address "$WORK/bad-address.txt" "bad-address.xml:2: bad d=\"zz\""
check missing "$WORK/missing.txt" "missing.xml:3: udp transport needs local="
check syntax "$WORK/syntax.txt" "syntax.xml:"
check syntax "$WORK/syntax.txt" "XML syntax error"

# --- a UDP endpoint that cannot be bound ---
sed -e "s/127.0.0.1:47101/192.0.2.1:9/" "$EXAMPLES/udp-loopback.xml" > "$WORK/unbindable.xml"
"$TMHOST" run "$WORK/unbindable.xml" --seconds 1 > "$WORK/unbindable.txt" 2>&1
status unbindable 2 $?
check unbindable "$WORK/unbindable.txt" "unbindable.xml:7: port 32,1,1: cannot bind UDP 192.0.2.1:9"

# --- decode a committed capture ---
"$TMHOST" decode "$EXAMPLES/capture.txt" > "$WORK/decode.txt" 2>&1
status decode 0 $?
check decode "$WORK/decode.txt" "(N=5,COT=3) STATUSes -  [FA CE 01 00 00 00 05 02 03"
check decode "$WORK/decode.txt" "• STATUSes (5: 1 Q01) (6: 1 Q06) (7: B! QC4)"
check decode "$WORK/decode.txt" "• ANALOGs  (101: 1.500000 Q00)"
check decode "$WORK/decode.txt" "BAD CRC! -  [FA CE 01 00 00 00 07"
check decode "$WORK/decode.txt" "KORVEN-T  STATUSes -  [FA CE CC 01 02 03"
check decode "$WORK/decode.txt" "RQ-BUS  ??? -  [01 02 03]"

# --- every line of the demo's, a run's and a decode's --json output against the schema ---
"$TMHOST" decode "$EXAMPLES/capture.txt" --json > "$WORK/decode.json" 2>&1
# ... the same, byte for byte, in Russian: JSON is for programs.
in_russian "$TMHOST" decode "$EXAMPLES/capture.txt" --json > "$WORK/decode-ru.json" 2>&1
same_json decode-json-ru "$WORK/decode.json" "$WORK/decode-ru.json"
if /usr/bin/python3 "$(dirname "$0")/validate_json.py" "$SCHEMA" "$WORK/demo.json" "$WORK/udp.json" \
    "$WORK/decode.json" > "$WORK/schema.txt" 2>&1; then passes=$((passes + 1)); else
    echo "FAIL: schema:"; sed 's/^/    /' "$WORK/schema.txt"; failures=$((failures + 1))
fi

. "$(dirname "$0")/strict_cases.sh"
# shellcheck source=tests/tmhost/station_cases.sh
. "$(dirname "$0")/station_cases.sh"
# --- the bench host in Russian: --lang, the environment's language, the driver's from the station ---
# shellcheck source=tests/tmhost/lang_cases.sh
. "$(dirname "$0")/lang_cases.sh"

tmhost_cmd() { "$TMHOST" "$@"; }
CORRECTING=1
# shellcheck source=tests/tmhost/clock_cases.sh
. "$(dirname "$0")/clock_cases.sh"
# shellcheck source=tests/tmhost/field_cases.sh
. "$(dirname "$0")/field_cases.sh"

echo "tmhost: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
