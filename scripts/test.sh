#!/usr/bin/env bash
# The README's test command: checks that no include goes against the layout
# (scripts/check-includes.py) and that every source is formatted
# (scripts/check-format.sh), builds and runs every test once in build/ (GUI
# tests start their own Xvfb server), and builds, installs, tries and removes
# the Debian package (scripts/test-package.sh, from build/, while the tests
# run, at a lower priority: most tests wait on a pseudo-terminal, a server or
# the X server).
# The same suite under the sanitizers is scripts/test-sanitizers.sh, which CI
# (.ci/run) runs after this one.
# Each case is a test of its own; ctest arguments ("$@") go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/check-includes.py
scripts/check-format.sh
scripts/build.sh
# Most tests wait rather than compute: twice as many at once as there are cores.
jobs=$(($(nproc) * 2))

# The Debian package: built, installed, tried from /usr and removed again.
nice -n 10 scripts/test-package.sh build >build/test-package.log 2>&1 &
package_test=$!
trap 'wait "$package_test" 2>/dev/null || true' EXIT

status=0
(cd build && ctest --output-on-failure -j"$jobs" "$@") || status=$?

package_status=0
wait "$package_test" || package_status=$?
trap - EXIT
cat build/test-package.log
[ "$package_status" -eq 0 ] || status=$package_status
exit "$status"
