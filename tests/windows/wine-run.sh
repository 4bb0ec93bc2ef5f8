#!/bin/bash
# CTest's runner for the Windows test programs: WINE PROGRAM ARGS...
#
# Wine now and then fails to start a program while other programs start and
# end around it: the run ends in failure a few hundredths of a second in,
# before the program has printed a line (a GoogleTest program's first line
# comes before any test starts). Such a run never reached a test, so it is
# started once more, and says so. A program that fails after printing keeps
# its failure.
wine=$1
shift
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
"$wine" "$@" | tee "$out"
code=${PIPESTATUS[0]}
if [ "$code" -ne 0 ] && [ ! -s "$out" ]; then
  echo "wine-run: $(basename "$1") ended with exit code $code before printing anything; starting it once more" >&2
  "$wine" "$@"
  code=$?
fi
exit "$code"
