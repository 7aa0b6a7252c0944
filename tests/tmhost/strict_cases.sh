# Sourced by tmhost_test.sh: what the bench host refuses and what it says about it, its command line,
# its watchdogs (moved on by `advance`, never by waiting) and its end-of-run summary.

P='<station>\n  <port d="1" a="1" p="1">\n    <transport kind="none"/>\n  </port>\n'
case_station all-ff '<station>\n  <port d="0xFFFFFFFF" a="1" p="1">\n    <transport kind="none"/>\n  </port>\n</station>\n'
expect_run all-ff 2 'all-ff.xml:2: bad d="0xFFFFFFFF" (a number from 0 to 4294967294)' --exec describe
{
    echo '<station>'
    for i in $(seq 1 65); do echo "  <port d=\"1\" a=\"1\" p=\"$i\"><transport kind=\"none\"/></port>"; done
    echo '</station>'
} > "$WORK/ports65.xml"
expect_run ports65 2 'ports65.xml:66: more than 64 ports (the bench host serves 64 at most)'
case_station sim-range '<station>\n  <port d="1" a="1" p="1">\n    <transport kind="sim-rqbus" statuses="1-8,x"/>\n  </port>\n</station>\n'
expect_run sim-range 2 'sim-range.xml:3: bad statuses="1-8,x" (numbers and ranges from 1 to 65535 such as 1-8,12; "x" is not one)'
case_station typo '<station>\n  <port d="1" a="1" p="1">\n    <transport kind="sim-rqbus" pasword="x"/>\n  </port>\n</station>\n'
expect_run typo 2 'typo.xml:3: unknown attribute `pasword` of <transport>; did you mean `password`?'
case_station speed '<station>\n  <port d="1" a="1" p="1" speed="9600">\n    <transport kind="none"/>\n  </port>\n</station>\n'
expect_run speed 2 'speed.xml:2: unknown attribute `speed` of <port> (it takes d, a, p, code, link)'
case_station two-roots "$P</station>\n<station/>\n"
expect_run two-roots 2 'two-roots.xml:6: a second root element <station> (a file holds one <station>)'
case_station duplicate "$P  <port d=\"0x1\" a=\"1\" p=\"1\">\n    <transport kind=\"none\"/>\n  </port>\n</station>\n"
expect_run duplicate 2 'duplicate.xml:5: port d=1 a=1 p=1 again (first on line 2)'
case_station no-transport '<station>\n  <port d="1" a="1" p="1">\n    <objects class="status" a="3" b="7" numbers="1"/>\n  </port>\n</station>\n'
expect_run no-transport 2 'no-transport.xml:2: <port> needs a <transport> (kind sim-rqbus, sim-xalt, udp or none)'
case_station p70000 '<station>\n  <port d="1" a="1" p="70000">\n    <transport kind="none"/>\n  </port>\n</station>\n'
expect_run p70000 2 'p70000.xml:2: bad p="70000" (a number from 0 to 65535)'
case_station octal '<station>\n  <port d="1" a="1" p="010">\n    <transport kind="none"/>\n  </port>\n</station>\n'
expect_run octal 2 'octal.xml:2: bad p="010" (a number from 0 to 65535, without leading zeros)'
case_station element '<station>\n  <port d="1" a="1" p="1">\n    <transprt kind="none"/>\n  </port>\n</station>\n'
expect_run element 2 'element.xml:3: unknown element <transprt> in <port>; did you mean <transport>?'
case_station endpoint '<station>\n  <port d="1" a="1" p="1">\n    <transport kind="udp" local="localhost:x" remote="127.0.0.1:9"/>\n  </port>\n</station>\n'
expect_run endpoint 2 'endpoint.xml:3: bad local endpoint "localhost:x" (the port must be a number from 1 to 65535)'
case_station hostname '<station>\n  <port d="1" a="1" p="1">\n    <transport kind="udp" local="bench.example:4000" remote="127.0.0.1:9"/>\n  </port>\n</station>\n'
expect_run hostname 2 'hostname.xml:3: bad local endpoint "bench.example:4000" (the host must be a numeric IPv4 address'
case_station tag '<station>\n  <port d="1" a="1" p="1">\n    <transport kind="none"/>\n    <config>\n      <TMO_QRBUSS/>\n    </config>\n  </port>\n</station>\n'
expect_run tag 1 '1,1,1 attach TMO_QRBUSS: FAILED, the driver has no device of this tag' --exec quit

