#!/usr/bin/env bash
# What a screen reader user hears from both programs, driven with real keys: the screen
# reader (Orca) runs with a speech server that says nothing (tests/x11/orca/quietspeech.py)
# and writes every utterance to its debug log as "SPEECH OUTPUT: '...'", which the checks
# read. Runs inside a session bus of its own:
#   with-xvfb.sh dbus-run-session -- bash screen-reader.sh console console-plain
set -euo pipefail
console=$1
plain=$2
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
source "$here/a11y_lib.sh"
source "$here/orca_lib.sh"
enter_a11y_scratch_folder
start_orca
echo "for i in range(5): print('line %d' % i)" >start.cvn
for program in "$console" "$plain"; do
  name=$(basename "$program")
  echo "== $name"
  m=$(mark)
  start_windows "$work/program.log" "$program" start.cvn
  # The console window is active at the start: the reader follows the focus into the view
  # and says its name.
  hear "$m" "'Console text"
  xdotool windowfocus --sync "$con"

  # The output of a typed line is read out, however many keys came while it ran: here the
  # next line, typed ahead. (It waits for the line's end, whereupon it is typed; the read-out
  # of "slept" must come all the same.)
  m=$(mark)
  xdotool type --delay 30 version
  key Return
  hear "$m" "'Corvane v1\.0\.0\.?'"
  m=$(mark)
  xdotool type --delay 30 "import time; time.sleep(2); print('slept')"
  key Return
  sleep 0.5
  xdotool type --delay 30 version
  hear "$m" "'slept\.?'"
  m=$(mark)
  key Return
  hear "$m" "'Corvane v1\.0\.0\.?'"
  # The same read-out twice in a row is said twice.
  m=$(mark)
  xdotool type --delay 30 version
  key Return
  hear "$m" "'Corvane v1\.0\.0\.?'"
  echo "announcement: ok"

  # Where am I, after a line: the input line, not what carried the read-out.
  m=$(mark)
  key KP_Enter
  hear "$m" "'Console text"
  hear "$m" "'> '"
  never_heard "$m" "'(Line output|Corvane v1)"
  echo "where am I: ok"

  # History recall and Backspace in the console view are heard.
  m=$(mark)
  key Up
  hear "$m" "'> version"
  m=$(mark)
  key BackSpace
  hear "$m" "'n' "
  echo "console view: ok"

  # What is left of the recalled line runs, then a line of sixty words, wrapped into rows
  # in the output view.
  m=$(mark)
  key Return
  hear "$m" "'Error: name 'versio'"
  m=$(mark)
  xdotool type --delay 20 "print(' '.join('w%03d' % i for i in range(60)))"
  key Return
  hear "$m" "'w000 w001"
  m=$(mark)
  xdotool type --delay 30 version
  key Return
  hear "$m" "'Corvane v1\.0\.0\.?'"

  # The output view: entering it says its name and, as new output put the reading position
  # at the end, no stale line; Up reads the newest line, each line whole.
  m=$(mark)
  xdotool windowfocus --sync "$out"
  hear "$m" "'Output read only text"
  never_heard "$m" "'(line|w0|Corvane v)"
  m=$(mark)
  key Up
  hear "$m" "'Corvane v1\.0\.0'"
  never_heard "$m" "'Corvane v1\.0\.?'"
  # The wrapped line, row by row from its last row up, never whole.
  m=$(mark)
  key Up
  hear "$m" "'w0[3-5][0-9] .*w059'"
  never_heard "$m" "'w000"
  m=$(mark)
  key Up
  hear "$m" "'w0[1-4][0-9] "
  never_heard "$m" "'.*w059"
  # Characters and words: Right says a character, Ctrl+Right and Ctrl+Left a word; Home
  # the row's first character.
  row=$(heard_since "$m" | grep -o -E "'w0[0-9]{2}" | tail -n 1 | tr -d "'")
  m=$(mark)
  key Right
  hear "$m" "'0' "
  m=$(mark)
  ctrl_key Right
  hear "$m" "'$row'"
  m=$(mark)
  ctrl_key Right
  hear "$m" "'w0"
  m=$(mark)
  ctrl_key Left
  hear "$m" "'w0"
  m=$(mark)
  key Home
  hear "$m" "'w' "
  echo "output view, rows, characters and words: ok"

  # Ctrl+Home and Ctrl+End go to the ends of the output; flat review then reads the rows
  # shown (the keypad's 8 and 9, without Num Lock: the current row and the next).
  m=$(mark)
  ctrl_key Home
  hear "$m" "'line 0"
  m=$(mark)
  key KP_Up
  hear "$m" "'line 0"
  m=$(mark)
  key KP_Page_Up
  hear "$m" "'line 1"
  m=$(mark)
  key Down
  hear "$m" "'line 1"
  m=$(mark)
  ctrl_key End
  key Up
  hear "$m" "'Corvane v1\.0\.0'"
  echo "output view: ok"

  if [ "$program" = "$plain" ]; then
    # Undo with the screen reader listening: the first snapshot comes five seconds after
    # the start, so undo is asked again until one is restored.
    xdotool windowfocus --sync "$con"
    restored=""
    for _ in $(seq 1 30); do
      m=$(mark)
      xdotool type --delay 30 undo
      key Return
      hear "$m" "'(Undo successful|Nothing to undo)\.'"
      if heard_since "$m" | grep -q "Undo successful"; then restored=yes; break; fi
      sleep 1
    done
    [ -n "$restored" ] || fail "undo restored nothing in 30 tries"
    m=$(mark)
    xdotool type --delay 30 undo
    key Return
    hear "$m" "'(Undo successful|Nothing to undo)\.'"
    kill -0 "$pid" 2>/dev/null || fail "$name ended after undo: $(tail -n 5 "$work/program.log")"
    echo "undo: ok"
  fi
  stop_program
done
echo "screen reader: ok"
