#!/bin/sh
# Checks the link-level interface of the built driver against what the host expects.
#   check_abi.sh pe  OBJDUMP DLL BINDIR    rqbdrv.dll: PE32 i386 DLL, exports exactly TMInit and TMRecv
#                                          undecorated, imports QVSHARE.dll and system DLLs only; no
#                                          program or DLL of BINDIR needs the MinGW runtime DLLs
#   check_abi.sh elf NM READELF SO         librqbdrv.so: defines only TMInit and TMRecv dynamically and
#                                          needs libqvshare.so and librqbplatform.so
set -u
fails=0
fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}
pass() { echo "ok:   $*"; }

# expect_list WHAT ACTUAL EXPECTED: both newline-separated, compared as sorted sets.
expect_list() {
    a=$(printf '%s\n' "$2" | sed '/^$/d' | sort -u)
    e=$(printf '%s\n' "$3" | sed '/^$/d' | sort -u)
    if [ "$a" = "$e" ]; then
        pass "$1: $(echo $a)"
    else
        fail "$1: expected [$(echo $e)], found [$(echo $a)]"
    fi
}

check_pe() {
    objdump=$1 dll=$2 bindir=$3
    out=$("$objdump" -p "$dll") || {
        fail "$objdump -p $dll"
        return
    }
    echo "$out" | grep -q 'file format pei-i386' && pass "i386 PE image" || fail "not a pei-i386 image"
    echo "$out" | grep -Eq '^Magic[[:space:]]+010b[[:space:]]+\(PE32\)' && pass "PE32 (not PE32+)" ||
        fail "optional header is not PE32"
    # Characteristics bit 0x2000: the image is a DLL.
    chars=$(echo "$out" | awk '$1 == "Characteristics" { print $2; exit }')
    if [ -n "$chars" ] && [ $((chars & 0x2000)) -ne 0 ]; then
        pass "DLL image (Characteristics $chars)"
    else
        fail "not a DLL image (Characteristics ${chars:-?})"
    fi

    names=$(echo "$out" | awk '
        /^\[Ordinal\/Name Pointer\] Table/ { inside = 1; next }
        inside && /^[[:space:]]*$/ { inside = 0 }
        inside && /^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]+/ { print $NF }')
    expect_list "exported names" "$names" "TMInit
TMRecv"
    # No export without a name (by ordinal only).
    slots=$(echo "$out" | awk '
        /^Export Address Table -- Ordinal Base/ { inside = 1; next }
        inside && /^[[:space:]]*$/ { inside = 0 }
        inside && /\+base\[/ { n++ }
        END { print n + 0 }')
    [ "$slots" -eq 2 ] && pass "export address table holds 2 entries" ||
        fail "export address table holds $slots entries"

    imports=$(echo "$out" | awk '/DLL Name:/ { print $3 }')
    echo "$imports" | grep -qx 'QVSHARE.dll' && pass "imports QVSHARE.dll by that name" ||
        fail "does not import QVSHARE.dll (imports: $(echo $imports))"
    others=$(echo "$imports" | grep -vx 'QVSHARE.dll' | grep -vix -e 'KERNEL32.dll' -e 'ADVAPI32.dll' -e 'msvcrt.dll')
    [ -z "$others" ] && pass "other imports are system DLLs: $(echo "$imports" | grep -vx QVSHARE.dll | tr '\n' ' ')" ||
        fail "imports beyond the system DLLs: $(echo $others)"

    # Everything the tests run must load without MinGW's runtime DLLs beside it.
    found=0
    for f in "$bindir"/*.dll "$bindir"/*.exe; do
        [ -f "$f" ] || continue
        found=$((found + 1))
        rt=$("$objdump" -p "$f" | awk '/DLL Name:/ { print $3 }' |
            grep -iE '^(libgcc_s|libstdc\+\+|libwinpthread|libssp|libatomic|libgomp)' || true)
        [ -z "$rt" ] || fail "$(basename "$f") needs the MinGW runtime: $(echo $rt)"
    done
    pass "checked $found programs and DLLs in $(basename "$bindir") for MinGW runtime imports"
}

check_elf() {
    nm=$1 readelf=$2 so=$3
    syms=$("$nm" -D --defined-only "$so") || {
        fail "$nm -D --defined-only $so"
        return
    }
    expect_list "dynamic symbols defined" "$(echo "$syms" | awk '{ print $NF }')" "TMInit
TMRecv"
    for s in TMInit TMRecv; do
        echo "$syms" | awk -v s="$s" '$NF == s && $(NF-1) == "T" { ok = 1 } END { exit !ok }' &&
            pass "$s is a function in .text" || fail "$s is not a defined function"
    done
    needed=$("$readelf" -d "$so" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p')
    # librqbplatform.so plays the part KERNEL32 plays for the DLL.
    for lib in libqvshare.so librqbplatform.so; do
        echo "$needed" | grep -qx "$lib" && pass "needs $lib" ||
            fail "does not need $lib (needs: $(echo $needed))"
    done
}

case "${1:-}" in
pe) check_pe "$2" "$3" "$4" ;;
elf) check_elf "$2" "$3" "$4" ;;
*)
    echo "usage: $0 pe OBJDUMP DLL BINDIR | elf NM READELF SO" >&2
    exit 2
    ;;
esac
if [ "$fails" -ne 0 ]; then
    echo "$fails check(s) failed"
    exit 1
fi
echo "all checks passed"