# Text where the file holds only elements, binary junk, empty list items, and object tables too big to keep.
case_station text '<station>\n  <port d="1" a="1" p="1">\n    <transport kind="none"/>hello\n  </port>\n</station>\n'
expect_run text 2 'text.xml:3: text "hello" in <port> (it holds elements and attributes only)'
case_station config-text '<station>\n  <port d="1" a="1" p="1">\n    <transport kind="none"/>\n    <config><TMO_QRBUS>3:7</TMO_QRBUS></config>\n  </port>\n</station>\n'
expect_run config-text 2 'config-text.xml:4: text "3:7" in <TMO_QRBUS> (it holds elements and attributes only)'
case_station nul '<station>\n  <port d="1" a="1" p="1">\n\0'
expect_run nul 2 'nul.xml:3: a NUL byte (a station file is XML text)'
case_station empty ''
expect_run empty 2 'empty.xml:1: XML syntax error (XML_ERROR_EMPTY_DOCUMENT)'
case_station empty-item '<station>\n  <port d="1" a="1" p="1">\n    <transport kind="none"/>\n    <objects class="status" a="1" b="1" numbers="1,,2"/>\n  </port>\n</station>\n'
expect_run empty-item 2 'empty-item.xml:4: bad numbers="1,,2" (numbers and ranges from 0 to 65535 such as 1-8,12; an empty item)'
{
    echo '<station>'
    echo '  <port d="1" a="1" p="1">'
    echo '    <transport kind="none"/>'
    printf '    <objects class="status" a="1" b="1" numbers="%s0"/>\n' "$(printf '0-65535,%.0s' $(seq 1 2000))"
    for b in $(seq 0 16); do echo "    <objects class=\"analog\" a=\"2\" b=\"$b\" numbers=\"0-65535\"/>"; done
    echo '  </port>'
    echo '</station>'
} > "$WORK/objects.xml"
expect_run objects 2 'objects.xml:20: more than 1048576 configured objects in the station (the bench host keeps 1048576 at most)'

# A malformed --exec command is named, the rest of the script still runs, and the status says so.
cp "$EXAMPLES/simulated.xml" "$WORK/exec-error.xml"
while IFS=@ read -r command text; do
    expect_run exec-error 2 "$text" --exec "$command" --exec summary --exec quit
    check exec-error "$WORK/exec-error.txt" "16,1,1: frames in "
done <<'CASES'
contrl 3:7:12 on@unknown command "contrl" (help lists them)
control 3:7:12 maybe@usage: control A:B:C on|off [ref]
control 3:7:12 on -1@bad reference "-1"
wait x@usage: wait SECONDS (0 to 86400)
filter noise@cannot filter on "noise"
link 9,9,9 0@no port 9,9,9
CASES

# --- simulate: unknown settings and bad values ---
expect_cli() { # name, status, text, which stream (out/err), arguments...
    local name=$1 want=$2 text=$3 stream=$4
    shift 4
    "$TMHOST" "$@" > "$WORK/$name.out" 2> "$WORK/$name.err"
    status "$name" "$want" $?
    check "$name" "$WORK/$name.$stream" "$text"
}
expect_cli set-key 2 'tmhost: --set pasword: unknown setting `pasword` of sim-rqbus; did you mean `password`?' err \
    simulate rqbus 127.0.0.1:9 127.0.0.1:9 --set pasword=x
expect_cli set-value 2 'tmhost: --set blocks: bad blocks="9" (a number from 1 to 4)' err \
    simulate xalt 127.0.0.1:9 127.0.0.1:9 --set blocks=9
