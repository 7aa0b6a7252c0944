# shellcheck shell=bash
# Sourced by tmhost_test.sh and tmhost_wine_test.sh: what the bench host says about a station's <config>
# (the tags and properties the driver reads, values it reads otherwise than written, --strict), how it
# reads a station's text (UTF-8, or windows-1251 where declared; the driver gets code page 1251), and
# control characters escaped in station errors. Needs WORK, TMHOST (the program or a function) and
# checks.sh.

# A port with no field device, whose RQ-BUS device carries the attributes ($1) and children ($2).
qrbus() {
    printf '<station>\n  <port d="16" a="1" p="1">\n    <transport kind="none"/>\n    <config>\n      <TMO_QRBUS qrbBaseTma="3:7" %b>%b</TMO_QRBUS>\n    </config>\n  </port>\n</station>\n' "$1" "$2"
}
controls() { # one control per argument, each the attributes of a <TMO_QRB_CTRL>
    local c out='\n        <TMO_QRB_CTRLS>'
    for c in "$@"; do out="$out\n          <TMO_QRB_CTRL $c/>"; done
    printf '%s\n        </TMO_QRB_CTRLS>\n      ' "$out"
}

# --- <config>: warnings name FILE:LINE and the likely name; the run goes on (exit 0) ---
qrbus 'qrbBaseTMA="3:7"' '' > "$WORK/w-property.xml"
qrbus '' "$(controls 'qrbCtlNum="12abc" qrbCtlTma="3:7:12"')" > "$WORK/w-trailing.xml"
qrbus '' "$(controls 'qrbCtlNum=" 0x10" qrbCtlTma="3:7:13"')" > "$WORK/w-blank-hex.xml"
qrbus '' "$(controls 'qrbCtlNum="70000" qrbCtlTma="3:7:12"')" > "$WORK/w-range.xml"
qrbus '' "$(controls 'qrbCtlNum="12" qrbCtlTma="3:7:0"')" > "$WORK/w-control-tma.xml"
qrbus '' "$(controls 'qrbCtlNum="12" qrbCtlTma="3:7:12" qrbCtlAddit="yes"')" > "$WORK/w-char.xml"
qrbus 'qrbUseCrc="off"' '' > "$WORK/w-use-crc.xml"
qrbus 'rqbTcorCorrTime="1"' '' > "$WORK/w-flag.xml"
qrbus 'xaltMac="FACECC010203"' '' > "$WORK/w-other-kind.xml"
qrbus '\n                 rqbTcorTimeValidityStatus="3:7"' '' > "$WORK/w-line.xml"
qrbus '' '\n        <TMO_QRB_CTL qrbCtlNum="12"/>\n      ' > "$WORK/w-tag.xml"
qrbus '' '\n        <TMO_QRB_CTRL qrbCtlNum="12"/>\n      ' > "$WORK/w-place.xml"
case_station w-device '<station>\n  <port d="1" a="1" p="1">\n    <transport kind="none"/>\n    <config>\n      <TMO_XALTT/>\n    </config>\n  </port>\n</station>\n'
case_station w-second '<station>\n  <port d="1" a="1" p="1">\n    <transport kind="none"/>\n    <config>\n      <TMO_XALT/>\n      <TMO_XALT xaltMac="FACECC010203"/>\n    </config>\n  </port>\n</station>\n'
case_station w-xalt '<station>\n  <port d="1" a="1" p="1">\n    <transport kind="none"/>\n    <config>\n      <TMO_XALT>\n        <xaltStatus xaltStatusIdx="-1" xaltStatusTma="5:2:1 x"/>\n      </TMO_XALT>\n    </config>\n  </port>\n</station>\n'
while IFS='|' read -r name want text; do
    [ -n "$name" ] || continue
    expect_run "$name" "$want" "$name.xml:$text" --exec quit
    expect_run "$name" 2 "tmhost: --strict: the station is not run (1 warning)" --strict --exec quit
    check "$name-strict" "$WORK/$name.txt" "$name.xml:$text"
    absent "$name-strict" "$WORK/$name.txt" "attach "
