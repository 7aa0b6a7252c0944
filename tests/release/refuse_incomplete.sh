#!/usr/bin/env bash
# A build without the bench host makes no release archive: CPack stops before it stages anything, names
# what is missing and the commands that mend it, and leaves no archive behind.
#   refuse_incomplete.sh CMAKE CPACK GENERATOR SOURCE_DIR WORKDIR FIX -- CONFIGURE_ARGS...
# FIX: the commands the message must name before the package is made again (the scratch build is
# WORKDIR/build). It is configured, not built: the refusal comes first.
set -u
cmake=$1 cpack=$2 generator=$3 src=$4 work=$5 fix=$6
shift 7
fails=0
rm -rf "$work"
mkdir -p "$work"
if ! "$cmake" -S "$src" -B "$work/build" -G "$generator" -DRQB_BUILD_TESTS=OFF "$@" >"$work/configure.log" 2>&1; then
    echo "FAIL: the scratch build does not configure:"
    cat "$work/configure.log"
    exit 1
fi
"$cpack" --config "$work/build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1
rc=$?
# CMake wraps the message's lines: compare it as one line.
text=$(sed -n '/CMake Error/,/^$/p' "$work/cpack.log" | tr -s ' \n' '  ')
for want in "The release archive needs the bench host, which this build lacks" "Run in $src: $fix && cmake --build $work/build --target package"; do
    if [[ "$text" == *"$want"* ]]; then echo "ok:   says \"$want\""; else
        echo "FAIL: no \"$want\" in:"
        cat "$work/cpack.log"
        fails=$((fails + 1))
    fi
done
if [ "$rc" -ne 0 ]; then echo "ok:   cpack exit status $rc"; else
    echo "FAIL: cpack exit status 0"
    fails=$((fails + 1))
fi
made=$(find "$work/out" -maxdepth 1 -type f \( -name '*.zip' -o -name '*.tar.gz' \) 2>/dev/null)
if [ -z "$made" ]; then echo "ok:   no archive made"; else
    echo "FAIL: an archive was made: $made"
    fails=$((fails + 1))
fi
[ "$fails" -eq 0 ] && echo "all checks passed"
[ "$fails" -eq 0 ]
