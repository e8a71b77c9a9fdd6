#!/usr/bin/env bash
# Under a window manager (openbox), each program opens its two windows apart: the outer
# rectangles, the manager's frames included, do not overlap and lie inside the work area.
# Arguments: the programs to check (console, console-plain).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_scratch_folder
start_openbox "$work/openbox.log"

# Prints "x y width height" of the window with its frame.
outer() {
  local id=$1 x y w h l=0 r=0 t=0 b=0
  read -r x y < <(window_pos "$id")
  read -r w h < <(window_size "$id")
  local extents
  extents=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
  [ -n "$extents" ] && IFS=, read -r l r t b <<<"$extents"
  echo $((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))
}

# Prints "x y width height" of the area that the window manager gives to windows.
work_area() {
  xprop -root _NET_WORKAREA | sed -n 's/.*= *//p' | tr -d ' ' | cut -d, -f1-4 | tr , ' '
}

# Prints nothing when both windows lie apart inside the area, else what is wrong.
check() {  # output id, console id
  local ax ay aw ah ox oy ow oh cx cy cw ch
  read -r ax ay aw ah < <(work_area)
  read -r ox oy ow oh < <(outer "$1")
  read -r cx cy cw ch < <(outer "$2")
  for r in "output $ox $oy $ow $oh" "console $cx $cy $cw $ch"; do
    set -- $r
    if [ "$2" -lt "$ax" ] || [ "$3" -lt "$ay" ] || [ $(($2 + $4)) -gt $((ax + aw)) ] ||
       [ $(($3 + $5)) -gt $((ay + ah)) ]; then
      echo "$1 window at $2,$3 ${4}x$5 leaves the area $ax,$ay ${aw}x$ah"
    fi
  done
  if [ "$ox" -lt $((cx + cw)) ] && [ "$cx" -lt $((ox + ow)) ] &&
     [ "$oy" -lt $((cy + ch)) ] && [ "$cy" -lt $((oy + oh)) ]; then
    echo "output $ox,$oy ${ow}x$oh and console $cx,$cy ${cw}x$ch overlap"
  fi
}

for program in "$@"; do
  start_windows "$work/stderr.log" "$program"
  # The windows are placed again once the manager has framed them; give that a moment.
  problem="not checked"
  for _ in $(seq 1 50); do
    sleep 0.2
    problem=$(check "$out" "$con")
    [ -z "$problem" ] && break
  done
  [ -z "$problem" ] || fail "$(basename "$program"): $problem"
  echo "$(basename "$program"): output $(outer "$out"), console $(outer "$con"), area $(work_area): ok"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
done
