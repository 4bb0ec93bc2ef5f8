#!/usr/bin/env bash
# Prints the name of every C++ source of the repository that clang-format
# (with .clang-format) would change, and fails when there is one. Files given
# as arguments are checked instead of all.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$#" -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c' '*.hpp')
fi
unformatted=0
for f in "${files[@]}"; do
  if ! clang-format --style=file "$f" | cmp -s - "$f"; then
    echo "$f"
    unformatted=1
  fi
done
if [ "$unformatted" -ne 0 ]; then
  echo "check-format: the files above are not formatted (clang-format -i FILE)" >&2
fi
exit "$unformatted"
