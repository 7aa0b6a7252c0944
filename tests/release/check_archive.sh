#!/usr/bin/env bash
# Makes the release archive with CPack, unpacks it and checks it as an integrator would receive it.
#   check_archive.sh CPACK CONFIG WORKDIR SOURCE_DIR VERSION_HEADER HAS_TMHOST win32 OBJDUMP WINE_RUN FILEINFO DLL
#   check_archive.sh CPACK CONFIG WORKDIR SOURCE_DIR VERSION_HEADER HAS_TMHOST linux NM READELF
# Checked: the archive's name and single folder, its exact list of files, SHA256SUMS (every file but itself,
# each sum right), the driver's exports, the version every program and library carries, the texts that
# say what is for the bench only.
set -u
cpack=$1 config=$2 work=$3 src=$4 header=$5 has_tmhost=$6 kind=$7
shift 7
fails=0
fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}
pass() { echo "ok:   $*"; }
# expect WHAT ACTUAL EXPECTED
expect() {
    if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: expected [$3], found [$2]"; fi
}
# expect_grep WHAT FILE PATTERN: FILE holds a line matching the fixed PATTERN.
expect_grep() {
    if grep -qiF -- "$3" "$2" 2>/dev/null; then pass "$1"; else fail "$1: no \"$3\" in $(basename "$2")"; fi
}

version=$(sed -n 's/^#define RQB_VERSION_TEXT "\(.*\)"$/\1/p' "$header")
number=$(sed -n 's/^#define RQB_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' "$header" | paste -sd.)
[ -n "$version" ] && [ -n "$number" ] || {
    echo "FAIL: no version in $header"
    exit 1
}
case $kind in
win32) system=win32 suffix=zip ;;
*) system=linux-$(uname -m) suffix=tar.gz ;;
esac
name="rqbdrv-$version-$system"

rm -rf "$work"
mkdir -p "$work/unpacked"
if "$cpack" --config "$config" -B "$work" >"$work/cpack.log" 2>&1; then
    pass "cpack made the archive"
else
    fail "cpack failed:"
    cat "$work/cpack.log"
    exit 1
fi
archives=$(cd "$work" && ls -- *."$suffix" 2>/dev/null)
expect "archive name" "$archives" "$name.$suffix"
(cd "$work/unpacked" && cmake -E tar xf "$work/$name.$suffix") || fail "cannot unpack $name.$suffix"
expect "one folder at the top" "$(ls -A "$work/unpacked")" "$name"
top="$work/unpacked/$name"

# The Windows archive is incomplete without the bench host (tmhost.exe needs the tinyxml2 and libpcap
# sources of scripts/tinyxml2-src.sh and scripts/libpcap-src.sh).
[ "$kind" = win32 ] && [ "$has_tmhost" != 1 ] && fail "this build has no tmhost.exe for bench-only/"

# ---- the list of files --------------------------------------------------------------------------------
expected="CHANGELOG.md
LICENSE
README.txt
SHA256SUMS"
# The manual: every file of docs/, the index and the man page among them.
expected+=$'\n'$(cd "$src" && find docs -type f)
for f in docs/README.md docs/tmhost.1 docs/ru/README.md; do
    echo "$expected" | grep -qx "$f" || fail "the manual has no $f"
done
expected+=$'\n'"tools/wireshark/rqbdrv.lua
tools/tmhost/events.schema.json"
expected+=$'\n'$(cd "$src" && find tools/tmhost/examples -type f)
# The licences of others' code compiled into the files.
notices="licenses/CLI11.txt"
[ "$kind" = win32 ] && notices="licenses/mingw-w64-runtime.txt"
[ "$kind" = win32 ] && [ "$has_tmhost" = 1 ] && notices+=" licenses/CLI11.txt licenses/tinyxml2.txt licenses/libpcap.txt"
[ "$kind" = win32 ] && [ "$has_tmhost" = 1 ] && [ "${RQB_ARCHIVE_HTTPLIB:-0}" = 1 ] && notices+=" licenses/cpp-httplib.txt"
for f in $notices; do
    expected+=$'\n'"$f"
done
if [ "$kind" = win32 ]; then
    expected+=$'\n'"rqbdrv.dll
bench-only/README.txt
bench-only/QVSHARE.dll"
    [ "$has_tmhost" = 1 ] && expected+=$'\n'"bench-only/tmhost.exe"
else
    expected+=$'\n'"bin/tmhost