expect_cli set-twice 2 'tmhost: --set interval given twice' err \
    simulate rqbus 127.0.0.1:9 127.0.0.1:9 --set interval=10 --set interval=20
expect_cli sim-endpoint 2 'tmhost: bad local endpoint "127.0.0.1" (HOST:PORT, such as 127.0.0.1:47101)' err \
    simulate xalt 127.0.0.1 127.0.0.1:9

# --- the command line ---
expect_cli no-args 2 'tmhost: a subcommand is needed: demo, run, decode, simulate or help' err
expect_cli help 0 'Usage: tmhost [OPTIONS] [SUBCOMMAND]' out --help
expect_cli help-run 0 '--exec TEXT' out run --help
expect_cli help-word 0 'Usage: tmhost decode [OPTIONS] capture' out help decode
expect_cli version 0 "tmhost $VERSION" out --version
expect_cli unknown-sub 2 'tmhost: unknown subcommand "dmeo"; did you mean demo?' err dmeo
expect_cli unknown-option 2 'tmhost: The following argument was not expected: --bogus' err decode "$EXAMPLES/capture.txt" --bogus
# A misspelt option: the one it was likely meant as (a typing mistake, or a shortening in order).
while IFS=@ read -r text args; do
    # shellcheck disable=SC2086 # the arguments are words
    expect_cli did-you-mean 2 "$text" err $args
    absent did-you-mean "$WORK/did-you-mean.err" "not expected"
done <<CASES
tmhost: unknown option --secs; did you mean --seconds?@run $EXAMPLES/simulated.xml --secs 3
tmhost: unknown option --secnds; did you mean --seconds?@run $EXAMPLES/simulated.xml --secnds=3
tmhost: unknown option --jsno; did you mean --json?@demo --jsno
tmhost: unknown option --pasword; did you mean --password?@decode $EXAMPLES/capture.txt --pasword x
tmhost: unknown option --st; did you mean --set?@simulate rqbus 127.0.0.1:9 127.0.0.1:9 --st sender=2
tmhost: unknown option --verison; did you mean --version?@--verison
CASES
# --version on a driver file that is not there says so.
expect_cli version-missing 1 'driver /nonexistent/librqbdrv.so: version unknown (cannot open /nonexistent/librqbdrv.so: No such file or directory)' out \
    --version --driver /nonexistent/librqbdrv.so
expect_cli demo-seconds 2 'tmhost demo --help shows the usage' err demo --seconds 1
expect_cli demo-extra 2 'The following argument was not expected: extra' err demo extra
expect_cli bad-only 2 'tmhost: --only: cannot filter on "noise"' err demo --only noise
expect_cli seconds-zero 2 '--seconds' err run "$EXAMPLES/simulated.xml" --seconds 0

# --- watchdogs: a UDP device that never answers, with the bench host's clock moved on ---
port=$((base + 10))
printf '<station>\n  <port d="0x20" a="1" p="1">\n    <transport kind="udp" local="127.0.0.1:%s" remote="127.0.0.1:%s" silence="5"/>\n    <objects class="status" a="3" b="7" numbers="1-4"/>\n    <config>\n      <TMO_QRBUS qrbBaseTma="3:7">\n        <TMO_QRB_CTRLS>\n          <TMO_QRB_CTRL qrbCtlNum="12" qrbCtlTma="3:7:12"/>\n        </TMO_QRB_CTRLS>\n      </TMO_QRBUS>\n    </config>\n  </port>\n</station>\n' \
    "$port" "$((port + 1))" > "$WORK/silent.xml"
expect_run silent 0 "no result for control 3:7:12 ON, cmdRef 71 after 20 s: likely no answer from the device: no packet on the port since the command" \
    --exec "control 3:7:12 on 71" --exec "control 3:7:12 off 72" --exec "control 9:9:9 on 73" --exec "advance 21" --exec quit
