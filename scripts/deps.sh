# shellcheck shell=bash
# Sourced by the set-up scripts: installs the Debian packages given that are not installed yet.
# apt-get update runs at most once per script run, and only when something is missing.

rqb_missing_packages() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
    done
}

rqb_install() {
    local missing sudo=""
    missing=$(rqb_missing_packages "$@")
    [ -n "$missing" ] || return 0
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    echo "== installing: ${missing//$'\n'/ }"
    # wine32 is an i386 package: the architecture has to be known to dpkg before the update.
    if echo "$missing" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
        $sudo dpkg --add-architecture i386
        RQB_APT_UPDATED=""
    fi
    if [ -z "${RQB_APT_UPDATED:-}" ]; then
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
        RQB_APT_UPDATED=1
    fi
    # shellcheck disable=SC2086 # one package a word
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing </dev/null
}
