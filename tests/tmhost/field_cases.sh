# shellcheck shell=bash
# Sourced by tmhost_test.sh and tmhost_wine_test.sh, which set `tmhost_cmd` (how to run the bench host)
# and WORK: the field made to misbehave on purpose with `field D,A,P ...`, and what the driver made of
# it, as the host received it. Time moves by `advance` (the emulated clock, or the bench clock of
# tmhost.exe), never by waiting.

# One RQ-BUS device (statuses 1-4, analogs 101-102, an ordinary and an additional control, time
# correction on) and one KORVEN-IP-T unit that leaves the clock alone, each round a second apart.
field_station() { # file
    cat > "$1" << 'XML'
<station name="field">
  <port d="0x10" a="1" p="1">
    <transport kind="sim-rqbus" password="bench-secret" interval="1000" statuses="1-4" analogs="101-102"/>
    <objects class="status" a="3" b="7" numbers="1-4"/>
    <objects class="analog" a="3" b="7" numbers="101-102"/>
    <config>
      <TMO_QRBUS qrbBaseTma="3:7" qrbPassw="bench-secret">
        <TMO_QRB_CTRLS>
          <TMO_QRB_CTRL qrbCtlNum="12" qrbCtlTma="3:7:12"/>
          <TMO_QRB_CTRL qrbCtlNum="13" qrbCtlTma="3:7:13" qrbCtlAddit="+"/>
        </TMO_QRB_CTRLS>
      </TMO_QRBUS>
    </config>
  </port>
  <port d="0x10" a="1" p="2">
    <transport kind="sim-xalt" unit="FACECC010203" interval="1000" blocks="2"/>
    <config>
      <TMO_XALT xaltMac="FA:CE:CC:01:02:03" xaltCorrTime="-">
        <xaltAnalog xaltAnalogBlk="1" xaltAnalogIdx="2" xaltAnalogTma="4:2:1"/>
        <xaltStatus xaltStatusIdx="5" xaltStatusTma="4:3:1"/>
      </TMO_XALT>
    </config>
  </port>
</station>
XML
}

# Runs the station with the commands (";" between them, in --exec) and looks for each pattern (an ERE;
# "!" first: must not be there) in what follows the first field action's line: the device's and the
# driver's reaction.
field_case() { # name, exit status, commands, patterns ("~" between them)
    local name=$1 want=$2 cmds=$3 pats=$4 args=() c p
    IFS=';' read -r -a c <<< "$cmds"
    for p in "${c[@]}"; do args+=(--exec "$p"); done
    tmhost_cmd run "$WORK/field.xml" --time "${args[@]}" --exec summary --exec quit > "$WORK/field-$name.txt" 2>&1
    status "field-$name" "$want" $?
    sed -n '/ field: \| error  /,$p' "$WORK/field-$name.txt" > "$WORK/field-$name.after"
    IFS='~' read -r -a c <<< "$pats"
    for p in "${c[@]}"; do
        if [ "${p#!}" != "$p" ]; then
            if grep -qE -- "${p#!}" "$WORK/field-$name.after"; then
                echo "FAIL: field-$name: \"${p#!}\" in the output"
                failures=$((failures + 1))
            else passes=$((passes + 1)); fi
        elif grep -qE -- "$p" "$WORK/field-$name.after"; then
            passes=$((passes + 1))
        else
            echo "FAIL: field-$name: expected /$p/ in the output after the field action:"
            sed 's/^/    /' "$WORK/field-$name.txt" | grep -v 'received N=\|answers control' | tail -n 30
            failures=$((failures + 1))
        fi
    done
}

field_station "$WORK/field.xml"

# name|exit status|commands|patterns
# FIELD_ONLY: the names of the cases to run (all when empty).
while IFS='|' read -r name want cmds pats; do
    [ -z "$name" ] && continue
    case " ${FIELD_ONLY:-$name} " in *" $name "*) ;; *) continue ;; esac
    field_case "$name" "$want" "$cmds" "$pats"
