#!/usr/bin/env bash
# The Wireshark dissectors under tshark: field values (-T fields) and the packet tree (-T json) of the
# committed captures, malformed and cut-short packets included. The captures must be what make_captures
# writes today. Exit 77 (skipped) when tshark is not installed.
set -u
MAKE_CAPTURES=$1
PLUGIN=$2
HERE=$3
# shellcheck source=tests/common/needs.sh
. "$HERE/../common/needs.sh"
rqb_needs tshark tshark
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# Root, or no writable home: tshark still runs plugins given with -X.
export HOME=$WORK
ts() { tshark -X lua_script:"$PLUGIN" "$@" 2> "$WORK/stderr"; }

"$MAKE_CAPTURES" "$WORK" || fail "make_captures"
for c in rqbus rqbus-same-id korven; do
    cmp -s "$WORK/$c.pcapng" "$HERE/captures/$c.pcapng" ||
        fail "captures/$c.pcapng differs from what make_captures writes (run it: make_captures tests/wireshark/captures)"
done

RQB_FIELDS=(frame.number rqbus.direction rqbus.sender rqbus.n rqbus.type rqbus.type_name rqbus.cot rqbus.cot_name
    rqbus.item.number rqbus.q
    rqbus.status.value rqbus.analog.value rqbus.stamp rqbus.stamp.iv rqbus.control.number rqbus.control.kind
    rqbus.time rqbus.check.status _ws.expert.message)
KOR_FIELDS=(frame.number korven.unit korven.kind korven.time korven.block korven.first korven.index korven.value
    korven.word korven.status.value _ws.expert.message)
fields() { # capture, field names...
    local capture=$1
    shift
    local args=()
    for f in "$@"; do args+=(-e "$f"); done
    ts -r "$HERE/captures/$capture" -T fields -E separator='|' -E occurrence=a -E aggregator=, "${args[@]}" "${OPTS[@]}"
}
compare() { # name, expected file, actual file
    if ! diff -u "$2" "$3" > "$WORK/diff"; then
        fail "$1: fields differ from $(basename "$2")"
        sed 's/^/    /' "$WORK/diff" | head -n 40
    fi
}

# Decode As on the captures' ports, the password given as the rqbus preference.
OPTS=(-o rqbus.password:bench-secret -d udp.port==47101,rqbus -d udp.port==47201,korven)
fields rqbus.pcapng "${RQB_FIELDS[@]}" > "$WORK/rqbus.txt"
compare rqbus "$HERE/expected/rqbus.fields" "$WORK/rqbus.txt"
fields korven.pcapng "${KOR_FIELDS[@]}" > "$WORK/korven.txt"
compare korven "$HERE/expected/korven.fields" "$WORK/korven.txt"
# A device with the host's id: the direction, the answers and the Info column follow the COT alone.
fields rqbus-same-id.pcapng "${RQB_FIELDS[@]}" _ws.col.Info > "$WORK/same-id.txt"
compare rqbus-same-id "$HERE/expected/rqbus-same-id.fields" "$WORK/same-id.txt"

# Without the password no check word of the protected frames holds, and the expert info says why.
OPTS=(-d udp.port==47101,rqbus)
fields rqbus.pcapng frame.number rqbus.check.status _ws.expert.message > "$WORK/nopass.txt"
grep -qx '1|bad|Check word does not match (no password set in the rqbus preferences)' "$WORK/nopass.txt" ||
    fail "no password: frame 1 $(sed -n 1p "$WORK/nopass.txt")"
grep -qx '16|none (0)|' "$WORK/nopass.txt" || fail "no password: frame 16 $(sed -n 16p "$WORK/nopass.txt")"
OPTS=(-o rqbus.verify:FALSE -d udp.port==47101,rqbus)
fields rqbus.pcapng frame.number rqbus.check.status > "$WORK/noverify.txt"
grep -qx '1|not verified' "$WORK/noverify.txt" || fail "verify off: frame 1 $(sed -n 1p "$WORK/noverify.txt")"

# Heuristics alone (no Decode As): the frames on other ports are found, the too short ones are not claimed.
OPTS=(-o rqbus.password:bench-secret)
fields rqbus.pcapng frame.number frame.protocols rqbus.sender > "$WORK/heur-rqbus.txt"
grep -qx '23|raw:ip:udp:rqbus|0x00000077' "$WORK/heur-rqbus.txt" || fail "heuristic: rqbus frame 23"
grep -qx '22|raw:ip:udp:data|' "$WORK/heur-rqbus.txt" || fail "heuristic: a 5-byte packet is claimed"
[ "$(grep -c ':rqbus|' "$WORK/heur-rqbus.txt")" = 22 ] || fail "heuristic: not every rqbus frame found"
fields korven.pcapng frame.number frame.protocols > "$WORK/heur-korven.txt"
grep -qx '11|raw:ip:udp:korven' "$WORK/heur-korven.txt" || fail "heuristic: korven packet 11"
grep -qx '10|raw:ip:udp:data' "$WORK/heur-korven.txt" || fail "heuristic: a packet of no form is claimed"

# The packet tree as JSON: values inside the trees, and no Lua error anywhere.
OPTS=(-o rqbus.password:bench-secret -d udp.port==47101,rqbus -d udp.port==47201,korven)
ts -r "$HERE/captures/rqbus.pcapng" -T json "${OPTS[@]}" > "$WORK/rqbus.json" || fail "tshark -T json rqbus"
ts -r "$HERE/captures/korven.pcapng" -T json "${OPTS[@]}" > "$WORK/korven.json" || fail "tshark -T json korven"
/usr/bin/python3 "$HERE/check_json.py" "$WORK/rqbus.json" "$WORK/korven.json" || fail "JSON trees"
for c in rqbus korven; do
    ts -r "$HERE/captures/$c.pcapng" -V "${OPTS[@]}" > "$WORK/$c.verbose"
    if grep -q "Lua Error" "$WORK/$c.verbose" "$WORK/stderr"; then
        fail "$c: a Lua error"
        grep -m 3 "Lua Error" "$WORK/$c.verbose"
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "dissectors: all checks passed"
