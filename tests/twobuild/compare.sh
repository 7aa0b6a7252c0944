#!/usr/bin/env bash
# The two builds behave alike: the same seeded random traffic through librqbdrv.so (the Linux program)
# and through rqbdrv.dll (the Windows program under Wine); their digests of everything handed to the
# host must be equal. On a difference the first op that differs is replayed in both builds with its calls
# printed, and the first call that differs is shown.
#   compare.sh LINUX_BIN WIN32_BIN FRAMES [SEED]
set -u
linux=$1
win=$2
frames=$3
seed=${4:-1766}
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../cmake/wine-run.sh
if [ ! -x "$linux/rqb_twobuild" ] || [ ! -f "$linux/librqbdrv.so" ]; then
    echo "twobuild: no Linux build in $linux (build the linux preset first)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$linux/rqb_twobuild" "$linux/librqbdrv.so" "$seed" "$frames" --log "$work/linux.log" > "$work/linux.out" 2>&1
lrc=$?
(cd "$win" && sh "$wine_run" ./rqb_twobuild.exe rqbdrv.dll "$seed" "$frames" --log "$work/win.log") \
    > "$work/win.out" 2>&1
wrc=$?
tr -d '\r' < "$work/win.out" > "$work/win.txt"
echo "linux: $(tail -n 1 "$work/linux.out")"
echo "wine:  $(tail -n 1 "$work/win.txt")"
if [ $lrc -ne 0 ] || [ $wrc -ne 0 ]; then
    echo "FAIL: exit status linux $lrc, wine $wrc"
    tail -n 5 "$work/linux.out" "$work/win.txt"
    exit 1
fi
ldigest=$(grep -o 'digest=[0-9a-f]*' "$work/linux.out")
wdigest=$(grep -o 'digest=[0-9a-f]*' "$work/win.txt")
if [ -n "$ldigest" ] && [ "$ldigest" = "$wdigest" ]; then
    echo "twobuild: $frames random frames, the same digest in both builds"
    exit 0
fi
tr -d '\r' < "$work/win.log" > "$work/win.log.txt"
first=$(diff <(cut -d' ' -f1-2 "$work/linux.log") <(cut -d' ' -f1-2 "$work/win.log.txt") | grep -m1 -E '^[<>]' |
    awk '{print $2}')
echo "FAIL: the digests differ; first op that differs: ${first:-?}"
[ -n "$first" ] || exit 1
grep -m1 "^$first " "$work/linux.log" | sed 's/^/  op: /'
"$linux/rqb_twobuild" "$linux/librqbdrv.so" "$seed" "$frames" --show "$first" | grep -a "^  " > "$work/linux.calls"
(cd "$win" && sh "$wine_run" ./rqb_twobuild.exe rqbdrv.dll "$seed" "$frames" --show "$first") | tr -d '\r' |
    grep -a "^  " > "$work/win.calls"
line=$(diff "$work/linux.calls" "$work/win.calls" | grep -m1 -E '^[0-9]' | sed -E 's/^([0-9]+).*/\1/')
echo "first call that differs (call ${line:-?} of the op):"
echo "  linux: $(sed -n "${line:-1}p" "$work/linux.calls")"
echo "  wine:  $(sed -n "${line:-1}p" "$work/win.calls")"
exit 1
