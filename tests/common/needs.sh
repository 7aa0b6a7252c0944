# shellcheck shell=sh
# Sourced by the script tests: a tool a test runs that this machine lacks ends the test as skipped (exit
# 77, the tests' SKIP_RETURN_CODE), naming the Debian package to install; scripts/test.sh installs each.
#   rqb_needs COMMAND PACKAGE           a program on PATH
#   rqb_needs python3:MODULE PACKAGE    a module of /usr/bin/python3, which the tests run
rqb_needs() {
    case $1 in
    python3:*) /usr/bin/python3 -c "import ${1#python3:}" >/dev/null 2>&1 && return 0 ;;
    *) command -v "$1" >/dev/null 2>&1 && return 0 ;;
    esac
    case $1 in
    python3:*) set -- "the Python module ${1#python3:}" "$2" ;;
    esac
    echo "$1 is not installed (Debian package $2, which scripts/test.sh installs): skipped"
    exit 77
}
