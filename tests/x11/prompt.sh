#!/usr/bin/env bash
# Python's prompt, not only its process, seen from the desktop: a Tk window that a line
# made lives between lines (its own timers run and it repaints), and matplotlib's
# interactive mode shows its figure, since the input hook runs while no line does.
set -euo pipefail
console=$1
plain=$2
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_scratch_folder
start_openbox "$work/openbox.log"

type_line() {
  xdotool windowfocus --sync "$con"
  xdotool type --delay 10 "$1"
  xdotool key Return
}
output_text() { copy_with "$out" ctrl+a ctrl+c; }
# How many pixels of the color the window shows.
color_count() {
  import -window "$1" -depth 8 "ppm:$work/shot.ppm"
  pixels count "$work/shot.ppm" "$2"
}
shows_color() { [ "$(color_count "$1" "$2")" -gt 5000 ]; }

for program in "$console" "$plain"; do
  name=$(basename "$program")
  start_side_by_side 700 "$program"

  # A Tk window made by a line: it shows, its own timer runs while no line does, and it
  # repaints in its new colour.
  type_line "import tkinter; r = tkinter.Tk(); r.title('tk-$name'); c = tkinter.Canvas(r, width=200, height=150, bg='red', highlightthickness=0); c.pack()"
  tk=$(wait_window "tk-$name" "$pid" "$work/stderr.log")
  poll 20 "$name: the Tk window never painted" shows_color "$tk" red
  type_line "r.after(800, lambda c=c: (c.configure(bg='blue'), open('tk-timer', 'w').close()))"
  poll 20 "$name: Tk's timer never ran between lines" test -e tk-timer
  poll 20 "$name: the Tk window did not repaint between lines" shows_color "$tk" blue
  echo "$name: a Tk window lives and repaints between lines: ok"
  type_line "r.destroy()"

  # matplotlib's interactive mode with the Tk back end shows its figure.
  type_line "import matplotlib; matplotlib.use('TkAgg'); import matplotlib.pyplot as plt; plt.ion(); f = plt.figure(num='fig-$name'); l = plt.plot([1, 2])"
  wait_window "fig-$name" "$pid" "$work/stderr.log" >/dev/null
  echo "$name: plt.ion() shows its figure: ok"
  type_line "plt.close('all')"
done