check silent "$WORK/silent.txt" "32,1,1 no result for control 3:7:12 OFF, cmdRef 72 after 20 s: likely the lock-out of the earlier command control 3:7:12 cmdRef 71, which had no result yet"
check silent "$WORK/silent.txt" "no result for control 9:9:9 ON, cmdRef 73: control 9:9:9 is not configured (no subscription of the driver names it)"
check silent "$WORK/silent.txt" "32,1,1 no packet from 127.0.0.1:$((port + 1)) for 2"
check silent "$WORK/silent.txt" "32,1,1: frames in 0, out 1, bad check words 0; commands 2 (0 done, 0 failed, 2 no result, 0 waiting); configured, never received: status 3:7:1-4"
check silent "$WORK/silent.txt" "32,1,1 link up (1)"

# --- filters: --only and `filter` ---
"$TMHOST" demo --only results > "$WORK/only.txt" 2>&1
status only 0 $?
check only "$WORK/only.txt" "result record: msgCode 7, cmdRef 5001, success 1"
if grep -qE '^ +[0-9.]+ (trace|value|message) ' "$WORK/only.txt"; then
    echo "FAIL: only: --only results still shows traces, values or messages"; failures=$((failures + 1))
fi
cp "$EXAMPLES/simulated.xml" "$WORK/filter.xml"
expect_run filter 0 'showing trace port 16,1,2' --exec "filter traces 16,1,2" --exec "wait 1" --exec "link 16,1,1 0" --exec quit
sed -n '/showing trace port 16,1,2/,$p' "$WORK/filter.txt" | grep -E '^ +[0-9.]+ (trace|value|message) ' \
    | grep -v '16,1,2,0 KORVEN-T' > "$WORK/filter-other.txt"
if [ -s "$WORK/filter-other.txt" ]; then
    echo "FAIL: filter: other kinds or ports shown:"; head -3 "$WORK/filter-other.txt"; failures=$((failures + 1))
fi
check filter "$WORK/filter.txt" "16,1,1 link up (1) -> down (0)"

# --- decode: a line that is no packet says why, and the exit status says that one was not read ---
printf '12:00:00.000 FA CE 0Z\nFA C\nzz:yy FA CE\n  len: 3\n2026-12-18T12:00:00.100 FA CE\n' > "$WORK/bad-capture.txt"
expect_cli decode-reason 1 "bad-capture.txt:1: not a hex packet: not a hex digit: 'Z' at column 21" out decode "$WORK/bad-capture.txt"
for text in "bad-capture.txt:2: not a hex packet: an odd number of hex digits" \
    'bad-capture.txt:3: not a hex packet: not a time stamp or hex bytes: "zz:yy" at column 1' \
    'bad-capture.txt:4: not a hex packet: not a time stamp or hex bytes: "len:" at column 3' \
    'line 5 at 2026-12-18T12:00:00.100, 2 bytes'; do
    check decode-reason "$WORK/decode-reason.out" "$text"
done

# --- Ctrl-C: the summary, then status 130 (timeout sends SIGINT after a second) ---
timeout --preserve-status -s INT 1 "$TMHOST" run "$EXAMPLES/simulated.xml" > "$WORK/interrupt.txt" 2>&1
status interrupt 130 $?
check interrupt "$WORK/interrupt.txt" "16,1,1: frames in "

# --- the prompt on a terminal (libedit builds) ---
if ldd "$TMHOST" 2>/dev/null | grep -q libedit; then
    if /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/prompt_test.py" "$TMHOST" "$EXAMPLES/simulated.xml" \
        > "$WORK/prompt.txt" 2>&1; then passes=$((passes + 1)); else
        sed 's/^/    /' "$WORK/prompt.txt"; failures=$((failures + 1))
    fi
fi

# --- simulator number lists take ranges, as <objects> does (simulated.xml: statuses="1-4") ---
grep -F 'DERN RQ-BUS  • STATUSes (1: ' "$WORK/filter.txt" | head -1 > "$WORK/ranges.txt"
check ranges "$WORK/ranges.txt" ") (4: "

