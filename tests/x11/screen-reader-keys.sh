#!/usr/bin/env bash
# The screen reader's own commands while a line runs, in both programs, with real keys:
# answered while the line still runs, never typed into the console, the line's read-out
# still spoken, and nothing written to standard error per key. Prints how long the reader
# took to answer (the key sent to its utterance in its log), idle and during a line; the
# figures are the report's, not a condition. Runs inside a session bus of its own:
#   with-xvfb.sh dbus-run-session -- bash screen-reader-keys.sh console console-plain
set -euo pipefail
console=$1
plain=$2
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
source "$here/a11y_lib.sh"
source "$here/orca_lib.sh"
enter_a11y_scratch_folder
# The same command pressed again within half a second is another one (Insert+t twice says
# the date): here each press is its own.
start_orca '"doubleClickTimeout": 0.0'

now_ms() { date +%s%3N; }
# When (ms since the epoch) the first utterance after the mark that matches was said, read
# from the log line's own time of day.
said_at() {
  local when
  when=$(tail -n +"$(($1 + 1))" "$log" | grep -E "SPEECH OUTPUT: $2" | head -n 1 | cut -d' ' -f1)
  date -d "$(date +%F) $when" +%s%3N
}
# The reader's "speak the time" (Insert+t in its desktop layout): says "HH:MM:SS". Prints the
# milliseconds from the key to the answer.
clock="'[0-9]{2}:[0-9]{2}:[0-9]{2}'"
speak_time() {
  local m sent
  m=$(mark)
  sent=$(now_ms)
  key Insert+t
  hear "$m" "$clock"
  echo $(($(said_at "$m" "$clock") - sent))
}
errors() { grep -c "" "$work/program.log" || true; }

echo "print('ready')" >start.cvn
for program in "$console" "$plain"; do
  name=$(basename "$program")
  echo "== $name"
  rm -f running go
  m=$(mark)
  start_windows "$work/program.log" "$program" start.cvn
  hear "$m" "'Console text"
  focus "$con"
  before=$(errors)

  idle=()
  for _ in 1 2 3 4 5; do idle+=("$(speak_time)"); done

  # A line that runs until the test lets it end: every answer below comes while it runs.
  m=$(mark)
  typed "import os, time; open('running', 'w').close(); exec(\"while not os.path.exists('go'): time.sleep(0.02)\"); print('slept')"
  key Return
  poll 30 "the line did not start" test -f running
  busy=()
  for _ in 1 2 3 4 5; do busy+=("$(speak_time)"); done
  # Typed ahead, with the reader's command in the middle of it: what runs next is what was
  # typed, with nothing of the command in it.
  typed "print(6"
  busy+=("$(speak_time)")
  typed "*7)"
  never_heard "$m" "'slept"
  : >go
  hear "$m" "'slept\.?'"
  # Where am I: the input line holds exactly what was typed ahead.
  m=$(mark)
  key KP_Enter
  hear "$m" "'> print\(6\*7\)'"
  m=$(mark)
  key Return
  hear "$m" "'42\.?'"
  never_heard "$m" "'Error"
  echo "speak time during a line, not typed into the console, read-out kept: ok"

  # A screen reader that stops answering (here: stopped) holds the keys up for a moment,
  # not for good, and not a moment for every key: the line typed meanwhile runs.
  kill -STOP "$orca"
  typed "open('typed', 'w').close()"
  key Return
  poll 30 "the line typed while the screen reader did not answer did not run" test -f typed
  kill -CONT "$orca"
  rm -f typed
  echo "keys go on when the screen reader does not answer: ok"

  after=$(errors)
  [ "$after" = "$before" ] ||
    fail "$name wrote $((after - before)) lines to standard error during the keys: $(sort "$work/program.log" | uniq -c | sort -rn | head -n 3)"
  echo "nothing on standard error: ok"
  echo "$name: speak time answered after (ms) idle: ${idle[*]}; during a line: ${busy[*]}"
  stop_program
done
echo "screen reader keys: ok"
