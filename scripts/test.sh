#!/usr/bin/env bash
# Checks that no include goes against the layout (scripts/check-includes.py)
# and that every source is formatted (scripts/check-format.sh),
# builds and runs every test (GUI tests start their own Xvfb server), and
# builds everything again with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan/ and runs the whole suite there, GUI tests included (leaks
# that lie wholly inside system libraries are suppressed: tests/lsan.supp).
# The sanitizer build compiles, at a lower priority, while the normal tests
# run and then while the Debian package (scripts/test-package.sh, from the
# normal build) is built, installed, tried and removed: most tests wait on a
# pseudo-terminal, a server or the X server.
# Each case is a test of its own; ctest arguments ("$@") go to both runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/check-includes.py
scripts/check-format.sh
scripts/build.sh
# Most tests wait rather than compute: twice as many at once as there are cores.
jobs=$(($(nproc) * 2))

source scripts/configure.sh
configure_build build-asan -DCMAKE_BUILD_TYPE=Debug -DTQ60_SANITIZE=ON -DTQ60_BUILD_BENCH=OFF
nice -n 10 cmake --build build-asan -j"$(nproc)" >build-asan/build.log 2>&1 &
asan_build=$!
trap 'kill "$asan_build" 2>/dev/null || true' EXIT

status=0
(cd build && ctest --output-on-failure -j"$jobs" "$@") || status=$?

# The Debian package: built, installed, tried from /usr and removed again.
scripts/test-package.sh build >build/test-package.log 2>&1 &
package_test=$!
trap 'kill "$asan_build" 2>/dev/null || true; wait "$package_test" 2>/dev/null || true' EXIT

if ! wait "$asan_build"; then
  cat build-asan/build.log
  echo "test.sh: the sanitizer build failed" >&2
  exit 1
fi
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" "$@") || status=$?

package_status=0
wait "$package_test" || package_status=$?
trap - EXIT
cat build/test-package.log
[ "$package_status" -eq 0 ] || status=$package_status
exit "$status"