bin/librqbdrv.so
bin/libqvshare.so
bin/librqbplatform.so"
    expected+=$'\n'"share/man/man1/tmhost.1"
    [ -f "$src/docs/ru/tmhost.1" ] && expected+=$'\n'"share/man/ru/man1/tmhost.1"
fi
expected=$(echo "$expected" | LC_ALL=C sort)
found=$(cd "$top" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
expect "files in the archive" "$found" "$expected"
echo "$found" | sed 's/^/      /'

# ---- every file the manual and --help name ships where they name it -------------------------------------
# The paths under the archive's folders that the shipped manual, README.txt and every --help name; a
# folder is there when a file under it is. The other system's folders (bin/ and share/ of the Linux
# archive, bench-only/ of the Windows one) are named by the manual too and left out.
named_in() {
    sed 's/\\-/-/g' "$@" | grep -oE '(^|[^A-Za-z0-9_./~-])(tools|docs|bench-only|bin|share|licenses)/[A-Za-z0-9_./-]*' |
        sed -E 's/^[^a-z]//; s/\.+$//; s|/$||' | grep -v '[*]'
}
: >"$work/help.txt"
if [ "$has_tmhost" = 1 ]; then
    for sub in "" demo run decode simulate; do
        # shellcheck disable=SC2086 # no subcommand: the top level's help
        if [ "$kind" = win32 ]; then
            (cd "$top/bench-only" && sh "$2" ./tmhost.exe $sub --help </dev/null) 2>&1 | tr -d '\r'
        else
            "$top/bin/tmhost" $sub --help </dev/null 2>&1
        fi
    done >"$work/help.txt"
    expect_grep "--help names the JSON Schema" "$work/help.txt" "tools/tmhost/events.schema.json"
fi
named=$(named_in "$top"/docs/*.md "$top"/docs/ru/*.md "$top/docs/tmhost.1" "$top/README.txt" "$work/help.txt" | LC_ALL=C sort -u)
for f in tools/tmhost/events.schema.json tools/tmhost/examples tools/wireshark/rqbdrv.lua; do
    echo "$named" | grep -qxF -- "$f" && pass "the manual names $f" || fail "the manual no longer names $f"
done
for f in $named; do
    case "$kind:$f" in win32:bin | win32:bin/* | win32:share/* | linux:bench-only*) continue ;; esac
    # The Russian man page, named by the Russian manual, ships once the manual has it.
    case "$f" in docs/ru/tmhost.1 | share/man/ru/man1*) [ -f "$src/docs/ru/tmhost.1" ] || continue ;; esac
    if echo "$found" | awk -v f="$f" '$0 == f || index($0, f "/") == 1 { there = 1 } END { exit !there }'; then
        pass "named in the manual or --help, and in the archive: $f"
    else
        fail "the manual or --help names $f, which the archive does not have there"
    fi
done

# ---- checksums -----------------------------------------------------------------------------------------
listed=$(sed -E 's/^[0-9a-f]{64}  //' "$top/SHA256SUMS" | LC_ALL=C sort)
expect "SHA256SUMS lists every other file" "$listed" "$(echo "$found" | grep -vx SHA256SUMS)"
if (cd "$top" && sha256sum --check --strict --quiet SHA256SUMS); then
    pass "every SHA-256 matches"
else
    fail "sha256sum --check SHA256SUMS"
fi

# ---- texts ---------------------------------------------------------------------------------------------
expect_grep "LICENSE is the Apache License 2.0" "$top/LICENSE" "Apache License"
expect_grep "LICENSE is version 2.0" "$top/LICENSE" "Version 2.0, January 2004"
expect_grep "CHANGELOG.md has this release" "$top/CHANGELOG.md" "## [$number]"
expect_grep "README.txt names the licence" "$top/README.txt" "Apache License, Version 2.0"
for f in $notices; do
    expect_grep "$f states a copyright" "$top/$f" "Copyright"
done

# ---- the programs and libraries ------------------------------------------------------------------------
abi=$src/tests/abi/check_abi.sh
if [ "$kind" = win32 ]; then
    objdump=$1 wine_run=$2 fileinfo=$3 built_dll=$4
    cmp -s "$top/rqbdrv.dll" "$built_dll" && pass "rqbdrv.dll is the one built" ||
        fail "rqbdrv.dll differs from $built_dll"
    sh "$abi" pe "$objdump" "$top/rqbdrv.dll" "$top/bench-only" >"$work/abi.log" 2>&1 &&
        pass "rqbdrv.dll exports exactly TMInit and TMRecv, imports as it should" ||
        fail "rqbdrv.dll's interface: $(grep FAIL "$work/abi.log")"
    expect_grep "the bench folder's README says bench only" "$top/bench-only/README.txt" "for the bench only"
    expect_grep "the bench folder's README forbids replacing" "$top/bench-only/README.txt" \
        "never replace the host's QVSHARE.dll"
    # Version resources, read by the Windows API under Wine. Wine reaches the Linux file system as Z:.
    files=("Z:$top/rqbdrv.dll" "Z:$top/bench-only/QVSHARE.dll")
    [ "$has_tmhost" = 1 ] && files+=("Z:$top/bench-only/tmhost.exe")
    sh "$wine_run" "$fileinfo" "${files[@]}" 2>/dev/null | tr -d '\r' >"$work/fileinfo.txt"
    for f in "${files[@]}"; do
        base=${f##*/}
        info=$(awk -v f="$f" '/^File=/ { on = ($0 == "File=" f) } on' "$work/fileinfo.txt")
        field() { echo "$info" | sed -n "s/^$1=//p"; }
        expect "$base: FileVersion" "$(field FileVersion)" "$version"
        expect "$base: ProductVersion" "$(field ProductVersion)" "$version"
        expect "$base: version numbers" "$(field Numbers)" "$number.0"
        expect "$base: ProductName" "$(field ProductName)" "rqbdrv"
        expect "$base: OriginalFilename" "$(field OriginalFilename)" "$base"
        case $(field LegalCopyright) in
        *"Apache License, Version 2.0"*) pass "$base: LegalCopyright names the licence" ;;
        *) fail "$base: LegalCopyright is [$(field LegalCopyright)]" ;;
        esac
        [ -n "$(field FileDescription)" ] && pass "$base: FileDescription" || fail "$base: no FileDescription"
    done
    if [ "$has_tmhost" = 1 ]; then
        out=$(cd "$top/bench-only" && sh "$wine_run" ./tmhost.exe --version 2>&1 | tr -d '\r')
        expect "tmhost.exe --version: its own" "$(echo "$out" | head -n 1)" "tmhost $version"
        case $(echo "$out" | sed -n 2p) in
        *"rqbdrv $version") pass "tmhost.exe --version: the driver's" ;;
        *) fail "tmhost.exe --version: driver line [$(echo "$out" | sed -n 2p)]" ;;
        esac
    fi
