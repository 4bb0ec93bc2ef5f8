#!/usr/bin/env bash
# Prints the name of every C++ source of the repository that clang-format
# (with .clang-format) would change, and fails when there is one. Files given
# as arguments are checked instead of all. One clang-format run checks many
# files (--dry-run reports each change it would make, include order too).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$#" -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c' '*.hpp')
fi
[ "${#files[@]}" -gt 0 ] || exit 0
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if printf '%s\0' "${files[@]}" | xargs -0 clang-format --style=file --dry-run --Werror 2>"$report"; then
  exit 0
fi
# FILE:LINE:COL: error: code should be clang-formatted [-Wclang-format-violations]
if ! grep -q -e '-Wclang-format-violations' "$report"; then
  cat "$report" >&2
  echo "check-format: clang-format failed" >&2
  exit 1
fi
grep -e '-Wclang-format-violations' "$report" | sed 's/:[0-9]*:[0-9]*: .*//' | awk '!seen[$0]++'
echo "check-format: the files above are not formatted (clang-format -i FILE)" >&2
exit 1
