#!/usr/bin/env bash
# Builds everything again with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan/ (compiler output in build-asan/build.log) and runs the whole
# suite there, GUI tests included (leaks that lie wholly inside system
# libraries are suppressed: tests/lsan.supp). CI (.ci/run) runs it after
# scripts/test.sh. ctest arguments ("$@") go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
# Most tests wait rather than compute: twice as many at once as there are cores.
jobs=$(($(nproc) * 2))

source scripts/configure.sh
configure_build build-asan -DCMAKE_BUILD_TYPE=Debug -DTQ60_SANITIZE=ON -DTQ60_BUILD_BENCH=OFF
if ! cmake --build build-asan -j"$(nproc)" >build-asan/build.log 2>&1; then
  cat build-asan/build.log
  echo "test-sanitizers.sh: the sanitizer build failed" >&2
  exit 1
fi
cd build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" "$@"
