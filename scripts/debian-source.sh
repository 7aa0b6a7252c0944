# shellcheck shell=bash
# Sourced by the scripts that fetch a library's source for the MinGW build of the bench host (Debian ships
# these libraries for Linux only). rqb_debian_source DEV SOURCE WORK: Debian's source package SOURCE at
# the version of the installed package DEV (installed first when missing), unpacked under WORK/src; the
# tree's path is printed. apt-get fetches it (checked against Debian's archive keys) with an apt state of
# its own under WORK: the machine's apt sources stay as they are.
# shellcheck source=scripts/deps.sh
. "$(dirname "${BASH_SOURCE[0]}")/deps.sh"

rqb_debian_source() {
    local dev=$1 source=$2 work=$3 version f tree
    rqb_install dpkg-dev "$dev" >&2 || return 1
    version=$(dpkg-query -W -f='${Version}' "$dev")
    mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src" "$work/sources.list.d"
    # The machine's own Debian sources, turned into source entries: no archive is named here.
    : >"$work/sources.list"
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$work/sources.list"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$work/sources.list.d/$(basename "$f")"
    done
    local apt_private=(-q -o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work/sources.list.d"
        -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache")
    apt-get "${apt_private[@]}" update >"$work/update.log" 2>&1 || { cat "$work/update.log" >&2; return 1; }
    (cd "$work/src" && apt-get "${apt_private[@]}" source "$source=$version") >"$work/source.log" 2>&1 ||
        { cat "$work/source.log" >&2; return 1; }
    tree=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$source-*" | head -n 1)
    [ -n "$tree" ] || { echo "$source: Debian's source package did not unpack" >&2; return 1; }
    echo "$version" >"$tree/.debian-version"
    echo "$tree"
}
