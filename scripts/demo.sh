#!/usr/bin/env bash
# The project's demo command: installs what is missing, builds the release preset and runs the bench
# host's demonstration (a host driving the driver through TMInit/TMRecv).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/deps.sh
. scripts/deps.sh

rqb_install cmake ninja-build g++ libbenchmark-dev libtinyxml2-dev libcli11-dev libedit-dev pkg-config libpcap-dev

cmake --preset release
cmake --build build/release -j "$(nproc)" --target tmhost
exec build/release/bin/tmhost demo
