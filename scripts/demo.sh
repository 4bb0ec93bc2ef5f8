#!/usr/bin/env bash
# Starts the TQ-60 Utility with a simulated TQ-60 inside it (demo mode): the
# simulator appears in the port list as "COM256 TQ-60 Simulator", and a support
# server of the demo's own on a loopback port publishes a newer utility and a
# newer firmware (the question at start, Help > Check for Firmware Updates).
# Builds first when a program is missing. Without a display it runs under Xvfb
# and only checks that the window comes up.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x build/app/tq60-utility-demo ] || [ ! -x build/support-server/tq60-support-server ]; then
  scripts/build.sh
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/app/tq60-utility-demo "$@"
fi
echo "demo: no display found; starting under Xvfb for 5 seconds to show that it runs"
NO_AT_BRIDGE=1 GDK_BACKEND=x11 timeout 5 xvfb-run -a build/app/tq60-utility-demo "$@" || status=$?
if [ "${status:-0}" -ne 124 ] && [ "${status:-0}" -ne 0 ]; then
  echo "demo: the utility ended with status ${status}" >&2
  exit "${status}"
fi
echo "demo: the utility started; run this script on a desktop to use it"
