#!/usr/bin/env bash
# The project's test command. Installs what is missing (Debian packages), then configures, builds and runs
# every test of four builds: linux (AddressSanitizer + UndefinedBehaviorSanitizer), linux-tsan
# (ThreadSanitizer), linux-opt (Release, no sanitizer) and win32 (rqbdrv.dll and its tests under Wine).
# Every build is tried even when an earlier one fails; the exit status is non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
# shellcheck source=scripts/deps.sh
. scripts/deps.sh

# libclang-rt-14-dev (libFuzzer and clang's sanitizer runtimes) is only recommended by clang: named here.
rqb_install cmake ninja-build g++ clang libclang-rt-14-dev clang-format libgtest-dev libgmock-dev googletest \
    libbenchmark-dev g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 libtinyxml2-dev valgrind \
    libcli11-dev libedit-dev pkg-config python3-jsonschema python3-pyte python3 groff-base tshark libpcap-dev dpkg-dev iproute2 \
    git libcpp-httplib-dev chromium chromium-driver python3-selenium locales || {
    echo "test.sh: could not install the packages needed" >&2
    exit 1
}

# RQB_JOBS caps the parallel jobs (a shared machine); every core by default.
jobs=${RQB_JOBS:-$(nproc)}
export CTEST_OUTPUT_ON_FAILURE=1
logdir=$(mktemp -d "${TMPDIR:-/tmp}/rqbdrv-test.XXXXXX")
trap 'rm -rf "$logdir"' EXIT
passed=0
failed=0
summary=()

# run_preset PRESET: configure, build, run its tests; adds its counts to the totals.
run_preset() {
    local p=$1 log="$logdir/$1.log" rc=0 line tp tf start=$SECONDS
    echo "== $p: configure"
    if ! cmake --preset "$p" -DRQB_UNITY=ON; then
        summary+=("$p: configure failed")
        return 1
    fi
    echo "== $p: build"
    if ! cmake --build "build/$p" -j "$jobs"; then
        summary+=("$p: build failed")
        return 1
    fi
    echo "== $p: test"
    if [ "$p" = win32 ]; then
        # The Wine prefix is made before the tests start, not by the first of many at once.
        sh cmake/wine-run.sh --init || {
            summary+=("$p: no Wine prefix")
            return 1
        }
    fi
    ctest --preset "$p" -j "$jobs" --no-tests=error 2>&1 | tee "$log"
    rc=${PIPESTATUS[0]}
    [ "$p" = win32 ] && sh cmake/wine-run.sh --wait
    # CTest closes with "N% tests passed, F tests failed out of T".
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    if [ -n "$line" ]; then
        tf=$(echo "$line" | sed -E 's/.*passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
        tp=$(($(echo "$line" | sed -E 's/.*out of ([0-9]+).*/\1/') - tf))
        passed=$((passed + tp))
        failed=$((failed + tf))
        summary+=("$p: $tp passed, $tf failed ($((SECONDS - start)) s)")
    else
        summary+=("$p: tests did not run")
    fi
    return "$rc"
}

status=0
# Every C and C++ source of the tree in the repository's format (.clang-format), before anything builds:
# the repository's files, or in a tree without git (unpacked sources) every one outside build/.
sources() {
    if git rev-parse --show-toplevel 2>/dev/null | grep -qxF "$(pwd -P)"; then
        git ls-files -z -- '*.c' '*.cpp' '*.h'
    else
        find . -path ./build -prune -o -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0
    fi
}
echo "== format"
if sources | xargs -0 clang-format --dry-run -Werror; then
    passed=$((passed + 1))
    summary+=("format: clean")
else
    failed=$((failed + 1))
    summary+=("format: clang-format --dry-run -Werror found changes (clang-format -i the files named)")
    status=1
fi
# tinyxml2's and libpcap's source for the win32 preset's tmhost.exe (Debian ships them for Linux only), and
# cpp-httplib's single header for its web console (Debian's package is a split Linux build).
for dep in tinyxml2 libpcap httplib; do
    if ! bash "scripts/$dep-src.sh"; then
        summary+=("$dep source for tmhost.exe: not fetched")
        status=1
    fi
done
for preset in linux linux-tsan linux-opt win32; do
    run_preset "$preset" || status=1
done

# ---- fuzzers -------------------------------------------------------------------------------------------
# Every fuzz target briefly (RQB_FUZZ_SECONDS each, 30 by default, all at once); `fuzz/run 600` runs longer.
fuzzlog="$logdir/fuzz.log"
echo "== fuzz: ${RQB_FUZZ_SECONDS:-30} s per target"
bash fuzz/run "${RQB_FUZZ_SECONDS:-30}" 2>&1 | tee "$fuzzlog"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
fp=$(grep -c -E '^fuzz_[a-z_]+ .* ok$' "$fuzzlog")
ff=$(grep -c -E '^fuzz_[a-z_]+ .* FAILED' "$fuzzlog")
if [ $((fp + ff)) -eq 0 ]; then
    summary+=("fuzz: did not run")
    status=1
else
    summary+=("fuzz: $fp passed, $ff failed")
fi
passed=$((passed + fp))
failed=$((failed + ff))
# ---------------------------------------------------------------------------------------------------------

echo
echo "== summary"
printf '   %s\n' "${summary[@]}"
if [ "$status" -ne 0 ]; then
    echo "   FAILED"
fi
# The closing line: the totals of every test run above.
echo "tests: $passed passed, $failed failed"
exit "$status"
