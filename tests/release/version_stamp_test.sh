#!/usr/bin/env bash
# The version text a build is stamped with, in each state of a source tree: a scratch repository moved
# through them (no git, between releases, at the commit that names the release in CHANGELOG.md, after it,
# at a release tag, with changes, tracked or new). Without git only the first state can be made: exit 77
# (skipped) after it.
#   version_stamp_test.sh CMAKE STAMP_SCRIPT WORKDIR
set -u
cmake=$1 script=$2 work=$3
fails=0
rm -rf "$work"
mkdir -p "$work/src"
src=$work/src
# stamp: prints the version text and the file flags the script writes for the tree.
stamp() {
    "$cmake" -DSOURCE_DIR="$src" -DOUTPUT="$work/rqb_version.h" -DMAJOR=2 -DMINOR=5 -DPATCH=1 -P "$script" ||
        return 1
    sed -n 's/^#define RQB_VERSION_TEXT "\(.*\)"$/\1/p; s/^#define RQB_VERSION_FILEFLAGS //p' "$work/rqb_version.h" |
        paste -sd' '
}
check() {
    local what=$1 expected=$2 found
    found=$(stamp)
    if [ "$found" = "$expected" ]; then
        echo "ok:   $what: $found"
    else
        echo "FAIL: $what: expected [$expected], found [$found]"
        fails=$((fails + 1))
    fi
}
g() { git -C "$src" -c user.name=t -c user.email=t@example.invalid "$@" >/dev/null; }

short() { git -C "$src" rev-parse --short=7 HEAD; }
log() { printf '# Changelog\n\n%s' "$1" >"$src/CHANGELOG.md"; }
# commit MESSAGE: commits every tracked change; c is the new commit.
commit() {
    g commit -q -am "$1"
    c=$(short)
}

echo one >"$src/file"
log $'## [2.5.0] - 2026-01-01\n'
check "sources without git" "2.5.1 0x0L"
# shellcheck source=tests/common/needs.sh
. "$(dirname "$0")/../common/needs.sh"
rqb_needs git git
g -c init.defaultBranch=main init -q
g add file CHANGELOG.md
commit one
check "the first commit, the changelog naming an older release" "2.5.1+g$c 0x2L"
log $'## [Unreleased]\n\n## [2.5.0] - 2026-01-01\n'
commit unreleased
check "a commit between releases" "2.5.1+g$c 0x2L"
log $'## [2.5.1] - 2026-02-01\n\n## [2.5.0] - 2026-01-01\n'
commit release
check "the commit naming the release" "2.5.1 0x0L"
echo two >>"$src/file"
check "the release commit with a change" "2.5.1+g$c-dirty 0x2L"
commit two
check "a commit after the release" "2.5.1+g$c 0x2L"
log $'## [2.5.1] - 2026-02-02\n\n## [2.5.0] - 2026-01-01\n'
commit date
check "a later commit mending the release's section" "2.5.1+g$c 0x2L"
g tag v2.5.1
check "a release tag, clean" "2.5.1 0x0L"
echo three >>"$src/file"
check "the release tag with a change" "2.5.1+g$c-dirty 0x2L"
commit three
touch "$src/new"
check "a new file" "2.5.1+g$c-dirty 0x2L"
rm "$src/new"
g tag v2.5.0
check "a tag of another version" "2.5.1+g$c 0x2L"
# The first commit of a repository, its changelog naming the release: it has no parent to lack it.
rm -rf "$src/.git"
g -c init.defaultBranch=main init -q
g add file CHANGELOG.md
g commit -q -m first
check "a first commit naming the release" "2.5.1 0x0L"
# A clone of one commit after the release: its parent is not there to tell.
echo four >>"$src/file"
commit four
rm -rf "$work/shallow"
git clone -q --depth 1 "file://$src" "$work/shallow" 2>/dev/null
src=$work/shallow
check "a shallow clone of a later commit" "2.5.1+g$c 0x2L"
src=$work/src
# Unchanged text: the header is not written again, so nothing depending on it is rebuilt.
touch -d '2000-01-01' "$work/rqb_version.h"
stamp >/dev/null
if [ "$(stat -c %Y "$work/rqb_version.h")" = "$(date -d 2000-01-01 +%s)" ]; then
    echo "ok:   an unchanged header is left as it was"
else
    echo "FAIL: an unchanged header was written again"
    fails=$((fails + 1))
fi
# A tree inside another repository is not that repository's commit.
mkdir -p "$src/unpacked"
cp "$src/file" "$src/CHANGELOG.md" "$src/unpacked/"
src=$src/unpacked
check "sources unpacked inside another repository" "2.5.1 0x0L"

[ "$fails" -eq 0 ] && echo "all checks passed" || echo "$fails check(s) failed"
[ "$fails" -eq 0 ]