# --- commands the driver ends without a result: cmdRef 0 and an additional control (3:7:13) ---
cp "$EXAMPLES/simulated.xml" "$WORK/no-result.xml"
expect_run no-result 0 "16,1,1 operator: control 3:7:13 ON, cmdRef 1 (an additional control: one command frame, no result expected; its reference starts the device's 20 s lock-out)" \
    --exec "control 3:7:13 on 1" --exec "control 3:7:12 on 2" --exec "advance 21" --exec "control 3:7:12 on 0" --exec quit
for text in 'operator: control 3:7:12 ON, cmdRef 2; likely refused: the lock-out of the earlier command control 3:7:13 cmdRef 1 (an additional control: no result ends its lock-out)' \
    'no result for control 3:7:12 ON, cmdRef 2 after 20 s: likely the lock-out of the earlier command control 3:7:13 cmdRef 1' \
    'operator: control 3:7:12 ON, cmdRef 0 (cmdRef 0: the host asks for no result)' \
    'commands 3 (0 done, 0 failed, 1 no result, 0 waiting, 2 no result expected)' \
    '16,1,1: control 3:7:13 ON, cmdRef 1: no result expected' '16,1,1: control 3:7:12 ON, cmdRef 0: no result expected'; do
    check no-result "$WORK/no-result.txt" "$text"
done
if grep -q 'no result for control 3:7:1[23] ON, cmdRef [01] ' "$WORK/no-result.txt"; then
    echo "FAIL: no-result: a watchdog for a command that expects no result"; failures=$((failures + 1))
fi
check demo "$WORK/demo.txt" '16,1,1: control 3:7:13 ON, cmdRef 5002: no result expected'
check demo "$WORK/demo.txt" '16,1,1: control 3:7:12 ON, cmdRef 5001: done'

# --- --json of a failed attach, the watchdogs and the commands without results, against the schema ---
"$TMHOST" run "$WORK/tag.xml" --json --exec quit > "$WORK/tag.json" 2>&1
status tag-json 1 $?
"$TMHOST" run "$WORK/no-result.xml" --json --exec "control 3:7:13 on 1" --exec "control 3:7:12 on 2" --exec "advance 21" \
    --exec "control 3:7:12 on 0" --exec quit > "$WORK/no-result.json" 2>&1
status no-result-json 0 $?
"$TMHOST" run "$WORK/silent.xml" --json --exec "control 3:7:12 on 71" --exec "advance 21" --exec quit > "$WORK/silent.json" 2>&1
status silent-json 0 $?
if /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/validate_json.py" "$SCHEMA" "$WORK/tag.json" "$WORK/no-result.json" \
    "$WORK/silent.json" > "$WORK/schema-more.txt" 2>&1; then passes=$((passes + 1)); else
    echo "FAIL: schema-more:"; sed 's/^/    /' "$WORK/schema-more.txt"; failures=$((failures + 1))
fi
check no-result-json "$WORK/no-result.json" '"outcome":"no result expected"'

# --- commands on standard input without a terminal (a pipe, a file): run as --exec ones are ---
cp "$EXAMPLES/simulated.xml" "$WORK/piped.xml"
printf 'control 3:7:12 on 81\n# a comment\n\nwait 1\n' | "$TMHOST" run "$WORK/piped.xml" > "$WORK/piped.txt" 2>&1
status piped 0 $?
check piped "$WORK/piped.txt" "16,1,1 operator: control 3:7:12 ON, cmdRef 81"
check piped "$WORK/piped.txt" "16,1,1 result record: msgCode 7, cmdRef 81, success 1 (control 3:7:12 ON: done)"
# After the --exec commands, from a file whose last line has no newline; a malformed one gives status 2.
printf 'contrl 3:7:12 on\ncontrol 3:7:12 off 82' > "$WORK/commands.txt"
"$TMHOST" run "$WORK/piped.xml" --exec "control 3:7:12 on 80" < "$WORK/commands.txt" > "$WORK/piped-file.txt" 2>&1
status piped-file 2 $?
for text in 'operator: control 3:7:12 ON, cmdRef 80' 'unknown command "contrl" (help lists them)' \
    'operator: control 3:7:12 OFF, cmdRef 82'; do
    check piped-file "$WORK/piped-file.txt" "$text"
