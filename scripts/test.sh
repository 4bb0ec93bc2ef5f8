#!/usr/bin/env bash
# Builds and runs every test (GUI tests start their own Xvfb server).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
