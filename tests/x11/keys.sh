#!/usr/bin/env bash
# The console view under a real keyboard and mouse: xdotool sends the separate modifier
# presses, composed characters and wheel clicks that synthetic key clicks never do. Each
# check runs in a fresh `console`; what the view holds is read back through the clipboard.
set -euo pipefail
console=$1
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_scratch_folder
start() { start_side_by_side 640 "$console"; }

# The console view's whole text, through select-all and copy; Ctrl+End then leaves the
# cursor at the end with nothing selected.
console_text() {
  focus "$con"
  keys ctrl+a ctrl+c
  xclip -o -selection clipboard
  keys ctrl+End
}

expect_text() {  # what, expected
  local got
  got=$(console_text)
  [ "$got" = "$2" ] || fail "$1: the console view holds $(printf %q "$got"), not $(printf %q "$2")"
}

shot() {  # window id, file
  import -window "$1" -depth 8 ppm:"$2"
}

# Undo takes back the user's typing, never the program's prompt or line breaks.
check_undo() {
  start
  typed version
  keys Return
  keys ctrl+z
  typed credits
  keys Return
  expect_text "ctrl+z after Enter" $'> version\n> credits\n> '
  typed abc
  keys ctrl+z ctrl+z ctrl+z
  expect_text "ctrl+z after typing" $'> version\n> credits\n> '
  echo "undo: ok"
}

# A selection made before the input start survives the Ctrl press and is copied.
check_copy() {
  start
  typed version
  keys Return
  typed ab
  read -r x y < <(shot "$con" "$work/line.ppm"; "$here/pixels.py" first-line "$work/line.ppm")
  read -r wx wy < <(window_pos "$con")
  # Drag from the first character of line 1 to far beyond its end.
  xdotool mousemove --sync $((wx + x)) $((wy + y)) mousedown 1
  sleep 0.1
  xdotool mousemove --sync $((wx + x + 300)) $((wy + y))
  sleep 0.1
  xdotool mouseup 1
  sleep 0.2
  echo sentinel | xclip -i -selection clipboard
  keys ctrl+c
  local got
  got=$(xclip -o -selection clipboard)
  [ "$got" = "> version" ] || fail "ctrl+c after a drag over line 1 copied $(printf %q "$got")"
  # A typed character still goes in at the input start.
  typed x
  expect_text "typing after the copy" $'> version\n> xab'
  # Shift+Home from the end selects back over the prompt, before the input start.
  keys End shift+Home
  echo sentinel | xclip -i -selection clipboard
  keys ctrl+c
  got=$(xclip -o -selection clipboard)
  [ "$got" = "> xab" ] || fail "ctrl+c after shift+Home copied $(printf %q "$got")"
  echo "copy: ok"
}

# A character composed with a dead key goes in at the input start, as a typed one does.
check_dead_key() {
  start
  typed 1
  keys Return
  typed ab
  read -r x y < <(shot "$con" "$work/line.ppm"; "$here/pixels.py" first-line "$work/line.ppm")
  read -r wx wy < <(window_pos "$con")
  xdotool mousemove --sync $((wx + x + 2)) $((wy + y)) click 1
  sleep 0.2
  keys dead_acute e
  expect_text "dead_acute e after a click into line 1" $'> 1\n> \xc3\xa9ab'
  echo "dead key: ok"
}

# The insertion cursor blinks in the text colour: lime, then the colour of `colors`. Shots
# are taken at uneven intervals until one differs from the first, so that a slow screenshot
# cannot keep landing in the same phase of the blinking.
cursor_colour_is() {  # RRGGBB
  shot "$con" "$work/cursor0.ppm"
  for n in $(seq 1 30); do
    sleep "0.$(((n * 37) % 50 + 10))"
    shot "$con" "$work/cursor$n.ppm"
    if ! cmp -s "$work/cursor0.ppm" "$work/cursor$n.ppm"; then
      "$here/pixels.py" cursor "$1" "$work/cursor0.ppm" "$work/cursor$n.ppm" ||
        fail "the cursor is not drawn in #$1"
      return 0
    fi
  done
  fail "nothing blinks in the console view: no cursor is drawn"
}

check_cursor_colour() {
  start
  cursor_colour_is 00ff00
  typed "colors red"
  keys Return
  cursor_colour_is ff0000
  echo "cursor colour: ok"
}

# Ctrl with the wheel changes neither view's font.
wheel_with_ctrl() {  # window id
  read -r wx wy < <(window_pos "$1")
  read -r ww wh < <(window_size "$1")
  xdotool mousemove --sync $((wx + ww / 2)) $((wy + wh / 2))
  xdotool keydown ctrl
  sleep 0.1
  xdotool click --repeat 3 --delay 80 4
  sleep 0.1
  xdotool keyup ctrl
  sleep 0.4
}

check_no_zoom() {
  start
  typed "print('some output')"
  keys Return
  typed version
  keys Return
  # The view without the focus shows no blinking cursor, so the shots compare exactly.
  focus "$out"
  shot "$con" "$work/before.ppm"
  wheel_with_ctrl "$con"
  shot "$con" "$work/after.ppm"
  cmp -s "$work/before.ppm" "$work/after.ppm" || fail "ctrl+wheel changed the console view"
  focus "$con"
  shot "$out" "$work/before.ppm"
  wheel_with_ctrl "$out"
  shot "$out" "$work/after.ppm"
  cmp -s "$work/before.ppm" "$work/after.ppm" || fail "ctrl+wheel changed the output view"
  echo "no zoom: ok"
}

checks=("$@")
checks=("${checks[@]:1}")
[ ${#checks[@]} -gt 0 ] || checks=(undo copy dead_key cursor_colour no_zoom)
for check in "${checks[@]}"; do
  "check_$check"
done
kill -0 "$pid" || fail "console died"
echo "keys: ok"
