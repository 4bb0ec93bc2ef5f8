#!/usr/bin/env bash
# Builds the Windows programs (scripts/build-windows.sh) and tests them under
# Wine, in a Wine prefix of its own in a temporary folder:
#  - every Windows test program that needs no display, through CTest with Wine
#    as the cross-compiling emulator;
#  - tq60-cli.exe against the Linux simulated TQ-60, whose pseudo-terminal is
#    the Wine prefix's COM5 (dosdevices/com5): info, downloads to .xls, .csv
#    and .txt compared byte for byte with the Linux tq60-cli's files of the
#    same records, a file name with non-ASCII characters, a port held by
#    another program, Ctrl-C ending a silent wait, a pulled cable, set-time
#    and erase;
#  - the window program with real input and the installer
#    (tests/windows/run_wine_tests.sh).
# Needs scripts/setup-windows.sh (once) and the Linux build: tq60-sim and
# tq60-cli in ${TQ60_LINUX_BUILD:-build} (built there when it is build/).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$SECONDS

linux_build=${TQ60_LINUX_BUILD:-$root/build}
scripts/build-windows.sh
if [ "$linux_build" = "$root/build" ]; then
  nice -n 10 cmake --build build -j2 --target tq60-sim tq60-cli >/dev/null
fi

# Debian's wine64 package puts its launcher and server outside PATH.
export PATH="$PATH:/usr/lib/wine"
wine=$(command -v wine || command -v wine64)
work=$(mktemp -d /tmp/tq60-wine.XXXXXX)
sims=()
cleanup() {
  local pid
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
  WINEPREFIX="$work/wine" wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Linux programs of the same run keep their data folder here too.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"
echo "test-windows: preparing a Wine prefix"
"$wine" wineboot -i >/dev/null 2>&1
wineserver -w

# --- tq60-cli.exe against the Linux simulator -------------------------------

cli_exe="$root/build-windows/tools/tq60-cli.exe"
cli_linux="$linux_build/tools/tq60-cli"
sim="$linux_build/sim/tq60-sim"
# COM5 is the simulator's link. Wine links the machine's own serial ports
# (/dev/ttyS0 ...) as COM1, COM2 ... whenever its server starts, over any link
# made by hand; a port named in its port map keeps the device it names.
link="$work/tq60"
com="$WINEPREFIX/dosdevices/com5"
"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM5 /d "$link" /f >/dev/null
wineserver -w
ln -sfn "$link" "$com"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Starts the simulator with OPTIONS on a new pseudo-terminal, COM5 for Wine;
# sets sim_pid and sim_dev.
start_sim() {
  stop_sim
  rm -f "$link"
  "$sim" --link "$link" "$@" >"$work/sim.out" 2>"$work/sim.err" &
  sim_pid=$!
  sims+=("$sim_pid")
  for _ in $(seq 50); do
    [ -L "$link" ] && [ -s "$work/sim.out" ] && break
    sleep 0.1
  done
  sim_dev=$(head -1 "$work/sim.out")
}

stop_sim() {
  if [ -n "${sim_pid:-}" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=
  fi
}

# Runs tq60-cli.exe; sets out and code.
run_cli() {
  set +e
  out=$("$wine" "$cli_exe" "$@" 2>&1)
  code=$?
  set -e
  out=${out//$'\r'/}
}

expect_code() { # WANT WHAT
  if [ "$code" -ne "$1" ]; then fail "$2: exit code $code, expected $1; output: $out"; fi
}

expect_text() { # TEXT WHAT
  if [[ "$out" != *"$1"* ]]; then fail "$2: no \"$1\" in: $out"; fi
}

# The Windows name of a Linux path (Wine's drive Z: is /).
winpath() { echo "Z:${1//\//\\}"; }

echo "test-windows: test programs under Wine"
start_sim --sets 40
set +e
(cd build-windows && TQ60_TEST_PORT=COM5 ctest -j2 --output-on-failure --timeout 300)
[ $? -eq 0 ] || fail "test programs under Wine"
set -e

echo "test-windows: tq60-cli.exe against the simulated TQ-60"
"$wine" "$cli_exe" --version | grep -q "tq60-cli" || fail "--version"

start_sim --sets 40
run_cli --port COM5 info
expect_code 0 "info"
expect_text "TQ60-01042" "info: serial number"
expect_text "1.53.4" "info: firmware"

mkdir -p "$work/linux" "$work/windows" "$work/Zoë/Données"
# The same date format on both (the default follows each system's regional
# settings, which the Windows test of the regional format covers).
for ext in xls csv txt; do
  "$cli_linux" --quiet --time-format 12h --port "$sim_dev" download "$work/linux/records.$ext" >/dev/null ||
    fail "Linux download to .$ext"
  run_cli --quiet --time-format 12h --port COM5 download "$(winpath "$work/windows/records.$ext")"
  expect_code 0 "download to .$ext"
  cmp -s "$work/linux/records.$ext" "$work/windows/records.$ext" ||
    fail "the .$ext files of Linux and Windows differ"
done
run_cli --quiet --time-format 12h --port COM5 download "$(winpath "$work/Zoë/Données/mesures.xls")"
expect_code 0 "download to a non-ASCII file name"
cmp -s "$work/linux/records.xls" "$work/Zoë/Données/mesures.xls" ||
  fail "the file with the non-ASCII name differs (or is missing)"
if ls -A "$work/Zoë/Données" | grep -q partial; then fail "a partial file was left beside mesures.xls"; fi

run_cli --port COM5 set-time
expect_code 0 "set-time"

# A port that another program holds; Ctrl-C ends a silent wait.
start_sim --sets 40 --silence-on "get -sn" --verbose
"$wine" "$cli_exe" --port COM5 download "$(winpath "$work/windows/silent.csv")" >"$work/held.out" 2>&1 &
held=$!
for _ in $(seq 150); do
  grep -q "get -sn" "$work/sim.err" "$work/sim.out" 2>/dev/null && break
  sleep 0.1
done
sleep 1
run_cli --port COM5 info
expect_code 3 "a held port"
expect_text "COM5 is in use by another program" "a held port"
t0=$(date +%s.%N)
kill -INT "$held"
set +e
wait "$held"
code=$?
set -e
t1=$(date +%s.%N)
out=$(tr -d '\r' <"$work/held.out")
expect_code 6 "Ctrl-C during a silent wait"
if awk -v a="$t0" -v b="$t1" 'BEGIN { exit !(b - a > 1.0) }'; then
  fail "Ctrl-C took $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }') s to end the wait"
fi
[ ! -e "$work/windows/silent.csv" ] || fail "a cancelled download left a file"

# A pulled cable: the instrument falls silent in the middle of the transfer.
start_sim --sets 40 --silence-after 3000
run_cli --quiet --port COM5 --timeout 1 download "$(winpath "$work/windows/pulled.csv")"
expect_code 5 "a pulled cable"
expect_text "lost the connection" "a pulled cable"
[ ! -e "$work/windows/pulled.csv" ] || fail "a failed download left a file"

# Erase: the instrument is empty afterwards.
start_sim --sets 40
run_cli --port COM5 erase --yes
expect_code 0 "erase"
run_cli --port COM5 download "$(winpath "$work/windows/empty.csv")"
expect_code 8 "download after erase"
stop_sim

# The window program with real input, and the installer (each in a Wine
# prefix and on an X display of its own).
if [ -f build-windows/app/tq60-utility.exe ]; then
  echo "test-windows: the window program and the installer under Wine"
  tests/windows/run_wine_tests.sh build-windows "$linux_build" || fail "the window and installer tests under Wine"
fi

echo "test-windows: done in $((SECONDS - start)) s"
if [ "$failures" -ne 0 ]; then
  echo "test-windows: $failures failure(s)" >&2
  exit 1
fi
