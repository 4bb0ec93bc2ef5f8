#!/usr/bin/env bash
# Takes the help book's screenshots again from the real windows, under Xvfb,
# with a simulated TQ-60, and puts them into help/screenshots/ (kept in the
# repository, so that building the book needs no display). Rebuild afterwards:
# the book is made from that folder.
#
#   scripts/help-screenshots.sh           download.png, info.png, connectionerror.png
#   scripts/help-screenshots.sh --prefs   pref1.png, pref2.png, pref3.png (Edit, Preferences)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -d build ]; then
  scripts/build.sh
fi
cmake --build build --target help_screenshots -j2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home"
# A scratch home: the windows show the default preferences, and nothing of the
# user's data folder is touched.
HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" NO_AT_BRIDGE=1 GDK_BACKEND=x11 \
  xvfb-run -a -s "-screen 0 1280x1024x24" build/help/help_screenshots "$scratch/shots" "$@"
cp "$scratch"/shots/*.png help/screenshots/
ls -l help/screenshots/
