#!/usr/bin/env bash
# Tk while a line waits: a Tk window lives while input() waits for its reply, as python3's
# readline runs the input hook meanwhile; plt.show() blocks its line until its figure is
# closed, or until Ctrl+C, after which the console goes on.
set -euo pipefail
console=$1
plain=$2
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_scratch_folder
start_openbox "$work/openbox.log"
export MPLBACKEND=TkAgg

shows_line() { grep -qx "$1" <<<"$(output_text)"; }
shows_color() {
  import -window "$1" -depth 8 "ppm:$work/shot.ppm"
  [ "$(pixels count "$work/shot.ppm" "$2")" -gt 5000 ]
}
absent_for() {  # seconds, file: the file is not made meanwhile
  sleep "$1"
  [ ! -e "$2" ] || fail "$name: $2 was made too early"
}

for program in "$console" "$plain"; do
  name=$(basename "$program")
  start_side_by_side 700 "$program"
  rm -f waited answered-* stopped-* shown-* next-* lives-*

  # While input() waits, Tk's timer runs and its window repaints; the reply still ends
  # the wait at once, and so does Ctrl+C.
  type_line "import tkinter; r = tkinter.Tk(); r.title('tkw-$name'); c = tkinter.Canvas(r, width=200, height=150, bg='red', highlightthickness=0); c.pack()"
  tk=$(wait_window "tkw-$name" "$pid" "$work/stderr.log")
  poll 20 "$name: the Tk window never painted" shows_color "$tk" red
  type_line "r.after(1500, lambda c=c: (c.configure(bg='blue'), open('waited', 'w').close())); a = input('wait? '); open('answered-' + a, 'w').close()"
  poll 20 "$name: Tk's timer never ran while input() waited" test -e waited
  poll 20 "$name: the Tk window did not repaint while input() waited" shows_color "$tk" blue
  [ ! -e answered-yes ] || fail "$name: input() did not wait"
  type_line "yes"
  poll 20 "$name: the reply did not end the wait" test -e answered-yes
  type_line "b = input('stop? '); open('stopped-not', 'w').close()"
  poll 20 "$name: no prompt of the second input()" shows_line "stop? *"
  xdotool windowfocus --sync "$con"
  xdotool key ctrl+c
  type_line "open('stopped-yes', 'w').close()"
  poll 20 "$name: Ctrl+C did not end input() with Tk's window open" test -e stopped-yes
  [ ! -e stopped-not ] || fail "$name: input() after Ctrl+C went on"
  echo "$name: Tk lives while input() waits; the reply and Ctrl+C end the wait: ok"
  type_line "r.destroy()"

  # plt.show() blocks the line until its figure is closed; the next line then runs.
  type_line "import matplotlib.pyplot as plt; f = plt.figure(num='show-$name'); l = plt.plot([1, 2]); plt.show(); open('shown-1', 'w').close()"
  fig=$(wait_window "show-$name" "$pid" "$work/stderr.log")
  absent_for 1 shown-1
  wmctrl -i -c "$fig"
  poll 20 "$name: closing the figure did not end plt.show()" test -e shown-1
  type_line "open('next-1', 'w').close()"
  poll 20 "$name: no next prompt after plt.show()" test -e next-1
  echo "$name: plt.show() blocks until its figure is closed: ok"

  # A second plt.show() ended by Ctrl+C: KeyboardInterrupt, and the console lives on.
  type_line "f = plt.figure(num='show2-$name'); l = plt.plot([3, 1]); plt.show(); open('shown-2', 'w').close()"
  wait_window "show2-$name" "$pid" "$work/stderr.log" >/dev/null
  absent_for 1 shown-2
  xdotool windowfocus --sync "$con"
  xdotool key ctrl+c
  type_line "open('lives-' + str(len(plt.get_fignums())), 'w').close()"
  poll 20 "$name: Ctrl+C did not end plt.show()" bash -c 'ls lives-* >/dev/null 2>&1'
  [ ! -e shown-2 ] || fail "$name: plt.show() went on after Ctrl+C"
  grep -qx "KeyboardInterrupt" <<<"$(output_text)" || fail "$name: no KeyboardInterrupt: $(output_text | tail -n 4)"
  echo "$name: Ctrl+C ends plt.show() with KeyboardInterrupt, the console lives on: ok"
  type_line "plt.close('all')"
done
