#!/usr/bin/env bash
# Installs into a scratch prefix and checks that every program of builds/programs.txt and
# its desktop entry are there and that each entry starts its own program.
set -euo pipefail
build=$1
programs=$(bash "$(dirname "$0")/../scripts/programs.sh")
[ -n "$programs" ] || { echo "no programs listed" >&2; exit 1; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for program in $programs; do
  [ -x "$prefix/bin/$program" ] || { echo "missing bin/$program" >&2; exit 1; }
  entry="$prefix/share/applications/corvane-$program.desktop"
  [ -f "$entry" ] || { echo "missing $entry" >&2; exit 1; }
  grep -qx "Exec=$program" "$entry" || { echo "$entry does not start $program" >&2; exit 1; }
  grep -qx "Type=Application" "$entry" || { echo "$entry is no application entry" >&2; exit 1; }
done
echo "install layout: ok"
