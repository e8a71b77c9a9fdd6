#!/usr/bin/env bash
# Under a window manager (openbox) the band hands the drag to the manager, which moves the
# window with the pointer: each window moves by the pointer's travel and the other stays.
# The pointer moves on after the press as a hand does, so the manager sees motions once it
# has taken the pointer over.
set -euo pipefail
console=$1
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_scratch_folder
start_openbox "$work/openbox.log"
start_windows "$work/stderr.log" "$console"
sleep 1

check_drag() {  # moved id, other id, dx, dy
  local id=$1 other=$2 dx=$3 dy=$4 x0 y0 ox0 oy0 x1 y1 ox1 oy1
  read -r x0 y0 < <(window_pos "$id")
  read -r ox0 oy0 < <(window_pos "$other")
  xdotool mousemove --sync $((x0 + 2)) $((y0 + 2))
  sleep 0.2
  xdotool mousedown 1
  for _ in $(seq 1 10); do
    sleep 0.1
    xdotool mousemove_relative --sync -- $((dx / 10)) $((dy / 10))
  done
  sleep 0.3
  xdotool mouseup 1
  sleep 0.5
  read -r x1 y1 < <(window_pos "$id")
  read -r ox1 oy1 < <(window_pos "$other")
  [ "$((x1 - x0))" -eq "$dx" ] && [ "$((y1 - y0))" -eq "$dy" ] ||
    fail "window $id moved by $((x1 - x0)),$((y1 - y0)) instead of $dx,$dy"
  [ "$ox1" -eq "$ox0" ] && [ "$oy1" -eq "$oy0" ] || fail "the other window moved too"
}

# Away from each other: the manager resists pushing one window into the other.
read -r _ oy < <(window_pos "$out")
read -r _ cy < <(window_pos "$con")
if [ "$oy" -le "$cy" ]; then up=$out down=$con; else up=$con down=$out; fi
check_drag "$up" "$down" 30 -10
check_drag "$down" "$up" 30 10
check_drag "$up" "$down" -40 -20
kill -0 "$pid" || fail "console died"
echo "wm-drag: ok"
