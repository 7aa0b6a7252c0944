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
