# shellcheck shell=bash
# The checks of the bench host's script tests; the caller sets passes=0 and failures=0.
check() { # name, file, fixed text expected in it
    if grep -qF -- "$3" "$2"; then
        passes=$((passes + 1))
    else
        echo "FAIL: $1: expected \"$3\" in the output:"
        sed 's/^/    /' "$2" | tail -n 40
        failures=$((failures + 1))
    fi
}
absent() { # name, file, fixed text that must not be in it
    if grep -qF -- "$3" "$2"; then
        echo "FAIL: $1: \"$3\" in the output"
        failures=$((failures + 1))
    else
        passes=$((passes + 1))
    fi
}
status() { # name, expected, actual
    if [ "$2" = "$3" ]; then passes=$((passes + 1)); else
        echo "FAIL: $1: exit status $3, expected $2"
        failures=$((failures + 1))
    fi
}
case_station() { # name, xml (printf format, lines with \n)
    printf "$2" > "$WORK/$1.xml"
}
expect_run() { # name, status, message, extra run arguments... (TMHOST: the program or a function)
    local name=$1 want=$2 text=$3
    shift 3
    "$TMHOST" run "$WORK/$name.xml" "$@" > "$WORK/$name.txt" 2>&1
    status "$name" "$want" $?
    check "$name" "$WORK/$name.txt" "$text"
}
# Loopback UDP ports for a station and its simulators. They stay below the kernel's ephemeral range
# (32768 up), where any outgoing socket may hold one, and each block is checked free: tests run in
# parallel and on shared machines.
udp_block() { # low, high, count: sets `base` to the first of `count` free ports in [low, high)
    local slots=$((($2 - $1) / $3)) i p filter
    for i in $(seq 0 31); do
        base=$(($1 + (($$ + i * 101) % slots) * $3))
        filter=""
        for p in $(seq "$base" $((base + $3 - 1))); do filter="$filter${filter:+ or }sport = :$p"; done
        [ -z "$(ss -ulnH "( $filter )")" ] && return 0
    done
    echo "FAIL: no $3 free UDP ports in a row found in $1-$(($2 - 1)) (ss -uln shows them taken)"
    failures=$((failures + 1))
    return 1
}
# The station's control goes out once, shortly after it starts: a simulator must be bound by then.
udp_bound() { # name, pid, port, output file: waits up to 30 s for the process to bind the port
    local i
    for i in $(seq 300); do
        kill -0 "$2" 2>/dev/null || break
        [ -n "$(ss -ulnH "sport = :$3")" ] && return 0
        sleep 0.1
    done
    if kill -0 "$2" 2>/dev/null; then
        echo "FAIL: $1: UDP port $3 not bound within 30 s"
    else
        echo "FAIL: $1: ended before binding UDP port $3 (taken by another program?):"
    fi
    sed 's/^/    /' "$4" | tail -n 20
    failures=$((failures + 1))
    return 1
}
# The bench host in Russian, chosen by the environment as a user's session would: LANG alone (a command
# or a function of the script).
in_russian() { (
    unset LC_ALL LC_MESSAGES
    export LANG=ru_RU.UTF-8
    if [ -n "${RU_LOCPATH:-}" ]; then export LOCPATH=$RU_LOCPATH; fi
    "$@"
); }
# Wine takes the interface language from the C library's locale, which must exist: where the system has
# no ru_RU.UTF-8, one is compiled once (localedef, from the locales package's sources) and in_russian
# names it in LOCPATH.
russian_locale() {
    locale -a 2> /dev/null | grep -qiE '^ru_RU\.utf-?8$' && return 0
    local dir=${TMPDIR:-/tmp}/rqbdrv-locale-$(id -u)
    mkdir -p "$dir" || return 1
    (
        flock 9 || exit 1
        [ -f "$dir/ru_RU.UTF-8/LC_MESSAGES/SYS_LC_MESSAGES" ] ||
            localedef -i ru_RU -f UTF-8 "$dir/ru_RU.UTF-8" > "$dir.log" 2>&1
    ) 9> "$dir.lock"
    [ -f "$dir/ru_RU.UTF-8/LC_MESSAGES/SYS_LC_MESSAGES" ] || return 1
    RU_LOCPATH=$dir
}
russian() { # name, text output of a run in Russian: no line of the bench host's own without Cyrillic
    if /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/russian_lines.py" "$2" > "$WORK/$1.english" 2>&1; then
        passes=$((passes + 1))
    else
        echo "FAIL: $1: lines of the bench host's own not in Russian:"
        sed 's/^/    /' "$WORK/$1.english" | head -n 40
        failures=$((failures + 1))
    fi
}
same_json() { # name, two files of JSON lines: byte for byte the same but for each event's time
    if cmp -s <(sed -E 's/^\{"t":[0-9.]+,//' "$2") <(sed -E 's/^\{"t":[0-9.]+,//' "$3"); then
        passes=$((passes + 1))
    else
        echo "FAIL: $1: the JSON lines differ:"
        diff <(sed -E 's/^\{"t":[0-9.]+,//' "$2") <(sed -E 's/^\{"t":[0-9.]+,//' "$3") | head -n 20 | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}
