#!/usr/bin/env bash
# Builds the Debian package from a build folder (default build/, already
# built), checks it with lintian, installs it with apt-get, tries the
# installed programs from their installed paths only (the command line with
# the simulator, the window with its help book, the data viewer, the demo),
# validates the installed desktop entry, AppStream data and manual pages, and
# removes the package again, checking that none of its files are left.
# Runs as root (uses sudo when started by another user).
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  exec sudo "$0" "$@"
fi
cd "$(dirname "$0")/.."
source_dir=$PWD
build=$(cd "${1:-build}" && pwd)
package=tq60-utility

rm -f "$build"/${package}_*.deb
(cd "$build" && cpack -G DEB) >"$build/cpack.log" 2>&1 || { cat "$build/cpack.log" >&2; exit 1; }
debs=("$build"/${package}_*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "test-package: no package built" >&2; exit 1; }
deb=${debs[0]}
echo "test-package: built $(basename "$deb")"

fail() {
  echo "test-package: FAILED: $*" >&2
  if [ -n "${DISPLAY:-}" ]; then
    echo "windows on the screen:" >&2
    xdotool search --onlyvisible --name . getwindowname %@ >&2 2>/dev/null || true
  fi
  for out in "${scratch:-/nonexistent}"/*.out; do
    [ -s "$out" ] && { echo "--- $(basename "$out")" >&2; cat "$out" >&2; }
  done
  exit 1
}

# The package's own checks: no lintian errors (warnings are printed).
lintian --fail-on error "$deb" \
  || fail "lintian reports errors"

scratch=$(mktemp -d /tmp/tq60-package-test.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q ' installed$'; then
    apt-get remove -y -qq "$package" >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# One install test on the machine at a time (another checkout may run its own).
exec 9>/tmp/tq60-package-test.lock
flock 9

apt="apt-get -o DPkg::Lock::Timeout=120 -y -qq"
(cd "$build" && $apt install --reinstall "./$(basename "$deb")") >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log" >&2; fail "apt-get install"; }
dpkg -L "$package" >"$scratch/files"
grep -v -e '^/usr/' -e '^/usr$' -e '^/\.$' "$scratch/files" && fail "files outside /usr"
for program in tq60-utility tq60-utility-demo tq60-cli tq60-sim tq60-support-server; do
  grep -qx "/usr/bin/$program" "$scratch/files" || fail "$program is not installed"
  # Nothing of the checkout may be needed (or named) by an installed program.
  if grep -qF "$source_dir" "/usr/bin/$program"; then fail "/usr/bin/$program names the checkout $source_dir"; fi
done

# From here on only installed programs: another folder, a scratch home, the
# system's PATH, temporary files in the scratch folder (what a killed program
# leaves goes with it), and the maker's server a closed loopback port.
cd "$scratch"
mkdir home tmp
export HOME=$scratch/home TMPDIR=$scratch/tmp PATH=/usr/bin:/bin TQ60_SERVER_URL=http://127.0.0.1:9
unset XDG_DATA_HOME

wait_for() {  # wait_for SECONDS COMMAND...: until COMMAND succeeds
  local until=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $until ] || return 1
    sleep 0.2
  done
}

version=$(tq60-cli --version)
case "$version" in "tq60-cli "[0-9]*) ;; *) fail "tq60-cli --version says '$version'" ;; esac
[ "$(basename "$deb")" = "${package}_${version#tq60-cli }_$(dpkg --print-architecture).deb" ] \
  || fail "package name $(basename "$deb") does not carry the version $version"

# tq60-cli downloads from tq60-sim over a pseudo-terminal.
tq60-sim --records 120 --baud 115200 --link "$scratch/tq60" >"$scratch/sim.out" 2>&1 &
pids+=($!)
wait_for 10 test -e "$scratch/tq60" || fail "tq60-sim did not start"
tq60-cli --quiet --port "$scratch/tq60" download records.csv || fail "tq60-cli download (status $?)"
[ "$(grep -c , records.csv)" -ge 120 ] || fail "records.csv holds $(wc -l <records.csv) lines"

# The window under Xvfb: it comes up, F1 opens the help book; a record file
# named on the command line opens the data viewer.
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$scratch/display" 2>/dev/null &
pids+=($!)
wait_for 10 test -s "$scratch/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$scratch/display")" GDK_BACKEND=x11 NO_AT_BRIDGE=1

window() { xdotool search --onlyvisible --name "$1" | head -n 1 | grep .; }
tq60-utility >"$scratch/utility.out" 2>&1 &
utility=$!
pids+=("$utility")
wait_for 60 window '^TQ-60 Utility$' || fail "the main window did not appear"
xdotool windowfocus "$(window '^TQ-60 Utility$')"
xdotool key F1
wait_for 60 window '^TQ-60 Utility Help: ' || fail "F1 did not open the help book"
kill "$utility"

tq60-utility records.csv >"$scratch/viewer.out" 2>&1 &
pids+=($!)
wait_for 60 window '^records\.csv - TQ-60 Data Viewer$' || fail "tq60-utility records.csv did not open the viewer"

# The demo starts the support server installed beside it.
tq60-utility-demo >"$scratch/demo.out" 2>&1 &
pids+=($!)
wait_for 60 grep -q 'read it with' "$scratch/demo.out" || fail "the demo's support server did not start"
grep -q '^  /usr/bin/tq60-support-server feedback list' "$scratch/demo.out" \
  || fail "the demo uses another support server: $(cat "$scratch/demo.out")"
[ "$(cat "$scratch/utility.out" "$scratch/viewer.out")" = "" ] || fail "the utility wrote to the console"
[ -s "$HOME/.local/share/Orvane/TQ-60 Utility/default.log" ] || fail "no log in the data folder"

# The installed desktop entry, AppStream data and manual pages.
desktop-file-validate /usr/share/applications/tq60-utility.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/*.metainfo.xml >"$scratch/appstream.log" \
  || { cat "$scratch/appstream.log" >&2; fail "appstreamcli validate"; }
for page in /usr/share/man/man1/tq60-*.1.gz; do
  mandoc -T lint -W warning "$page" || fail "mandoc -T lint $page"
done
[ "$(grep -c '^/usr/share/man/man1/tq60-.*\.1\.gz$' "$scratch/files")" -eq 5 ] || fail "manual pages missing"
for size in 16 22 24 32 48 64 128 256; do
  grep -qx "/usr/share/icons/hicolor/${size}x${size}/apps/tq60-utility.png" "$scratch/files" || fail "no ${size}px icon"
done
grep -qx /usr/share/icons/hicolor/scalable/apps/tq60-utility.svg "$scratch/files" || fail "no scalable icon"

for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
wait 2>/dev/null || true
pids=()

# Removal leaves none of the package's files behind.
$apt remove "$package" >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log" >&2; fail "apt-get remove"; }
while IFS= read -r path; do
  [ -d "$path" ] && [ ! -L "$path" ] && continue  # shared folders such as /usr/bin stay
  [ -e "$path" ] || [ -L "$path" ] && fail "$path is left after apt-get remove"
done <"$scratch/files"
dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q ' installed$' && fail "still installed"
[ -e /usr/share/doc/$package ] && fail "/usr/share/doc/$package is left after apt-get remove"
echo "test-package: $(basename "$deb") installed, tried from /usr and removed cleanly"
