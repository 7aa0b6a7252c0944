#!/bin/sh
# Refuses an executable that imports DLL statically: it is removed and the calls it imports are named.
#   no_static_import.sh OBJDUMP EXE DLL
objdump=$1 exe=$2 dll=$3
calls=$("$objdump" -p "$exe" | sed -n "/DLL Name: $dll\$/,/^\$/p" | awk 'NR > 2 && NF >= 3 { print $3 }' | tr '\n' ' ')
"$objdump" -p "$exe" | grep -q "DLL Name: $dll\$" || exit 0
echo "$exe imports $dll before main: give these calls to tools/tmhost/qvshare_load_win32.cpp: $calls" >&2
rm -f "$exe"
exit 1