else
    nm=$1 readelf=$2
    sh "$abi" elf "$nm" "$readelf" "$top/bin/librqbdrv.so" >"$work/abi.log" 2>&1 &&
        pass "librqbdrv.so defines exactly TMInit and TMRecv" ||
        fail "librqbdrv.so's interface: $(grep FAIL "$work/abi.log")"
    # Every library the programs need from the system comes from a Debian package the README names (the
    # C and C++ runtimes and the sanitizers' aside).
    for f in "$top"/bin/*; do
        for lib in $("$readelf" -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p'); do
            [ -e "$top/bin/$lib" ] && continue
            # ldd names the program loader by its path alone.
            path=$(ldd "$f" | awk -v l="$lib" '$1 == l { print $3 } $1 ~ ("/" l "$") { print $1 }' | head -n 1)
            # dpkg knows a file by the path it was unpacked to: /lib or /usr/lib (merged /usr).
            real=$(readlink -f "$path")
            pkg=$( (dpkg -S "$path" || dpkg -S "$real" || dpkg -S "${real#/usr}") 2>/dev/null | head -n 1 | cut -d: -f1)
            case $pkg in
            libc6 | libstdc++6 | libgcc-s1 | libasan* | libubsan* | libtsan*) ;;
            "") fail "$(basename "$f") needs $lib, from no Debian package" ;;
            *) expect_grep "README.txt names $pkg ($lib, for $(basename "$f"))" "$top/README.txt" "$pkg" ;;
            esac
        done
    done
    # Run from the unpacked folder: the programs find their libraries beside them.
    out=$("$top/bin/tmhost" --version 2>&1)
    expect "tmhost --version" "$out" "tmhost $version
driver $top/bin/librqbdrv.so: rqbdrv $version"
fi

if [ "$fails" -ne 0 ]; then
    echo "$fails check(s) failed"
    exit 1
fi
echo "all checks passed"