done
# The N seconds of --seconds begin when the last piped command is done: 0.3 + 1 + 1 s.
printf 'wait 1\n' | "$TMHOST" run "$WORK/piped.xml" --seconds 1 --json > "$WORK/piped-seconds.json" 2>&1
status piped-seconds 0 $?
if /usr/bin/python3 -c 'import json, sys
t = [json.loads(l)["t"] for l in open(sys.argv[1]) if "\"event\":\"summary\"" in l]
sys.exit(0 if t and t[0] >= 2.2 else 1)' "$WORK/piped-seconds.json"; then passes=$((passes + 1)); else
    echo "FAIL: piped-seconds: the run ended before the --seconds after the last command"; failures=$((failures + 1))
fi
# `quit` on standard input ends the run at once, --seconds or not.
printf 'quit\n' | timeout 60 "$TMHOST" run "$WORK/piped.xml" --seconds 600 > "$WORK/piped-quit.txt" 2>&1
status piped-quit 0 $?
# An empty standard input ends the run as before; one left open does not hold a run with --seconds.
timeout 60 "$TMHOST" run "$WORK/piped.xml" --exec "wait 1" < /dev/null > "$WORK/piped-empty.txt" 2>&1
status piped-empty 0 $?
check piped-empty "$WORK/piped-empty.txt" "16,1,1: frames in "
mkfifo "$WORK/open-input"
exec 7<> "$WORK/open-input"
timeout 60 "$TMHOST" run "$WORK/piped.xml" --seconds 1 <&7 > "$WORK/piped-open.txt" 2>&1
status piped-open 0 $?
exec 7>&-

# --- an additional control gets no reference unless one is given: no lock-out for the next command ---
cp "$EXAMPLES/simulated.xml" "$WORK/addit.xml"
expect_run addit 0 '16,1,1 operator: control 3:7:13 ON, cmdRef 0 (an additional control: one command frame, no result expected; no reference unless one is given, so no lock-out)' \
    --exec "control 3:7:13 on" --exec "control 3:7:12 on" --exec "wait 1" --exec quit
for text in "16,1,1 operator: control 3:7:12 ON, cmdRef 1000 (the bench host's reference)" \
    '16,1,1 result record: msgCode 7, cmdRef 1000, success 1 (control 3:7:12 ON: done)' \
    '(13: ADDITIONAL ON)' '16,1,1: control 3:7:13 ON, cmdRef 0: no result expected'; do
    check addit "$WORK/addit.txt" "$text"
done
absent addit "$WORK/addit.txt" "likely refused"

# --- simulated RQ-BUS devices: a device id of their own, and a warning for one the driver mistakes ---
cp "$EXAMPLES/simulated.xml" "$WORK/sender-default.xml"
expect_run sender-default 0 '*FACE02000000:  { NP=' --exec describe --exec quit
while IFS=@ read -r sender text; do
    case_station sender "<station>\n  <port d=\"1\" a=\"1\" p=\"1\">\n    <transport kind=\"sim-rqbus\" sender=\"$sender\"/>\n  </port>\n</station>\n"
    expect_run sender 0 "1,1,1 warning: sender $sender: $text (${WORK}/sender.xml:3)" --exec quit
done <<'CASES'
204@the driver never hears this device: a low byte 08 or CC marks KORVEN-IP-T packets, so its frames are traced ??? (give it an id whose low byte is neither)
0x108@the driver never hears this device: a low byte 08 or CC marks KORVEN-IP-T packets, so its frames are traced ??? (give it an id whose low byte is neither)
0@the driver hears this device but never lists it in the Devices row
1@the driver's own id: its frames and this device's carry the same sender id
CASES
case_station sender-good '<station>\n  <port d="1" a="1" p="1">\n    <transport kind="sim-rqbus" sender="0x2A"/>\n  </port>\n</station>\n'
expect_run sender-good 0 '1,1,1: frames in ' --exec quit
absent sender-good "$WORK/sender-good.txt" "warning"
expect_cli sim-sender 0 'tmhost: warning: --set sender 204: the driver never hears this device' err \
    simulate rqbus 127.0.0.1:$((base + 12)) 127.0.0.1:$((base + 13)) --set sender=204 --seconds 1

