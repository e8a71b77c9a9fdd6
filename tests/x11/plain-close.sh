#!/usr/bin/env bash
# console-plain under a real window manager: a close request on the console window takes
# only that window; one on the output window ends the program with status 0.
set -euo pipefail
plain=$1
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_scratch_folder
start_openbox "$work/openbox.log"

start() {
  start_windows "$work/stderr.log" "$plain"
  sleep 0.3
}

wait_exit() {  # waits for the program and checks its status
  local status=0
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "program still running after the output window closed"
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status"
}

# The console window alone: the output window stays and the program goes on.
start
wmctrl -i -c "$con"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "closing the console window ended the program"
xdotool search --onlyvisible --name '^Corvane Console$' >/dev/null 2>&1 && fail "console window still shown"
xdotool search --onlyvisible --name '^Corvane Output$' >/dev/null 2>&1 || fail "output window went too"
wmctrl -i -c "$out"
wait_exit
echo "close console then output: ok"

# The output window takes the console window with it and ends the run.
start
wmctrl -i -c "$out"
wait_exit
echo "close output: ok"