done << 'CASES'
status|0|field 16,1,1 status 3 on;field 16,1,1 status 4 off;advance 1;advance 1|16,1,1 field: status 3 held ON~value     3:7:3 kind 16 value 1 quality 0 time ~!value     3:7:3 kind 16 value 0~!value     3:7:4 kind 16 value 1
status-auto|0|field 16,1,1 status 3 on;field 16,1,1 status 3 auto;advance 1;advance 1|16,1,1 field: status 3 changes every round again~value     3:7:3 kind 16 value 0~value     3:7:3 kind 16 value 1
analog|0|field 16,1,1 analog 102 -12.5;advance 1|16,1,1 field: analog 102 held at -12.5~value     3:7:102 kind 192 value -12.500000 quality 0 time
flagged|0|field 16,1,1 quality 101 0x30;advance 1;values|16,1,1 field: object 101 quality bits 0x38~value     3:7:101 kind 193 value [0-9.]+ quality 8 time~3:7:101 +float +[0-9.]+ +flagged
invalid|0|field 16,1,1 quality 2 0x80;advance 1|16,1,1 field: object 2 quality bits 0x8[89]~value     3:7:2 kind 17 value [01] quality 1 time [0-9. :]+ time-flags 4 \(invalid\)
not-valid|0|field 16,1,1 quality 2 0x40;advance 1|value     3:7:2 kind 17 value [01] quality 1 time [0-9. :]+$
two-bit|0|field 16,1,1 quality 1 0x07;advance 1|value     3:7:1 kind 16 value 255 quality 0 time [0-9. :]+ state 32770~\(1: M! Q0F TIME=
stamp-invalid|0|field 16,1,1 stamp invalid;advance 1|16,1,1 field: stamps: the invalid bit set~\(3: [01] Q0[89] TIME\(iv\)=~value     3:7:3 kind 16 value [01] quality 0 time
stamp-minute|0|field 16,1,1 stamp minute -30;advance 1|16,1,1 field: stamps: -30 min off the device clock~!TIME\(iv\)
refuse|0|field 16,1,1 control refuse;control 3:7:12 on|16,1,1 field: controls: refused \(answers COT 47\)~CONTROL  \(12: ERROR\)~result record: msgCode 7, cmdRef 1000, success 0 \(control 3:7:12 ON: FAILED\)~16,1,1: control 3:7:12 ON, cmdRef 1000: failed
ignore|0|field 16,1,1 control ignore;control 3:7:12 on;advance 21|16,1,1 does not answer control 12 \(control ignore\)~no result for control 3:7:12 ON, cmdRef 1000 after 20 s: likely the device answered other traffic but did not confirm this control
delay|0|field 16,1,1 control delay 5000;control 3:7:12 on;control 3:7:12 off;advance 6;advance 6|16,1,1 field: controls: answered 5000 ms late~answers control 12 with COT 7 in 5000 ms \(control delay\)~likely refused: the lock-out of the earlier command control 3:7:12 cmdRef 1000, which had no result yet~result record: msgCode 7, cmdRef 1000, success 1 \(control 3:7:12 ON: done\)
normal|0|field 16,1,1 control ignore;field 16,1,1 control normal;control 3:7:12 on|16,1,1 field: controls: answered at once~success 1 \(control 3:7:12 ON: done\)
badcrc|0|field 16,1,1 badcrc 3;advance 1;advance 1|16,1,1 field: the next 3 frames with a wrong check word~BAD CRC!~16,1,1: frames in [0-9]+, out 0, bad check words 3;
silent|0|field 16,1,1 silent on;control 3:7:12 on;advance 21|16,1,1 field: silent: sends nothing and answers nothing~no result for control 3:7:12 ON, cmdRef 1000 after 20 s: likely no answer from the device: no packet on the port since the command
silent-off|0|field 16,1,1 silent on;field 16,1,1 silent off;control 3:7:12 on|16,1,1 field: silent off: sending again~success 1 \(control 3:7:12 ON: done\)
jitter|0|field 16,1,1 jitter 400;advance 1;advance 1|16,1,1 field: jitter 400: each time packet delayed 0 to 400 ms \(seed 1\)~16,1,1 time packet delayed [0-9]+ ms \(jitter\)
hours|0|field 16,1,1 clock +3h;advance 1;advance 1;advance 1|16,1,1 field: clock moved \+10800000 ms: the device clock now runs \+10800000 ms off the real one \(skew 10800000\)~offset -10[78][0-9]{5} ms  unstable  likely: 3 h, PC behind: time zone or daylight saving set wrong~corrected \(clock moved \+10[78][0-9]{5} ms\)
weeks|0|field 16,1,1 clock 1024w;advance 1;advance 1;advance 1|16,1,1 field: clock moved \+619315200000 ms~offset -619315[12][09][0-9]{4} ms  unstable  likely: 1024 weeks, PC behind: GPS week rollover~corrected \(clock moved \+619315[12][09][0-9]{4} ms\)  hold-off 300000 ms  likely: 1024 weeks
weeks-back|0|field 16,1,1 clock -1024w;advance 1;advance 1|offset \+619315[12][09][0-9]{4} ms  unstable  likely: 1024 weeks, PC ahead: GPS week rollover~corrected \(clock moved -619315[12][09][0-9]{4} ms\)
reset|0|field 16,1,1 clock -90s;field 16,1,1 clock reset|16,1,1 field: clock moved \+90000 ms: the device clock now runs \+0 ms off the real one \(skew 0\)
xalt|0|field 16,1,2 status 5 on;field 16,1,2 analog 1:2 -7;advance 1|16,1,2 field: status bit 5 held ON~value     4:3:1 kind 16 value 1 quality 0~value     4:2:1 kind 32 value -7 quality 0
no-object|2|field 16,1,1 status 9 on|error     field 16,1,1: status 9: no status of that number on this device \(it sends 1,2,3,4\)
xalt-control|2|field 16,1,2 control refuse|error     field 16,1,2: control: a KORVEN-IP-T unit takes no controls
bad-clock|2|field 16,1,1 clock +2y|error     field 16,1,1: usage: clock \[\+\|-\]N\[ms\|s\|h\|w\]
too-far|2|field 16,1,1 clock +1024w;field 16,1,1 clock +7000w|error     field 16,1,1: clock \+7000w: the device clock would be more than 4294967295 s off the real one
unknown|2|field 16,1,1 flip 3|error     field 16,1,1: unknown field action "flip" \(status N on
usage|2|field 16,1,1|error     usage: field D,A,P ACTION \(status N
no-port|2|field 9,9,9 silent on|error     no port 9,9,9
CASES

# The demo takes them too, after its own controls (whose lock-out `advance` ends).
tmhost_cmd demo --exec "advance 21" --exec "field 16,1,1 control refuse" --exec "control 3:7:12 on" \
    --exec "field 16,1,2 stamp invalid" > "$WORK/field-demo.txt" 2>&1
status field-demo 2 $?
check field-demo "$WORK/field-demo.txt" "16,1,1 result record: msgCode 7, cmdRef 1000, success 0 (control 3:7:12 ON: FAILED)"
check field-demo "$WORK/field-demo.txt" "field 16,1,2: stamp: a KORVEN-IP-T unit stamps no values"

# A separate simulator takes the same actions on its standard input: silent on and off, and the bench
# host's watchdog on the UDP port says so. Both processes read their commands from FIFOs, and each step
# waits (bounded) for the line of the one before, so time on the bench host moves only by `advance`.
[ "${FIELD_UDP:-1}" = 1 ] || return 0
await() { # name, file, ERE: waits up to 30 s for it
    local i
    for i in $(seq 300); do
        grep -qE -- "$3" "$2" && { passes=$((passes + 1)); return 0; }
        sleep 0.1
    done
    echo "FAIL: $1: /$3/ not in the output within 30 s:"
    grep -v 'received N=' "$2" | sed 's/^/    /' | tail -n 20
    failures=$((failures + 1))
    return 1
}
if udp_block 20000 26000 2; then
    f_host=$base f_field=$((base + 1))
    printf '<station>\n  <port d="0x20" a="1" p="1">\n    <transport kind="udp" local="127.0.0.1:%s" remote="127.0.0.1:%s" silence="5"/>\n    <config>\n      <TMO_QRBUS qrbBaseTma="3:7" qrbPassw="bench-secret"/>\n    </config>\n  </port>\n</station>\n' \
        "$f_host" "$f_field" > "$WORK/field-udp.xml"
    mkfifo "$WORK/sim.in" "$WORK/run.in"
    tmhost_cmd simulate rqbus 127.0.0.1:$f_field 127.0.0.1:$f_host --set password=bench-secret --set interval=300 \
        --seconds 120 < "$WORK/sim.in" > "$WORK/field-sim.txt" 2>&1 &
    sim_pid=$!
    exec 7> "$WORK/sim.in"
    udp_bound field-sim $sim_pid "$f_field" "$WORK/field-sim.txt"
    tmhost_cmd run "$WORK/field-udp.xml" < "$WORK/run.in" > "$WORK/field-run.txt" 2>&1 &
    run_pid=$!
    exec 8> "$WORK/run.in"
    echo "wait 1" >&8
    await field-udp-up "$WORK/field-run.txt" "DERN RQ-BUS  \(N=[0-9]+,COT=3\) TIME"
    echo "jitter 50" >&7
    echo "silent on" >&7
    await field-sim-silent "$WORK/field-sim.txt" "field +silent: sends nothing and answers nothing until .silent off."
    printf 'wait 1\nadvance 6\nfield 32,1,1 silent off\nwait 1\nvalues\n' >&8
    await field-udp-silent "$WORK/field-run.txt" "32,1,1 no packet from 127.0.0.1:$f_field for [0-9]+ s"
    await field-udp-values "$WORK/field-run.txt" "values the host received"
    check field-udp-jitter "$WORK/field-sim.txt" "jitter 50: each time packet delayed 0 to 50 ms (seed 1)"
    check field-udp-port "$WORK/field-run.txt" "field 32,1,1: the port has no built-in simulator (a udp port: give the action to its \`tmhost simulate\` on that one's standard input)"
    absent field-udp-quiet "$WORK/field-run.txt" "packets from 127.0.0.1:$f_field again"
    echo "field silent off" >&7
    await field-sim-back "$WORK/field-sim.txt" "field +silent off: sending again"
    echo "wait 1" >&8
    await field-udp-again "$WORK/field-run.txt" "32,1,1 packets from 127.0.0.1:$f_field again after [0-9]+ s"
    echo "help" >&7
    echo "clock +1h1s" >&7
    echo quit >&8
    exec 8>&-
    wait $run_pid
    status field-udp 2 $? # the action for a udp port was a mistake in the script
    echo quit >&7
    exec 7>&-
    wait $sim_pid
    status field-sim 2 $?
    check field-sim-help "$WORK/field-sim.txt" "help      field actions: status N on|off|auto | analog N VALUE|auto"
    check field-sim-usage "$WORK/field-sim.txt" "error     usage: clock [+|-]N[ms|s|h|w] (moves the device clock: +2h, -1500, 1024w) or clock reset"
fi