# --- simulated clocks: a skew past 32 bits of milliseconds (1024 weeks), and seeded jitter ---
case_station clocks '<station>\n  <port d="1" a="1" p="1">\n    <transport kind="sim-rqbus" interval="100" skew="-619315200000" jitter="300" seed="7"/>\n    <config><TMO_QRBUS qrbBaseTma="3:7"/></config>\n  </port>\n  <port d="1" a="1" p="2">\n    <transport kind="sim-xalt" interval="100" jitter="300" seed="7"/>\n    <config><TMO_XALT xaltMac="FACECC010203"/></config>\n  </port>\n</station>\n'
expect_run clocks 0 '1,1,1 time packet delayed 100 ms (jitter)' --time --exec "wait 1" --exec quit
# The same series for the same seed on every device and run: splitmix64 from 7, modulo 301.
for port in 1,1,1 1,1,2; do
    grep -o "$port time packet delayed [0-9]* ms" "$WORK/clocks.txt" | head -3 | awk '{print $5}' | paste -sd' ' \
        > "$WORK/clocks-$port.txt"
    check "clocks $port" "$WORK/clocks-$port.txt" "100 157 238"
done
check clocks "$WORK/clocks.txt" "(N=0,COT=3) STATUSes -  [FA CE 02 00 00 00"
grep -E '^ +[0-9.]+ time +1,1,1 RQ-BUS ' "$WORK/clocks.txt" | head -1 > "$WORK/clocks-offset.txt"
check clocks "$WORK/clocks-offset.txt" "offset +6193152"
expect_cli skew-range 2 'tmhost: --set skew: bad skew="4294967296000" (a number from -4294967295000 to 4294967295000)' err \
    simulate xalt 127.0.0.1:9 127.0.0.1:9 --set skew=4294967296000
expect_cli jitter-range 2 'tmhost: --set jitter: bad jitter="60001" (a number from 0 to 60000)' err \
    simulate rqbus 127.0.0.1:9 127.0.0.1:9 --set jitter=60001

# --- a UDP port bound twice: the system's words ---
case_station bound-twice "<station>\n  <port d=\"1\" a=\"1\" p=\"1\">\n    <transport kind=\"udp\" local=\"127.0.0.1:$((base + 14))\" remote=\"127.0.0.1:9\"/>\n  </port>\n  <port d=\"1\" a=\"1\" p=\"2\">\n    <transport kind=\"udp\" local=\"127.0.0.1:$((base + 14))\" remote=\"127.0.0.1:9\"/>\n  </port>\n</station>\n"
expect_run bound-twice 2 "bound-twice.xml:6: port 1,1,2: cannot bind UDP 127.0.0.1:$((base + 14)): Address already in use" --exec quit

# --- the warnings and the delays of --json against the schema ---
"$TMHOST" run "$WORK/sender.xml" --json --exec quit > "$WORK/sender.json" 2>&1
"$TMHOST" run "$WORK/clocks.xml" --json --exec "wait 1" --exec quit > "$WORK/clocks.json" 2>&1
if /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/validate_json.py" "$SCHEMA" "$WORK/sender.json" "$WORK/clocks.json" \
    > "$WORK/schema-sim.txt" 2>&1; then passes=$((passes + 1)); else
    echo "FAIL: schema-sim:"; sed 's/^/    /' "$WORK/schema-sim.txt"; failures=$((failures + 1))
fi
check sender-json "$WORK/sender.json" '"event":"host","port":"1,1,1","command":"warning"'
