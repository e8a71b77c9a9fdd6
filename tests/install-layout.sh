#!/usr/bin/env bash
# Installs into a scratch prefix and checks that both programs and their desktop entries
# are there and that each entry starts its own program.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for program in console console-plain; do
  [ -x "$prefix/bin/$program" ] || { echo "missing bin/$program" >&2; exit 1; }
  entry="$prefix/share/applications/corvane-$program.desktop"
  [ -f "$entry" ] || { echo "missing $entry" >&2; exit 1; }
  grep -qx "Exec=$program" "$entry" || { echo "$entry does not start $program" >&2; exit 1; }
  grep -qx "Type=Application" "$entry" || { echo "$entry is no application entry" >&2; exit 1; }
done
echo "install layout: ok"
