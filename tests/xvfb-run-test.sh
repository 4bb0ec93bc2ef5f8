#!/usr/bin/env bash
# Runs a GUI test program under an X server of its own: Xvfb picks a free
# display itself (-displayfd), so any number of these can start at once.
set -euo pipefail
dir=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
if ! read -r -t 30 number <"$dir/display"; then
  echo "xvfb-run-test: Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
# No accessibility bus, and GTK on X11 even where Wayland is about.
DISPLAY=":$number" NO_AT_BRIDGE=1 GDK_BACKEND=x11 "$@"
