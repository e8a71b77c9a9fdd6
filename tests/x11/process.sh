#!/usr/bin/env bash
# The program is a process as python3 is one, seen from the desktop: keys typed ahead during
# a line go to the window they were typed into though a click moved the focus meanwhile;
# what C code and subprocesses write to descriptors 1 and 2 shows in the output window; a
# forked child that lives on neither keeps the windows of a program that has ended on screen
# nor stops it from ending; each program has a window class of its own.
set -euo pipefail
console=$1
plain=$2
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_scratch_folder
start_openbox "$work/openbox.log"

type_line() {
  xdotool windowfocus --sync "$con"
  xdotool type --delay 15 "$1"
  xdotool key Return
}
output_text() { copy_with "$out" ctrl+a ctrl+c; }
no_output_window() { ! xdotool search --onlyvisible --name '^Corvane Output$' >/dev/null 2>&1; }

for program in "$console" "$plain"; do
  name=$(basename "$program")
  start_side_by_side 700 "$program"

  # Type ahead during a sleeping line, then click into the output window to read it.
  type_line "import time, os, ctypes, subprocess"
  type_line "time.sleep(3); print('end')"
  xdotool type --delay 15 "open('typed', 'w').close(); print('typed ahead')"
  xdotool key Return
  xdotool mousemove --window "$out" 200 150 click 1
  poll 20 "$name: the line typed ahead during the line was lost" test -e typed
  text=$(output_text)
  grep -A1 -x "end" <<<"$text" | grep -qx "typed ahead" \
    || fail "$name: typed-ahead line out of order: $(tail -n 4 <<<"$text")"
  rm -f typed
  echo "$name: typed ahead, then a click into the output window: ok"

  # Descriptors 1 and 2: C code, a shell, a subprocess's error stream, in order with print.
  type_line "r = ctypes.CDLL(None).puts(b'c puts'); r = os.system('echo from system; echo to err >&2'); print('after'); open('wrote', 'w').close()"
  poll 20 "$name: the line never ended" test -e wrote
  text=$(output_text)
  grep -A3 -x "c puts" <<<"$text" | tr '\n' '|' | grep -q "^c puts|from system|to err|after|" \
    || fail "$name: descriptor output missing or out of order: $(tail -n 6 <<<"$text")"
  echo "$name: C code and a shell write into the output window in order: ok"

  # The window class names the program.
  xprop -id "$out" WM_CLASS | grep -q "\"corvane-$name\"" \
    || fail "$name: window class: $(xprop -id "$out" WM_CLASS)"
  echo "$name: window class corvane-$name: ok"

  # os._exit with a child alive: the windows go at once, the status is the line's.
  type_line "child = os.fork(); child or (open('child.pid', 'w').write(str(os.getpid())), time.sleep(30))"
  poll 10 "$name: the child did not start" test -s child.pid
  type_line "os._exit(4)"
  poll 5 "$name: the windows stayed after os._exit while a child lives" no_output_window
  status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" = 4 ] || fail "$name: os._exit(4) ended with $status"
  kill -0 "$(cat child.pid)" 2>/dev/null || fail "$name: the child did not live on"
  kill "$(cat child.pid)"
  rm -f child.pid
  echo "$name: os._exit with a child alive takes the windows at once: ok"
done

# SIGTERM with a child alive: the program ends by the signal and its windows go at once.
printf '%s\n' "import os, time" \
  "if os.fork() == 0: open('child.pid', 'w').write(str(os.getpid())); time.sleep(30); os._exit(0)" > startup.cvn
start_windows "$work/stderr.log" "$console" startup.cvn
poll 10 "the child did not start" test -s child.pid
kill -TERM "$pid"
poll 5 "the windows stayed after SIGTERM while a child lives" no_output_window
wait "$pid" 2>/dev/null || true
pid=""
kill -0 "$(cat child.pid)" 2>/dev/null || fail "the child did not live on"
kill "$(cat child.pid)"
echo "SIGTERM with a child alive takes the windows at once: ok"
