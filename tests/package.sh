#!/usr/bin/env bash
# Builds the Debian package from a build folder, unpacks it into a scratch root and checks
# that every program of builds/programs.txt and its menu entry are in it and that it depends on the Qt
# widgets library and the embedded Python.
set -euo pipefail
build=$1
cpack=${2:-cpack}
fail() { echo "FAIL: $*" >&2; exit 1; }
programs=$(bash "$(dirname "$0")/../scripts/programs.sh")
[ -n "$programs" ] || fail "no programs listed"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
version=$(sed -n 's/^project(Corvane VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
deb="$scratch/out/corvane_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$scratch/out")"

root="$scratch/root"
dpkg -x "$deb" "$root"
for program in $programs; do
  [ -f "$root/usr/bin/$program" ] && [ -x "$root/usr/bin/$program" ] || fail "no executable usr/bin/$program"
  entry="$root/usr/share/applications/corvane-$program.desktop"
  [ -f "$entry" ] || fail "no usr/share/applications/corvane-$program.desktop"
  grep -qx "Exec=$program" "$entry" || fail "$entry does not start $program"
done

# The packaged (stripped) programs start, and their interpreter finds its standard library:
# the script's exit request ends the program with the status it computed.
printf 'import json; raise SystemExit(json.loads("[7]")[0])\n' >"$scratch/probe.cvn"
for program in $programs; do
  status=0
  (cd "$scratch" && QT_QPA_PLATFORM=offscreen timeout 60 "$root/usr/bin/$program" probe.cvn >/dev/null 2>&1) || status=$?
  [ "$status" -eq 7 ] || fail "packaged $program ended with status $status instead of 7"
done

info=$(dpkg -I "$deb")
field() { printf '%s\n' "$info" | sed -n "s/^ $1: //p"; }
[ "$(field Package)" = corvane ] || fail "package name is '$(field Package)'"
[ "$(field Maintainer)" = "Corvane developers <dev@corvane.invalid>" ] || fail "maintainer is '$(field Maintainer)'"
[ "$(field Version)" = "$version" ] || fail "version is '$(field Version)', project says '$version'"
depends=$(field Depends)
[ -n "$depends" ] || fail "no Depends line"
# Whole package names in the comma-separated list, with or without a version.
has_dep() { printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | grep -qx "$1"; }
for dep in libqt6widgets6 libpython3.11 libpython3.11-stdlib fonts-dejavu-core; do
  has_dep "$dep" || fail "Depends does not name $dep: $depends"
done
echo "package: ok ($(basename "$deb"))"
