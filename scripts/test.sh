#!/usr/bin/env bash
# Checks that no include goes against the layout (scripts/check-includes.py),
# builds and runs every test (GUI tests start their own Xvfb server), then
# builds everything again with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan/ and runs the whole suite there, GUI tests included (leaks that
# lie wholly inside system libraries are suppressed: tests/lsan.supp).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/check-includes.py
scripts/build.sh
# Most tests wait on a pseudo-terminal, a server or the X server rather than
# compute: twice as many at once as there are cores.
jobs=$(($(nproc) * 2))
(cd build && ctest --output-on-failure -j"$jobs" "$@")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTQ60_SANITIZE=ON -DTQ60_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$(nproc)"
cd build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" "$@"