done <<'CASES'
w-property|0|5: warning: no device kind reads `qrbBaseTMA` in <TMO_QRBUS>; did you mean `qrbBaseTma`?
w-trailing|0|7: warning: `qrbCtlNum="12abc"`: the driver reads 12 and ignores "abc"
w-blank-hex|0|7: warning: `qrbCtlNum=" 0x10"`: the driver reads 0 and ignores "x10"
w-range|0|7: warning: `qrbCtlNum="70000"`: 70000 is above 65535: the node makes no control
w-control-tma|0|7: warning: `qrbCtlTma="3:7:0"`: no control address: the driver reads the object number 3 under qrbBaseTma
w-char|0|7: warning: `qrbCtlAddit="yes"`: only the first character counts: an ordinary control
w-use-crc|0|5: warning: `qrbUseCrc="off"`: only the first character counts: check words on
w-flag|0|5: warning: `rqbTcorCorrTime="1"`: neither + nor -: the default applies (+)
w-other-kind|0|5: warning: the driver reads `xaltMac` in <TMO_XALT>, not in <TMO_QRBUS>
w-line|0|6: warning: `rqbTcorTimeValidityStatus="3:7"`: no object address (a:b:c, a 0..255, b 1..255, c 1..65534): not configured
w-tag|0|6: warning: no device kind reads <TMO_QRB_CTL> in <TMO_QRBUS>; did you mean <TMO_QRB_CTRLS>?
w-place|0|6: warning: the driver reads <TMO_QRB_CTRL> only in <TMO_QRB_CTRLS>
w-device|1|5: warning: no device kind reads <TMO_XALTT>; did you mean <TMO_XALT>?
w-second|0|6: warning: a second <TMO_XALT> in the port: the driver ignores it (first on line 5)
CASES
# Two doubts in one value, each said.
expect_run w-xalt 0 'w-xalt.xml:6: warning: `xaltStatusIdx="-1"`: the driver reads 4294967295 (a sign counts modulo 2^32); 4294967295 is above 31: the node is skipped' --exec quit
check w-xalt "$WORK/w-xalt.txt" 'w-xalt.xml:6: warning: `xaltStatusTma="5:2:1 x"`: the driver reads 5:2:1 and ignores " x"'
# With --json the warnings are events, the texts in UTF-8.
qrbus 'qrbBaseTMA="3:7"' '\n        <TMO_QRB_CTRLS_Т/>\n      ' > "$WORK/w-json.xml"
"$TMHOST" run "$WORK/w-json.xml" --json --exec quit > "$WORK/w-json.json" 2>&1
check w-json "$WORK/w-json.json" '"line":5,"text":"no device kind reads `qrbBaseTMA` in <TMO_QRBUS>; did you mean `qrbBaseTma`?"}'
check w-json "$WORK/w-json.json" '"event":"warning","file":"'"$WORK"'/w-json.xml","line":6,"text":"no device kind reads <TMO_QRB_CTRLS_Т> in <TMO_QRBUS>; did you mean <TMO_QRB_CTRLS>?"}'
if [ -n "${SCHEMA:-}" ]; then
    if /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/validate_json.py" "$SCHEMA" "$WORK/w-json.json" > "$WORK/w-schema.txt" 2>&1
    then passes=$((passes + 1)); else
        echo "FAIL: w-json schema:"; sed 's/^/    /' "$WORK/w-schema.txt"; failures=$((failures + 1))
    fi
fi
# What the examples, the demo and plain values give: no warning.
qrbus 'qrbUseCrc="0" qrbPassw="a b" rqbTcorCorrTime="-" rqbTcorTrigCom="$1F" rqbTcorTimeValidityStatus=" 3:7:900"' \
    "$(controls 'qrbCtlNum="0x0C" qrbCtlTma="5 : 6 : 17"' 'qrbCtlNum="13" qrbCtlTma="13" qrbCtlAddit="+"')" > "$WORK/w-none.xml"
cp "$EXAMPLES/simulated.xml" "$WORK/w-example.xml"
for name in w-none w-example; do
    expect_run "$name" 0 "== summary ==" --strict --exec quit
    absent "$name" "$WORK/$name.txt" "warning"
done

# --- text: UTF-8, or windows-1251 where declared; the driver's texts shown in UTF-8 ---
# The password "пароль-7" gives the same check word (14 C8 13 F9) in the driver's first command frame
# whichever way the file is written, and the Cyrillic tag shows as written.
FRAME='(N=0,COT=6) CONTROL  -  [FA CE 01 00 00 00 00 03 06 0C 00 81 14 C8 13 F9]'
PW_UTF8='qrbPassw="пароль-7"'
PW_1251=$(printf 'qrbPassw="\xef\xe0\xf0\xee\xeb\xfc-7"')
qrbus "$PW_UTF8" "$(controls 'qrbCtlNum="12" qrbCtlTma="3:7:12"')" > "$WORK/e-utf8.xml"
{ printf '<?xml version="1.0" encoding="windows-1251"?>\n'; qrbus "$PW_1251" "$(controls 'qrbCtlNum="12" qrbCtlTma="3:7:12"')"; } > "$WORK/e-1251.xml"
{ printf '\xef\xbb\xbf'; qrbus "$PW_UTF8" "$(controls 'qrbCtlNum="12" qrbCtlTma="3:7:12"')"; } > "$WORK/e-bom.xml"
for name in e-utf8 e-1251 e-bom; do
    expect_run "$name" 0 "$FRAME" --exec "control 3:7:12 on 5" --exec quit
