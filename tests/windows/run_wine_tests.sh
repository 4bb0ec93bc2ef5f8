#!/usr/bin/env bash
# The window tests and the installer test under Wine (called by
# scripts/test-windows.sh once the Windows programs are built):
#   tests/windows/run_wine_tests.sh [BUILD_WINDOWS [BUILD_LINUX]]
# Builds the installer, and the Linux simulator and support server the window
# test plays against; screenshots go to BUILD_WINDOWS/tests/windows/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
win=$(cd "${1:-$root/build-windows}" && pwd)
linux=${2:-$root/build}
jobs=${TQ60_JOBS:-2}

if [ ! -f "$linux/CMakeCache.txt" ]; then
  (cd "$root" && source scripts/configure.sh && configure_build "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
nice -n 10 cmake --build "$linux" -j"$jobs" --target tq60-sim tq60-support-server tq60-cli >/dev/null
nice -n 10 cmake --build "$win" -j"$jobs" --target installer >/dev/null
version=$("$linux/tools/tq60-cli" --version | awk '{print $2}')
shots="$win/tests/windows"
mkdir -p "$shots"

python=/usr/bin/python3
"$python" "$here/test_window.py" --utility "$win/app/tq60-utility.exe" --cli "$win/tools/tq60-cli.exe" \
  --sim "$linux/sim/tq60-sim" --server "$linux/support-server/tq60-support-server" --shots "$shots"
"$python" "$here/test_installer.py" "$win/tq60-utility-$version-setup.exe" "$version" --shots "$shots"
