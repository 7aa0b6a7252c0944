# shellcheck shell=bash
# Sourced by the scripts that fetch a library's source for the MinGW build of the bench host (Debian ships
# these libraries for Linux only): scripts/tinyxml2-src.sh, scripts/libpcap-src.sh.
#
# rqb_debian_source DEV SOURCE TARGET NEEDED [FILE...]: Debian's source package SOURCE at the version of
# the installed package DEV (installed first when missing) into TARGET: the FILEs named, or the whole tree
# without its debian/ folder, Debian's patches applied; the version in TARGET/.debian-version. Nothing to
# do when TARGET has NEEDED already; a source package without NEEDED is refused. apt-get fetches it
# (checked against Debian's archive keys) with an apt state of its own in a scratch folder: the machine's
# apt sources stay as they are.
# shellcheck source=scripts/deps.sh
. "$(dirname "${BASH_SOURCE[0]}")/deps.sh"

rqb_debian_source() {
    local dev=$1 source=$2 target=$3 needed=$4 version f tree work
    shift 4
    [ -f "$target/$needed" ] && return 0
    rqb_install dpkg-dev "$dev" || return 1
    version=$(dpkg-query -W -f='${Version}' "$dev")
    work=$(mktemp -d "${TMPDIR:-/tmp}/rqbdrv-$source.XXXXXX")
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
    if ! apt-get "${apt_private[@]}" update >"$work/update.log" 2>&1; then
        cat "$work/update.log" >&2
    elif ! (cd "$work/src" && apt-get "${apt_private[@]}" source "$source=$version") >"$work/source.log" 2>&1; then
        cat "$work/source.log" >&2
    else
        tree=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$source-*" | head -n 1)
    fi
    if [ -z "$tree" ] || [ ! -f "$tree/$needed" ]; then
        [ -n "$tree" ] && echo "$source: no $needed in Debian's source package" >&2
        rm -rf "$work"
        return 1
    fi
    mkdir -p "$target"
    if [ "$#" -gt 0 ]; then
        for f in "$@"; do cp "$tree/$f" "$target/"; done
    else
        cp -r "$tree/." "$target/" && rm -rf "$target/debian"
    fi
    echo "$version" >"$target/.debian-version"
    rm -rf "$work"
    echo "$source $version (Debian source package) in $target"
}
