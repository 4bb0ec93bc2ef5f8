#!/usr/bin/env bash
# The Windows utility under Wine on this desktop, with the simulated TQ-60 on
# COM1 and a support server on loopback publishing utility 1.5 and firmware
# 1.60 (the Windows counterpart of scripts/demo.sh; a fresh Wine prefix in a
# temporary folder, gone when the utility closes). Needs the Windows build
# (scripts/build-windows.sh) and a display.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/configure.sh
configure_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
nice -n 10 cmake --build build -j2 --target tq60-sim tq60-support-server >/dev/null
exec /usr/bin/python3 tests/windows/test_window.py --demo --utility build-windows/app/tq60-utility.exe \
  --cli build-windows/tools/tq60-cli.exe --sim build/sim/tq60-sim --server build/support-server/tq60-support-server
