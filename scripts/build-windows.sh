#!/usr/bin/env bash
# Builds the Windows programs and the test programs that run under Wine into
# build-windows/, cross-compiled with mingw-w64 against the libraries that
# scripts/setup-windows.sh built (${TQ60_WIN_PREFIX:-$HOME/.cache/tq60-windows}).
# Every program is one .exe with its libraries linked in.
#
# TQ60_WIN_JOBS sets the parallel jobs (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=${TQ60_WIN_PREFIX:-$HOME/.cache/tq60-windows}
jobs=${TQ60_WIN_JOBS:-2}
if [ ! -f "$prefix/stamps/curl" ]; then
  echo "build-windows: no Windows libraries in $prefix; run scripts/setup-windows.sh first" >&2
  exit 1
fi

source scripts/configure.sh
configure_build build-windows -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
  -DTQ60_WIN_PREFIX="$prefix" -DTQ60_BUILD_BENCH=OFF

targets=(tq60-cli display_free_tests)
if [ -f "$prefix/stamps/wx" ]; then
  targets+=(tq60-utility installer)
fi
cmake --build build-windows -j"$jobs" --target "${targets[@]}"
echo "build-windows: built ${targets[*]} in build-windows/"
