#!/usr/bin/env bash
# Takes the screenshots docs/console.png and docs/console-plain.png. Each program runs on a
# private Xvfb server with an example as its start-up script (examples/tour.cvn and
# examples/plain-tour.cvn), a couple of lines are typed into its console window, and its two
# windows are placed side by side and photographed. console-plain runs under openbox, so
# that its windows carry their title bars.
#
# Needs a build (build/, or $CORVANE_BUILD_DIR) and xvfb, xdotool, x11-utils, openbox and
# imagemagick (scripts/deps.sh installs them).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$here/build}"

# Start again inside a private X server.
if [ "${1:-}" != --on-display ]; then
  for program in $(bash "$here/scripts/programs.sh"); do
    [ -x "$build/$program" ] || { echo "no $build/$program; build first (scripts/build.sh)" >&2; exit 1; }
  done
  exec bash "$here/tests/x11/with-xvfb.sh" bash "$0" --on-display
fi

source "$here/tests/x11/lib.sh"
mkdir -p "$here/docs"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Prints "x y width height" of the window with the decoration a window manager gave it.
frame_box() {
  local l=0 r=0 t=0 b=0 extents
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
  [ -n "$extents" ] && IFS=, read -r l r t b <<<"$extents"
  xwininfo -id "$1" | awk -v l="$l" -v r="$r" -v t="$t" -v b="$b" '
    /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x - l, y - t, w + l + r, h + t + b}'
}

# Types one line into the console window and presses Enter.
type_line() {  # console window id, text
  xdotool windowfocus --sync "$1"
  xdotool type --delay 40 -- "$2"
  xdotool key Return
  sleep 0.4
}

shoot() {  # program, example script, picture, lines to type...
  local program=$1 script=$2 picture=$3
  shift 3
  local pid out con
  (cd "$work" && exec "$build/$program" "$here/examples/$script" >/dev/null 2>&1) &
  pid=$!
  pids+=("$pid")
  out=$(wait_window "Corvane Output")
  con=$(wait_window "Corvane Console")
  sleep 0.5

  # Side by side, the output window on the left; both narrowed to fit the screen.
  xdotool windowsize --sync "$out" 600 440
  xdotool windowsize --sync "$con" 600 440
  xdotool windowmove --sync "$out" 20 40
  read -r ox oy ow oh < <(frame_box "$out")
  xdotool windowmove --sync "$con" $((ox + ow + 20)) 40
  sleep 0.5

  local line
  for line in "$@"; do type_line "$con" "$line"; done
  sleep 0.5

  # Each window cut out with its decoration, both set side by side on a plain background.
  local boxes=() id x y w h
  for id in "$out" "$con"; do
    read -r x y w h < <(frame_box "$id")
    boxes+=("${w}x${h}+${x}+${y}")
  done
  import -window root png:- |
    convert png:- \( -clone 0 -crop "${boxes[0]}" +repage \) \( -clone 0 -crop "${boxes[1]}" +repage \) \
      -delete 0 -bordercolor '#4a525c' -border 10 -background '#4a525c' -gravity north +append \
      -border 4 -colors 64 "PNG8:$picture"

  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$picture: $(identify -format '%wx%h' "$picture"), $(($(stat -c %s "$picture") / 1024)) KB"
}

shoot console tour.cvn "$here/docs/console.png" \
  "squares = [n * n for n in range(1, 9)]" \
  "sum(squares)" \
  "note_load"

openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
shoot console-plain plain-tour.cvn "$here/docs/console-plain.png" \
  "gate and 1 yes 0" \
  "sorted({'b': 2, 'a': 1, 'c': 3})"
