# shellcheck shell=bash
# Sourced by tmhost_test.sh and tmhost_wine_test.sh, which set `tmhost_cmd` (how to run the bench host),
# WORK and CORRECTING (1: the driver's time correction runs in decode, as where the bench host keeps its
# clock; 0: it is off, as where the driver reads the computer's own clock). The time view's decisions
# against the driver's, offsets around every threshold, from decoded captures whose stamps set the
# driver's clock; decode never sets the computer's clock.

# A hex capture of KORVEN-IP-T time packets, one a second from 2026-12-18 12:00:00 by the PC clock, each
# OFFSET ms behind it (PC minus device) or OFFSET@STEP a STEP ms after the one before. The stamps follow
# the clock as the driver leaves it, as a recording's do: after an expected correction the PC clock
# reads the device's time.
clock_capture() { # offsets, expected decisions
    /usr/bin/python3 - "$1" "$2" << 'PYEOF'
import datetime, struct, sys
pc = int(datetime.datetime(2026, 12, 18, 12, tzinfo=datetime.timezone.utc).timestamp() * 1000)
offsets, wanted = sys.argv[1].split(), sys.argv[2].split()
for i, item in enumerate(offsets):
    offset, _, step = item.partition("@")
    if i:
        pc += int(step or 1000)
    device = pc - int(offset)
    stamp = datetime.datetime.fromtimestamp(pc // 1000, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S")
    frame = bytes([0x01, 0x18, 0x80, 0x01, 0x00]) + struct.pack("<IH", device // 1000, device % 1000)
    print(f"{stamp}.{pc % 1000:03d} {frame.hex(' ').upper()}")
    if wanted[i].startswith("corrected"):
        pc = device
PYEOF
}
# The decisions of a decode --json, "corrected:MOVED" for a correction; then its offsets.
clock_decisions() { # json file
    /usr/bin/python3 -c '
import json, sys
d, o = [], []
for line in open(sys.argv[1]):
    if line.startswith("{"):
        e = json.loads(line)
        if e["event"] == "time":
            d.append(e["decision"] + (":%d" % e["movedMs"] if e["decision"] == "corrected" else ""))
            o.append(str(e["offsetMs"]))
print(" ".join(d) + " / " + " ".join(o))' "$1"
}

while IFS='|' read -r name offsets wanted; do
    [ -z "$name" ] && continue
    if [ "$CORRECTING" = 0 ]; then wanted=$(echo "$wanted" | sed -E 's/[^ ]+/not-taken/g'); fi
    clock_capture "$offsets" "$wanted" > "$WORK/clock-$name.txt"
    tmhost_cmd decode "$WORK/clock-$name.txt" --time --json > "$WORK/clock-$name.json" 2>&1
    status "clock-$name" 0 $?
    # Offsets are measured against the capture's times: the table's, whatever was decided.
    want="$wanted / $(echo "$offsets" | sed -E 's/@[0-9]+//g')"
    got=$(clock_decisions "$WORK/clock-$name.json")
    if [ "$got" = "$want" ]; then passes=$((passes + 1)); else
        echo "FAIL: clock-$name: decisions / offsets"
        echo "    expected: $want"
        echo "    got:      $got"
        failures=$((failures + 1))
    fi
done << 'CASES'
tolerance-15|15 15|first-packet within-tolerance
tolerance-19|-19 -19|first-packet within-tolerance
tolerance-20|20 20|first-packet corrected:-20
tolerance-minus-20|-20 -20|first-packet corrected:20
taken-30|30 30|first-packet corrected:-30
taken-minus-49|-49 -49|first-packet corrected:49
taken-50|50 50|first-packet corrected:-50
taken-minus-51|-51 -51|first-packet corrected:51
step-999|999 999|first-packet corrected:-999
step-1000|1000 1000|first-packet corrected:-1000
step-minus-1001|-1001 -1001|first-packet corrected:1001
stable-16|0 16|first-packet within-tolerance
unstable-17|0 17|first-packet unstable
stable-minus-16|0 -16|first-packet within-tolerance
unstable-minus-17|0 -17|first-packet unstable
stable-then-corrected|20 36|first-packet corrected:-36
unstable-20-37|20 37|first-packet unstable
below-a-second-always|999 999 999 999|first-packet corrected:-999 unstable corrected:-999
guard-holds|1000 1000 1000 1000|first-packet corrected:-1000 unstable too-big
guard-holds-behind|-1000 -1000 -1000 -1000|first-packet corrected:1000 unstable too-big
guard-to-the-ms|1000 1000 1000 1000@299999|first-packet corrected:-1000 unstable too-big
guard-ends|1000 1000 1000 1000@300000|first-packet corrected:-1000 unstable corrected:-1000
CASES
# Nothing the driver did not report is counted as a correction.
if [ "$CORRECTING" = 0 ]; then
    absent clock-off "$WORK/clock-taken-30.json" '"decision":"corrected"'
    check clock-off-summary "$WORK/clock-taken-30.json" '"corrected":0'
fi

# Hex stamps of every kind set the driver's clock: a time of day on the day of the stamp before it (the
# next day past midnight), Unix seconds; a stamp that names no time leaves the clock where it was.
printf '%s\n' '2026-12-18T23:59:59,5 01 18 80 01 00 FF C8 25 6B F4 01' '00:00:00.500 01 18 80 01 00 00 C9 25 6B F4 01' \
    '1797638401.5 01 18 80 01 00 01 C9 25 6B F4 01' '12-5 01 18 80 01 00 02 C9 25 6B F4 01' > "$WORK/stamps.txt"
tmhost_cmd decode "$WORK/stamps.txt" --time > "$WORK/stamps.out" 2>&1
status stamps 0 $?
for text in 'device 18.12.2026 23:59:59.500  pc 18.12.2026 23:59:59.500  offset 0 ms' \
    'device 19.12.2026 00:00:00.500  pc 19.12.2026 00:00:00.500  offset 0 ms' \
    'device 19.12.2026 00:00:01.500  pc 19.12.2026 00:00:01.500  offset 0 ms' \
    'device 19.12.2026 00:00:02.500  pc 19.12.2026 00:00:01.500  offset -1000 ms'; do
    check stamps "$WORK/stamps.out" "$text"
done
if [ "$CORRECTING" = 0 ]; then
    check stamps "$WORK/stamps.out" "time correction is off in every device; the time view measures against the capture's times"
fi

# decode refuses --allow-clock by name; it never asks for the computer's clock to be set.
tmhost_cmd decode "$WORK/stamps.txt" --allow-clock > "$WORK/allow.out" 2> "$WORK/allow.err"
status decode-allow-clock 2 $?
check decode-allow-clock "$WORK/allow.err" "tmhost: decode --allow-clock: decoding never sets a clock"
absent decode-allow-clock "$WORK/allow.out" "device"
tmhost_cmd decode --help > "$WORK/decode-help.txt" 2>&1
absent decode-help "$WORK/decode-help.txt" "  --allow-clock"
check decode-help "$WORK/decode-help.txt" "capture's times"

# Time correction off by configuration: every time packet of either kind, at offsets around every
# threshold, is not taken, on every platform. The built-in simulators send once a minute and `advance`
# moves the run on, so no real time is waited for.
{
    echo '<station>'
    p=0
    for skew in -15 15 -20 20 -30 30 -49 49 -50 50 -1000 1000; do
        p=$((p + 1))
        echo "  <port d=\"1\" a=\"1\" p=\"$p\"><transport kind=\"sim-xalt\" interval=\"60000\" skew=\"$skew\"/>"
        echo "    <config><TMO_XALT xaltMac=\"FA:CE:CC:01:02:03\" xaltCorrTime=\"-\"/></config></port>"
        p=$((p + 1))
        echo "  <port d=\"1\" a=\"1\" p=\"$p\"><transport kind=\"sim-rqbus\" interval=\"60000\" skew=\"$skew\"/>"
        echo "    <config><TMO_QRBUS rqbTcorCorrTime=\"-\"/></config></port>"
    done
    echo '</station>'
} > "$WORK/clock-off.xml"
tmhost_cmd run "$WORK/clock-off.xml" --time --json --exec "advance 60" --exec "advance 60" --exec quit \
    > "$WORK/clock-off.json" 2>&1
status clock-off-run 0 $?
if /usr/bin/python3 -c '
import json, sys
seen = {}
for line in open(sys.argv[1]):
    if line.startswith("{"):
        e = json.loads(line)
        if e["event"] == "time":
            seen.setdefault(e["port"], []).append(e["decision"])
        if e["event"] == "time-summary" and (e["corrected"] or e["not-taken"] != 3):
            sys.exit("summary of " + e["port"] + ": " + line)
bad = {p: d for p, d in seen.items() if d != ["not-taken"] * 3}
if len(seen) != 24 or bad:
    sys.exit("%d ports with time packets; not all not-taken: %s" % (len(seen), bad))
' "$WORK/clock-off.json" > "$WORK/clock-off.err" 2>&1; then passes=$((passes + 1)); else
    echo "FAIL: clock-off-run:"; sed 's/^/    /' "$WORK/clock-off.err"; failures=$((failures + 1))
fi

# `advance` and the step guard: two devices 2.5 s apart correct the clock in turn, so the first one's
# next step is held off; `advance 300` moves the driver's tick counter and PC clock with the bench's, and
# its hold-off is over.
printf '<station>\n  <port d="0x10" a="1" p="1">\n    <transport kind="sim-xalt" unit="FACECC010201" skew="2500" interval="60000"/>\n    <config><TMO_XALT xaltMac="FA:CE:CC:01:02:01"/></config>\n  </port>\n  <port d="0x10" a="1" p="2">\n    <transport kind="sim-xalt" unit="FACECC010202" interval="60000"/>\n    <config><TMO_XALT xaltMac="FA:CE:CC:01:02:02"/></config>\n  </port>\n</station>\n' \
    > "$WORK/hold-off.xml"
tmhost_cmd run "$WORK/hold-off.xml" --time --json --exec help --exec "advance 60" --exec "advance 60" --exec "advance 60" \
    --exec "advance 60" --exec "advance 300" --exec quit > "$WORK/hold-off.json" 2>&1
status hold-off 0 $?
/usr/bin/python3 -c '
import json, sys
d = [json.loads(l) for l in open(sys.argv[1]) if l.startswith("{")]
print(" ".join(e["decision"] + ("(hold-off)" if e["holdOffMs"] else "") for e in d
               if e["event"] == "time" and e["port"] == "16,1,1"))' "$WORK/hold-off.json" > "$WORK/hold-off.txt"
tmhost_cmd run "$WORK/hold-off.xml" --only commands --exec "advance 300" --exec quit > "$WORK/hold-off.out" 2>&1
if [ "$CORRECTING" = 1 ]; then
    check hold-off "$WORK/hold-off.txt" "first-packet corrected(hold-off) within-tolerance(hold-off) unstable(hold-off) too-big(hold-off) corrected(hold-off)"
    check hold-off-line "$WORK/hold-off.out" "advance: the tick counter and the PC clock the driver sees, the watchdogs' clock and the built-in simulators' clocks, together moved 300 s on"
    check hold-off-help "$WORK/hold-off.json" 'advance N moves the tick counter and the PC clock the driver sees'
else
    check hold-off "$WORK/hold-off.txt" "not-taken not-taken not-taken not-taken not-taken not-taken"
    check hold-off-line "$WORK/hold-off.out" "not the driver's tick counter or PC clock, which are this computer's own here moved 300 s on"
    check hold-off-help "$WORK/hold-off.json" "advance N moves the watchdogs' clock and the built-in simulators' schedule; not the driver's"
fi

# The JSON of the above against the event schema.
if /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/validate_json.py" "$SCHEMA" "$WORK/clock-guard-holds.json" \
    "$WORK/clock-off.json" "$WORK/hold-off.json" > "$WORK/clock-schema.txt" 2>&1; then passes=$((passes + 1)); else
    echo "FAIL: clock-schema:"; sed 's/^/    /' "$WORK/clock-schema.txt"; failures=$((failures + 1))
fi
