#!/usr/bin/env bash
# The files the package installs beside the programs, checked without
# installing: the manual pages pass mandoc's lint and name every option (and
# every tq60-cli command) that the programs' --help lists; the desktop entry
# and the AppStream data pass their validators.
# check_package_files.sh MANDIR DESKTOP METAINFO tq60-cli tq60-sim tq60-support-server
set -euo pipefail
man=$1 desktop=$2 metainfo=$3
shift 3
status=0
problem() { echo "$*" >&2; status=1; }

for page in "$man"/*.1; do
  mandoc -T lint -W warning "$page" || problem "mandoc -T lint: $page"
done

for program in "$@"; do
  name=$(basename "$program")
  page="$man/$name.1"
  [ -f "$page" ] || { problem "no manual page for $name"; continue; }
  text=$(sed 's/\\-/-/g' "$page")
  help=$("$program" --help)
  for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -qF -- "$option" <<<"$text" || problem "$name.1 lacks $option"
  done
  if [ "$name" = tq60-cli ]; then
    commands=$(sed -n '/^Commands:/,/^$/p' <<<"$help" | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')
    [ -n "$commands" ] || problem "no commands found in tq60-cli --help"
    for command in $commands; do
      grep -q "^\.BR\? $command\( \|$\)\|^\.BI \"\?$command " <<<"$text" || problem "$name.1 lacks the command $command"
    done
  fi
done

desktop-file-validate "$desktop" || problem "desktop-file-validate $desktop"
appstreamcli validate --no-net "$metainfo" >/dev/null || {
  appstreamcli validate --no-net "$metainfo" >&2 || true
  problem "appstreamcli validate $metainfo"
}
exit $status
