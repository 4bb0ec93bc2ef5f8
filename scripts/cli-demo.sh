#!/usr/bin/env bash
# Starts a simulated TQ-60 on a pseudo-terminal and shows tq60-cli working with
# it. On a terminal the simulator keeps running afterwards until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/sim/tq60-sim ] && [ -x build/tools/tq60-cli ] || scripts/build.sh

work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The instrument was left at 115200 by an earlier download, and holds 25 measurement sets.
build/sim/tq60-sim --baud 115200 --sets 25 --link "$work/tq60" >"$work/path" 2>"$work/sim.log" &
sim_pid=$!
for _ in $(seq 50); do [ -s "$work/path" ] && break; sleep 0.1; done
port=$(head -n1 "$work/path")
cli() { echo "\$ tq60-cli $*"; build/tools/tq60-cli "$@"; echo; }

echo "Simulated TQ-60 on $port"
echo
cli --port "$port" info
cli --port "$port" download "$work/records.raw"
echo "First lines of the download:"
head -n 5 "$work/records.raw"
echo "... $(wc -l <"$work/records.raw") record lines"
echo
cli convert "$work/records.raw" "$work/records.csv" --time-format 24h
echo "First lines of the comma-delimited file:"
head -n 3 "$work/records.csv" | cut -c1-100
echo
cli --port "$port" set-time

if [ -t 0 ] && [ -t 1 ]; then
  echo "The simulator keeps running on $port. In another terminal, try for instance:"
  echo "  build/tools/tq60-cli --port $port info"
  echo "  build/tools/tq60-cli --port $port download records.xls"
  echo "  build/tools/tq60-cli --port $port erase"
  echo "  build/sim/tq60-sim --help      (faults, firmware texts, baud rates, record files)"
  echo "Ctrl-C stops it."
  wait "$sim_pid"
fi
