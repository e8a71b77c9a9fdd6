#!/usr/bin/env bash
# Drags each frameless window of `console` by its green band with real pointer events and
# checks that only that window moved, by exactly the pointer's travel.
set -euo pipefail
console=$1
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_scratch_folder
start_windows "$work/stderr.log" "$console"
# Without a window manager both windows start at the same place; set them apart.
xdotool windowmove --sync "$out" 100 100
xdotool windowmove --sync "$con" 700 300
sleep 0.3

drag() {  # window id, dx, dy
  local id=$1 dx=$2 dy=$3
  read -r x y < <(window_pos "$id")
  xdotool mousemove --sync $((x + 2)) $((y + 2))
  xdotool mousedown 1
  sleep 0.1
  # In steps, as a hand would move; the last motions leave the band far behind.
  xdotool mousemove_relative --sync -- $((dx / 2)) $((dy / 2))
  sleep 0.1
  xdotool mousemove_relative --sync -- $((dx - dx / 2)) $((dy - dy / 2))
  sleep 0.1
  xdotool mouseup 1
  sleep 0.3
}

check_drag() {  # moved id, other id, dx, dy
  local id=$1 other=$2 dx=$3 dy=$4
  read -r x0 y0 < <(window_pos "$id")
  read -r ox0 oy0 < <(window_pos "$other")
  drag "$id" "$dx" "$dy"
  read -r x1 y1 < <(window_pos "$id")
  read -r ox1 oy1 < <(window_pos "$other")
  [ "$((x1 - x0))" -eq "$dx" ] && [ "$((y1 - y0))" -eq "$dy" ] ||
    fail "window $id moved by $((x1 - x0)),$((y1 - y0)) instead of $dx,$dy"
  [ "$ox1" -eq "$ox0" ] && [ "$oy1" -eq "$oy0" ] || fail "the other window moved too"
}

check_drag "$out" "$con" 30 10
check_drag "$con" "$out" 30 10
check_drag "$out" "$con" -120 -80

# A press on the view is a click into the text, not a drag.
read -r x0 y0 < <(window_pos "$con")
xdotool mousemove --sync $((x0 + 60)) $((y0 + 60)) mousedown 1 mousemove_relative --sync 40 40 mouseup 1
sleep 0.3
read -r x1 y1 < <(window_pos "$con")
[ "$x1" -eq "$x0" ] && [ "$y1" -eq "$y0" ] || fail "a press on the view moved the window"

# The window is its view plus the 6-pixel band on every side.
kill -0 "$pid" || fail "console died"
echo "drag: ok"