done
# Against a simulated device with the same password: every check word good, both ways.
case_station e-sim '<station>\n  <port d="16" a="1" p="1">\n    <transport kind="sim-rqbus" password="пароль-7"/>\n    <objects class="status" a="3" b="7" numbers="1-4"/>\n    <config>\n      <TMO_QRBUS qrbBaseTma="3:7" qrbPassw="пароль-7"/>\n    </config>\n  </port>\n</station>\n'
expect_run e-sim 0 "bad check words 0" --exec "wait 1" --exec quit
check e-sim "$WORK/e-sim.txt" "STATUSes"
absent e-sim "$WORK/e-sim.txt" "BAD CRC!"
case_station e-tag '<station>\n  <port d="1" a="1" p="1">\n    <transport kind="none"/>\n    <config>\n      <TMO_QRBUS_Т/>\n    </config>\n  </port>\n</station>\n'
expect_run e-tag 1 "RQ-BUS: ktAllocDev(TMO_QRBUS_Т): unknown tag!" --exec quit
check e-tag "$WORK/e-tag.txt" "1,1,1 attach TMO_QRBUS_Т: FAILED"
"$TMHOST" run "$WORK/e-tag.xml" --json --exec quit > "$WORK/e-tag.json" 2>&1
check e-tag-json "$WORK/e-tag.json" '"text":"RQ-BUS: ktAllocDev(TMO_QRBUS_Т): unknown tag!"'

# What the file or the code page cannot hold is refused, with FILE:LINE.
qrbus 'qrbPassw="пароль ₽"' '' > "$WORK/e-rouble.xml"
{ printf '<?xml version="1.0" encoding="windows-1251"?>\n'; qrbus 'qrbPassw="\x98"' ''; } > "$WORK/e-0x98.xml"
qrbus "$PW_1251" '' > "$WORK/e-undeclared.xml"
{ printf '<?xml version="1.0" encoding="koi8-r"?>\n'; qrbus '' ''; } > "$WORK/e-koi8.xml"
printf '\xff\xfe<\0s\0t\0a\0t\0i\0o\0n\0/\0>\0\n\0' > "$WORK/e-utf16.xml"
printf '<\0s\0t\0a\0t\0i\0o\0n\0/\0>\0\n\0' > "$WORK/e-utf16-no-bom.xml"
while IFS='|' read -r name text; do
    expect_run "$name" 2 "$name.xml:$text" --exec quit
done <<'CASES'
e-rouble|5: `qrbPassw` holds U+20BD, which code page 1251 cannot hold (the driver takes its texts in windows-1251)
e-0x98|6: byte 0x98, which is no character of windows-1251
e-undeclared|5: byte 0xEF is not UTF-8; save the file as UTF-8, or declare its code page: <?xml version="1.0" encoding="windows-1251"?>
e-koi8|1: the encoding "koi8-r" is not read (UTF-8 or windows-1251); save the file as UTF-8
e-utf16|1: the file is UTF-16 text; save the file as UTF-8
e-utf16-no-bom|1: the file is UTF-16 text; save the file as UTF-8
CASES

# --- station errors show control characters escaped, never raw ---
case_station x-number '<station>\n  <port d="1\033[31m" a="1" p="1">\n    <transport kind="none"/>\n  </port>\n</station>\n'
case_station x-reference '<station>\n  <port d="1&#x1B;[2J" a="1" p="1">\n    <transport kind="none"/>\n  </port>\n</station>\n'
case_station x-setting '<station>\n  <port d="1" a="1" p="1">\n    <transport kind="sim-rqbus" interval="1&#9;0"/>\n  </port>\n</station>\n'
case_station x-text '<station>\n  <port d="1" a="1" p="1">\n    <transport kind="none"/>a\033b\n  </port>\n</station>\n'
case_station x-class '<station>\n  <port d="1" a="1" p="1">\n    <transport kind="none"/>\n    <objects class="st&#13;atus" a="1" b="1" numbers="1"/>\n  </port>\n</station>\n'
while IFS='|' read -r name text; do
    expect_run "$name" 2 "$name.xml:$text" --exec quit
    if grep -q $'[\x01-\x08\x0b-\x1f]' "$WORK/$name.txt"; then
        echo "FAIL: $name: a raw control character in the output"
        failures=$((failures + 1))
    fi
