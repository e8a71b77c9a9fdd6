#!/usr/bin/env bash
# The console view under a real keyboard and mouse: xdotool sends the separate modifier
# presses, composed characters and wheel clicks that synthetic key clicks never do. Each
# check runs in a fresh `console` (the key guard in `console-plain` too, when given); what
# the views hold is read back through the clipboard.
set -euo pipefail
# Arguments: the `console` program, then `console-plain` if at hand, then checks to run.
console=$1
plain=""
checks=("${@:2}")
if [ ${#checks[@]} -gt 0 ] && [ -x "${checks[0]}" ]; then
  plain=${checks[0]}
  checks=("${checks[@]:1}")
fi
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_scratch_folder
start() { start_side_by_side 640 "${1:-$console}"; }

# The console view's whole text, through select-all and copy; Ctrl+End then leaves the
# cursor at the end with nothing selected.
console_text() {
  copy_with "$con" ctrl+a ctrl+c
  keys ctrl+End
}
output_text() {
  copy_with "$out" ctrl+a ctrl+c
  focus "$con"
}

expect_text() {  # what, expected
  local got
  got=$(console_text)
  [ "$got" = "$2" ] || fail "$1: the console view holds $(printf %q "$got"), not $(printf %q "$2")"
}

# The line typed is the line run: no key removes or types over the prompt or an earlier
# line. Select-all still copies everything; an edit over it acts on the input only.
check_key_guard() {
  local program got
  for program in "$console" $plain; do
    start "$program"
    typed "x = 1"
    keys Return
    got=$(copy_with "$con" ctrl+a ctrl+c)
    [ "$got" = $'> x = 1\n> ' ] || fail "$program: ctrl+a ctrl+c copied $(printf %q "$got")"
    typed "x + 100"
    keys Return
    # Select-all, then a paste: the pasted text is the input.
    typed abc
    keys ctrl+a
    printf %s 'print(x + 6)' | xclip -i -selection clipboard
    keys ctrl+v Return
    # Backspace on an empty input removes nothing.
    keys BackSpace BackSpace BackSpace
    typed "print(1)"
    keys Return
    # Shift+Home selects back over the prompt; Backspace removes only the typed text.
    typed exit
    keys shift+Home BackSpace
    typed "x * 3"
    keys Return
    # Select-all, then cut: only the input goes, and it is what the clipboard gets.
    typed "x * 9"
    got=$(copy_with "$con" ctrl+a ctrl+x)
    [ "$got" = "x * 9" ] || fail "$program: ctrl+a ctrl+x cut $(printf %q "$got")"
    typed "x * 4"
    keys Return
    # Ctrl+Backspace stops at the input start.
    typed "  x"
    keys ctrl+BackSpace ctrl+BackSpace ctrl+BackSpace
    typed "x * 5"
    keys Return
    # Select-all, then Backspace: only the input goes.
    typed abc
    keys ctrl+a BackSpace
    typed "x * 6"
    keys Return
    expect_text "$program" $'> x = 1\n> x + 100\n> print(x + 6)\n> print(1)\n> x * 3\n> x * 4\n> x * 5\n> x * 6\n> '
    got=$(output_text)
    [ "$got" = $'101\n7\n1\n3\n4\n5\n6' ] || fail "$program: the lines wrote $(printf %q "$got")"
    echo "key guard in $(basename "$program"): ok"
  done
}

shot() {  # window id, file
  import -window "$1" -depth 8 ppm:"$2"
}

# Where the first line of the console view is painted, "x y" in the window, once it is.
first_line_painted() { shot "$con" "$work/line.ppm" && "$here/pixels.py" first-line "$work/line.ppm"; }
first_line() {
  poll 10 "no line painted in the console view" first_line_painted >/dev/null
  first_line_painted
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
  read -r x y < <(first_line)
  read -r wx wy < <(window_pos "$con")
  # Drag from the first character of line 1 to far beyond its end.
  xdotool mousemove --sync $((wx + x)) $((wy + y)) mousedown 1
  xdotool mousemove --sync $((wx + x + 300)) $((wy + y))
  xdotool mouseup 1
  local got
  got=$(copy_with "$con" ctrl+c)
  [ "$got" = "> version" ] || fail "ctrl+c after a drag over line 1 copied $(printf %q "$got")"
  # A typed character still goes in at the input start.
  typed x
  expect_text "typing after the copy" $'> version\n> xab'
  # Shift+Home from the end selects back over the prompt, before the input start.
  keys End shift+Home
  got=$(copy_with "$con" ctrl+c)
  [ "$got" = "> xab" ] || fail "ctrl+c after shift+Home copied $(printf %q "$got")"
  echo "copy: ok"
}

# A character composed with a dead key goes in at the input start, as a typed one does.
check_dead_key() {
  start
  typed 1
  keys Return
  typed ab
  read -r x y < <(first_line)
  read -r wx wy < <(window_pos "$con")
  xdotool mousemove --sync $((wx + x + 2)) $((wy + y)) click 1
  keys dead_acute e
  expect_text "dead_acute e after a click into line 1" $'> 1\n> \xc3\xa9ab'
  echo "dead key: ok"
}

# The insertion cursor blinks in the text color: lime, then the color of `colors`. Shots
# are taken at uneven intervals until one differs from the first, so that a slow screenshot
# cannot keep landing in the same phase of the blinking.
cursor_color_is() {  # RRGGBB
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

check_cursor_color() {
  start
  cursor_color_is 00ff00
  typed "colors red"
  keys Return
  cursor_color_is ff0000
  echo "cursor color: ok"
}

# Ctrl with the wheel changes neither view's font.
wheel_with_ctrl() {  # window id
  read -r wx wy < <(window_pos "$1")
  read -r ww wh < <(window_size "$1")
  xdotool mousemove --sync $((wx + ww / 2)) $((wy + wh / 2))
  xdotool keydown ctrl
  xdotool click --repeat 3 --delay 80 4
  xdotool keyup ctrl
}

check_no_zoom() {
  start
  typed "print('some output')"
  keys Return
  typed version
  keys Return
  # The view without the focus shows no blinking cursor, so the shots compare exactly. A
  # copy in the other window, handled after every event before it, tells when the view has
  # taken the wheel (and, before, the focus going away).
  copy_with "$out" ctrl+a ctrl+c >/dev/null
  shot "$con" "$work/before.ppm"
  wheel_with_ctrl "$con"
  copy_with "$out" ctrl+a ctrl+c >/dev/null
  shot "$con" "$work/after.ppm"
  cmp -s "$work/before.ppm" "$work/after.ppm" || fail "ctrl+wheel changed the console view"
  copy_with "$con" ctrl+a ctrl+c >/dev/null
  shot "$out" "$work/before.ppm"
  wheel_with_ctrl "$out"
  copy_with "$con" ctrl+a ctrl+c >/dev/null
  shot "$out" "$work/after.ppm"
  cmp -s "$work/before.ppm" "$work/after.ppm" || fail "ctrl+wheel changed the output view"
  echo "no zoom: ok"
}

[ ${#checks[@]} -gt 0 ] || checks=(key_guard undo copy dead_key cursor_color no_zoom)
for check in "${checks[@]}"; do
  "check_$check"
done
kill -0 "$pid" || fail "console died"
echo "keys: ok"
