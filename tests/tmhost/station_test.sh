#!/usr/bin/env bash
# The bench host's reading of station files: station_cases.sh, against the Linux build.
#   station_test.sh TMHOST EXAMPLES SCHEMA
set -u
TMHOST=$1
EXAMPLES=$2
SCHEMA=$3
WORK=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$WORK"' EXIT
failures=0
passes=0
# shellcheck source=tests/tmhost/checks.sh
. "$(dirname "$0")/checks.sh"
# shellcheck source=tests/tmhost/station_cases.sh
. "$(dirname "$0")/station_cases.sh"
echo "tmhost station files: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