done <<'CASES'
x-number|2: bad d="1\x1B[31m" (a number from 0 to 4294967294)
x-reference|2: bad d="1\x1B[2J" (a number from 0 to 4294967294)
x-setting|3: bad interval="1\t0" (a number from 10 to 3600000)
x-text|3: text "a\x1Bb" in <port> (it holds elements and attributes only)
x-class|4: unknown object class "st\ratus" (status or analog)
CASES

# A generated station with one mistake many times: the first hundred warnings, then their count.
{
    printf '<station>\n  <port d="1" a="1" p="1">\n    <transport kind="none"/>\n    <config>\n      <TMO_QRBUS>\n        <TMO_QRB_CTRLS>\n'
    for i in $(seq 1 300); do printf '          <TMO_QRB_CTRL qrbCtlNum="%dx"/>\n' "$i"; done
    printf '        </TMO_QRB_CTRLS>\n      </TMO_QRBUS>\n    </config>\n  </port>\n</station>\n'
} > "$WORK/w-many.xml"
expect_run w-many 0 'w-many.xml: 200 more warnings' --exec quit
check w-many "$WORK/w-many.txt" 'w-many.xml:106: warning: `qrbCtlNum="100x"`: the driver reads 100 and ignores "x"'
absent w-many "$WORK/w-many.txt" '`qrbCtlNum="101x"`'
expect_run w-many 2 'tmhost: --strict: the station is not run (300 warnings)' --strict --exec quit

# The emulated machine's signals, and captures (tmhost.exe reads hex text only); tmhost.exe has the
# console's Ctrl-C, which a test cannot send.
[ -n "${ON_WINE:-}" ] && return 0

# A recording of the simulated device decodes with the same Cyrillic password on the command line.
"$TMHOST" run "$WORK/e-sim.xml" --record "$WORK/e-sim.pcapng" --exec quit > "$WORK/e-record.txt" 2>&1
status e-record 0 $?
"$TMHOST" decode "$WORK/e-sim.pcapng" --password "пароль-7" > "$WORK/e-decode.txt" 2>&1
status e-decode 0 $?
check e-decode "$WORK/e-decode.txt" "(N=0,COT=3) STATUSes -  [FA CE "
absent e-decode "$WORK/e-decode.txt" "BAD CRC!"
"$TMHOST" decode "$WORK/e-sim.pcapng" --password "₽" > "$WORK/e-decode-rouble.txt" 2>&1
status e-decode-rouble 2 $?
check e-decode-rouble "$WORK/e-decode-rouble.txt" "tmhost: --password holds U+20BD, which code page 1251 cannot hold"
# --- SIGTERM while a large station loads: the load ends at once, status 130 ---
# The station comes through a FIFO: the bench host has opened it and is reading when the test's open
# returns, and waits for the rest, which never comes; its standard error is a FIFO too, read with a
# bound, so a load that ignores the signal fails the test instead of hanging it.
mkfifo "$WORK/load.fifo" "$WORK/load-err.fifo"
# Should the bench host end before it opens the station, the subshell opens the FIFO instead, so that the
# test's own open returns.
(
    "$TMHOST" run "$WORK/load.fifo" --exec quit > "$WORK/load.txt" 2> "$WORK/load-err.fifo"
    rc=$?
    : <> "$WORK/load.fifo"
    exit $rc
) &
load_shell=$!
exec 4< "$WORK/load-err.fifo"
exec 3> "$WORK/load.fifo"
load_pid=$(cat "/proc/$load_shell/task/$load_shell/children")
{
    printf '<station>\n  <port d="1" a="1" p="1">\n    <transport kind="none"/>\n    <config>\n      <TMO_QRBUS>\n'
    printf '        <TMO_QRB_CTRLS>\n'
    for i in $(seq 1 20000); do printf '          <TMO_QRB_CTRL qrbCtlNum="%d" qrbCtlTma="3:7:%d"/>\n' "$i" "$i"; done
} >&3
kill -TERM $load_pid
if IFS= read -r -t 30 -u 4 line; then
    check load-sigterm <(echo "$line") "tmhost: interrupted while loading the station"
else
    echo "FAIL: load-sigterm: no word within 30 s of SIGTERM while loading"
    failures=$((failures + 1))
fi
exec 3>&- 4<&-
wait "$load_shell"
status load-sigterm 130 $?
