#!/usr/bin/env bash
# The find bar under a real keyboard, in both programs: Ctrl+F from the console window,
# typing into the bar, Enter and Shift+Enter through the matches (newest first; the copied
# match shows which, as smart case finds all three spellings), Escape giving the focus back
# and Ctrl+C in the output window copying the match; Ctrl+F from the output window too.
# What a screen reader hears is read on the accessibility bus (find_a11y.py). Runs in a
# session bus of its own: with-xvfb.sh dbus-run-session -- bash find.sh console plain.
set -euo pipefail
console=$1
plain=$2
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
source "$here/a11y_lib.sh"
enter_a11y_scratch_folder
start_a11y_bus "$work/a11y-bus.log"

start() {  # program
  [ -n "$pid" ] && stop_program
  start_windows "$work/stderr.log" "$@"
  xdotool windowmove --sync "$con" 0 0
  xdotool windowmove --sync "$out" 640 0
  focus "$con"
}

line() { focus "$con"; typed "$1"; keys Return; }

# The match selected in the output view, copied with Ctrl+C in the output window (in the
# find bar while it is open: with nothing selected in its field, Ctrl+C copies the match).
expect_copied() {  # what, expected
  local got
  got=$(copy_with "$out" ctrl+c)
  [ "$got" = "$2" ] || fail "$1: copied $(printf %q "$got"), not $(printf %q "$2")"
}

for program in "$console" "$plain"; do
  name=$(basename "$program")
  start "$program"
  line "print('Find me first')"
  line "print('find ME second')"
  line "print('FIND me third')"
  # Once the lines have run, Ctrl+F from the console window opens the bar, and typing
  # searches: newest first.
  focus "$con"
  keys ctrl+f
  typed "find"
  expect_copied "$name: the newest match" "FIND"
  keys Return
  expect_copied "$name: Enter, the next older" "find"
  keys Return
  expect_copied "$name: Enter again" "Find"
  keys Return
  expect_copied "$name: Enter past the oldest wraps to the newest" "FIND"
  keys shift+Return
  expect_copied "$name: Shift+Enter past the newest wraps to the oldest" "Find"
  keys shift+Return
  expect_copied "$name: Shift+Enter, the next newer" "find"
  # Escape gives the focus back to the console window; the match stays selected there.
  keys Escape
  poll 20 "$name: Escape did not give the console window the focus back" \
    bash -c '[ "$(xdotool getwindowfocus)" = "$1" ]' _ "$con"
  expect_copied "$name: after Escape, Ctrl+C in the output window" "find"
  # The console view took none of the keys.
  got=$(copy_with "$con" ctrl+a ctrl+c)
  [[ "$got" == *"third')"$'\n''> ' ]] || fail "$name: the console view changed: $(printf %q "${got: -80}")"
  # Ctrl+F in the output window opens it there too; smart case: a capital counts.
  focus "$out"
  keys ctrl+f ctrl+a
  typed "ME"
  expect_copied "$name: Ctrl+F in the output window, with a capital" "ME"
  keys Escape
  echo "$name: find bar keys: ok"

  start "$program"
  /usr/bin/python3 "$here/find_a11y.py" --pid "$pid" --out "$out" --con "$con" ||
    fail "$name: the screen reader's side of the find bar"
done
echo "find: ok"
