#!/usr/bin/env bash
# Starts `console` from working folders with and without icon files and reads the icon the
# window system was given.
set -euo pipefail
console=$1
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"

icon_width() {  # window id -> width of _NET_WM_ICON, or "none"
  local v
  v=$(xprop -id "$1" -notype 32c _NET_WM_ICON 2>/dev/null | head -c 200 || true)
  case "$v" in
    *"="*) echo "$v" | sed -E 's/^[^=]*= *([0-9]+).*/\1/' ;;
    *) echo none ;;
  esac
}

run_case() {  # name, setup command, expected width
  local name=$1 setup=$2 want=$3 work pid out con
  work=$(mktemp -d)
  (cd "$work" && eval "$setup")
  (cd "$work" && exec "$console" >/dev/null 2>"$work/stderr.log") &
  pid=$!
  out=$(wait_window "Corvane Output" "$pid" "$work/stderr.log")
  con=$(wait_window "Corvane Console" "$pid" "$work/stderr.log")
  sleep 0.3
  local got_out got_con
  got_out=$(icon_width "$out")
  got_con=$(icon_width "$con")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$work"
  [ "$got_out" = "$want" ] && [ "$got_con" = "$want" ] ||
    fail "$name: icon widths $got_out/$got_con, expected $want"
  echo "icons ($name): ok"
}

run_case "no icon files" ":" none
run_case "png only" "convert -size 24x24 xc:blue corvane.png" 24
run_case "broken ico, good png" "echo nonsense > corvane.ico; convert -size 24x24 xc:blue corvane.png" 24
run_case "good ico" "convert -size 32x32 xc:yellow corvane.ico; convert -size 24x24 xc:blue corvane.png" 32
