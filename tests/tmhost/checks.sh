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
