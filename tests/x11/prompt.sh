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

# How many pixels of the color the window shows.
color_count() {
  import -window "$1" -depth 8 "ppm:$work/shot.ppm"
  pixels count "$work/shot.ppm" "$2"
}
asks_again() { output_text | grep -qx "again? "; }
shows_color() { [ "$(color_count "$1" "$2")" -gt 5000 ]; }

for program in "$console" "$plain"; do
  name=$(basename "$program")
  start_side_by_side 700 "$program"
  rm -f r1-* d-* debugged tk-timer

  # input(): the reply typed in the console view goes to the line, behind its prompt; the
  # reply typed while the line still slept (type-ahead) answers it the same way.
  type_line "import time; time.sleep(1); r1 = input('name? ')"
  type_line "Ann"
  type_line "open('r1-' + r1, 'w').close()"
  poll 20 "$name: input() was not answered by the reply" test -e r1-Ann
  grep -qx "name? Ann" <<<"$(output_text)" || fail "$name: prompt and reply not shown: $(output_text | tail -n 4)"
  echo "$name: input() answered, typed ahead, its prompt and reply shown: ok"

  # Ctrl+D on an empty reply is the end of input.
  type_line "r3 = 'none'"
  type_line "r3 = input('d? ')"
  xdotool key ctrl+d
  type_line "open('d-' + r3, 'w').close()"
  poll 20 "$name: Ctrl+D did not end the reply" test -e d-none
  grep -qx "Error: EOF when reading a line" <<<"$(output_text)" || fail "$name: no EOF error after Ctrl+D"
  echo "$name: Ctrl+D ends input: ok"

  # Ctrl+C on a reply that stands: the reply line ends, and the next line typed stands
  # behind the console's prompt, not behind the question asked again.
  type_line "r4 = input('again? ')"
  poll 20 "$name: the reply line did not open" asks_again
  xdotool windowfocus --sync "$con"
  xdotool key ctrl+c
  type_line "open('c-done', 'w').close()"
  poll 20 "$name: the line after Ctrl+C on a reply did not run" test -e c-done
  console_text=$(copy_with "$con" ctrl+a ctrl+c)
  xdotool key End
  grep -qx "> open('c-done', 'w').close()" <<<"$console_text" ||
    fail "$name: after Ctrl+C on a reply the console view reads: $(tail -n 4 <<<"$console_text")"
  echo "$name: Ctrl+C on a reply leaves the console's prompt: ok"

  # help() is entered and left with q; breakpoint() takes p x and c; pdb.pm() after an
  # error line reaches its frame.
  type_line "help()"
  type_line "q"
  type_line "x = 5; breakpoint(); y = 7"
  type_line "p x * 11"
  type_line "c"
  type_line "def f(z): return 1 / z"
  type_line "f(0)"
  type_line "import pdb; pdb.pm()"
  type_line "p z + 1000"
  type_line "q"
  type_line "open('debugged', 'w').close()"
  poll 30 "$name: help() or the debugger did not come back" test -e debugged
  text=$(output_text)
  grep -qx "help> q" <<<"$text" || fail "$name: help() not left with q: $(tail -n 8 <<<"$text")"
  grep -A1 -x "(Pdb) p x \* 11" <<<"$text" | grep -qx "55" || fail "$name: breakpoint(): $(tail -n 12 <<<"$text")"
  grep -A1 -x "(Pdb) p z + 1000" <<<"$text" | grep -qx "1000" || fail "$name: pdb.pm(): $(tail -n 8 <<<"$text")"
  echo "$name: help() with q, breakpoint() with p and c, pdb.pm(): ok"

  # A line runs as __main__, with the working folder importable, `_`, the last error and
  # the text streams as at python3's prompt.
  echo "answer = 42" >beside.py
  type_line "if __name__ == '__main__': open('main-ran', 'w').close()"
  type_line "import beside"
  type_line "beside.answer"
  type_line "open('under-' + str(_), 'w').close()"
  type_line "1 / 0"
  type_line "import traceback; traceback.print_last()"
  type_line "import sys; sys.stdout.reconfigure(line_buffering=True); open('reconfigured', 'w').close()"
  poll 20 "$name: a line did not run as __main__" test -e main-ran
  poll 20 "$name: _ was not the module's answer" test -e under-42
  poll 20 "$name: sys.stdout.reconfigure failed" test -e reconfigured
  grep -qx "ZeroDivisionError: division by zero" <<<"$(output_text)" || fail "$name: traceback.print_last(): $(output_text | tail -n 5)"
  echo "$name: __main__, a module beside, _, traceback.print_last(), reconfigure: ok"
  rm -f main-ran under-42 reconfigured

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

# PYTHONSTARTUP runs before the first line; the names it binds are the user's.
echo "started = 'from startup'" >startup.py
start_side_by_side 700 env PYTHONSTARTUP="$work/startup.py" "$console"
type_line "open(started.replace(' ', '-'), 'w').close()"
poll 20 "PYTHONSTARTUP did not run" test -e from-startup
echo "PYTHONSTARTUP: ok"
