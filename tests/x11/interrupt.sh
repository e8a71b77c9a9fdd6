#!/usr/bin/env bash
# Ctrl+C and Ctrl+R under a real keyboard, in both programs: Ctrl+C ends a sleeping line and
# a busy loop from either window, stops a script, drops the keys typed ahead, lets a line
# that catches it go on, and still copies a selection; an outside SIGINT still ends the
# program. Ctrl+R finds an earlier line, Enter runs it, Escape gives the input back. What a
# screen reader hears of both is read on the accessibility bus (interrupt_a11y.py). Runs in
# a session bus of its own: with-xvfb.sh dbus-run-session -- bash interrupt.sh console plain.
set -euo pipefail
console=$1
plain=$2
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
source "$here/a11y_lib.sh"
enter_a11y_scratch_folder
start_a11y_bus "$work/a11y-bus.log"

# A program started in the background by a shell has SIGINT ignored; the programs are
# started here as from a terminal, with SIGINT as the user's table has it by default.
as_from_terminal() {
  exec python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])' "$@"
}

start() {  # program, arguments
  [ -n "$pid" ] && stop_program
  start_windows "$work/stderr.log" as_from_terminal "$@"
  xdotool windowmove --sync "$con" 0 0
  xdotool windowmove --sync "$out" 640 0
  focus "$con"
}

line() { focus "$con"; typed "$1"; keys Return; }

# The output view's whole text, copied once every line before has ended: a marker file that
# a line typed after them writes says so.
marker=0
output_text() {
  marker=$((marker + 1))
  line "open('done$marker', 'w').close()"
  poll 20 "the line after the interrupted one ran" test -e "done$marker"
  copy_with "$out" ctrl+a ctrl+c
  clear_output_selection
}

# A click into the output view leaves nothing selected there, so that Ctrl+C there
# interrupts again.
clear_output_selection() {
  local wx wy ww wh
  read -r wx wy < <(window_pos "$out")
  read -r ww wh < <(window_size "$out")
  # (Without --sync: the pointer is often there already, and --sync would wait for a move.)
  xdotool mousemove $((wx + ww / 2)) $((wy + wh / 2)) click 1
  focus "$con"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

expect_last_lines() {  # what, expected last lines of the output (before the marker line)
  local got
  got=$(output_text)
  [[ "$got" == *"$2" ]] || fail "$1: the output ends $(printf %s "$got" | tail -n 6 | od -c | tail -n 12), not $(printf %q "$2")"
}

check_interrupt() {  # program
  local program=$1 t0 elapsed
  start "$program"
  line "import time, subprocess"
  line "kept = 41"
  # A sleeping line, Ctrl+C in the console window.
  line "print('sleeping'); time.sleep(60)"
  sleep 0.5
  t0=$(now_ms)
  keys ctrl+c
  line "print('back %d' % (kept + 1))"
  expect_last_lines "a sleeping line" $'sleeping\nKeyboardInterrupt\nback 42'
  elapsed=$(($(now_ms) - t0))
  [ "$elapsed" -lt 10000 ] || fail "the sleeping line took $elapsed ms to stop"
  # A busy loop, Ctrl+C in the output window.
  line "while True: pass"
  sleep 0.5
  focus "$out"
  keys ctrl+c
  line "print('loop stopped')"
  expect_last_lines "a busy loop" $'KeyboardInterrupt\nloop stopped'
  # A child's wait, and a line that catches the interrupt goes on.
  line "subprocess.run(['sleep', '60'])"
  sleep 0.5
  keys ctrl+c
  line "exec(\"try:\\n    time.sleep(60)\\nexcept KeyboardInterrupt:\\n    print('caught')\\nprint('went on')\")"
  sleep 0.7
  keys ctrl+c
  expect_last_lines "a child's wait, then a line that catches it" $'KeyboardInterrupt\ncaught\nwent on'
  # The keys typed ahead before the Ctrl+C are dropped, those after it kept.
  line "time.sleep(60)"
  sleep 0.3
  typed "print('typed ahead')"
  keys Return
  keys ctrl+c
  line "print('typed after')"
  expect_last_lines "type-ahead" $'KeyboardInterrupt\ntyped after'
  # A selection in the output window is copied by Ctrl+C there, after the line; the line
  # runs to its end.
  focus "$out"
  keys ctrl+a
  line "time.sleep(1.5); print('slept')"
  printf %s sentinel | xclip -i -selection clipboard
  focus "$out"
  keys ctrl+c
  poll 20 "Ctrl+C with a selection copied it once the line had ended" clipboard_is_not sentinel
  [[ "$(clipboard)" == *"typed after"* ]] || fail "the copy holds $(printf %q "$(clipboard)")"
  clear_output_selection
  expect_last_lines "a line run while a selection was copied" $'slept'
  # An outside SIGINT still ends the program as it ends python3's script: by the signal.
  kill -INT "$pid"
  local status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" = 130 ] || fail "$program: an outside SIGINT ended it with status $status, not by the signal"
  echo "$(basename "$program") interrupt: ok"
}

# A script that runs a script stops with it; in console-plain the start-up script.
check_script() {
  local program=$1
  printf "print('inner')\nimport time; time.sleep(60)\nprint('inner after')\n" >inner.cvn
  printf "print('outer')\nrun inner.cvn\nprint('outer after')\n" >outer.cvn
  if [ "$program" = "$console" ]; then
    start "$program"
    line "run outer.cvn"
    sleep 0.7
    keys ctrl+c
    expect_last_lines "a script that ran a script" $'outer\ninner\nKeyboardInterrupt'
  else
    start "$program" inner.cvn
    sleep 0.7
    keys ctrl+c
    expect_last_lines "the start-up script" $'inner\nKeyboardInterrupt'
  fi
  echo "$(basename "$program") script: ok"
}

check_history_search() {
  local program=$1
  start "$program"
  line "print('alpha one')"
  line "print('beta')"
  line "print('alpha two')"
  # Ctrl+R, typing: the newest line that holds the text; Ctrl+R again the one before; Enter
  # runs it.
  keys ctrl+r
  typed alpha
  keys ctrl+r Return
  expect_last_lines "Ctrl+R alpha, Ctrl+R, Enter" $'alpha two\nalpha one'
  # Escape gives the input back as it was.
  typed "print('mine')"
  keys ctrl+r
  typed beta
  keys Escape Return
  expect_last_lines "Escape restores the input" $'mine'
  # Right takes the entry into the input to edit.
  keys ctrl+r
  typed beta
  keys Right
  typed "; print('edited')"
  keys Return
  expect_last_lines "Right takes the entry into the input" $'beta\nedited'
  echo "$(basename "$program") history search: ok"
}

# Started in the background by this shell, SIGINT ignored: pure-Python code still stops.
check_sigint_ignored() {
  [ -n "$pid" ] && stop_program
  start_windows "$work/stderr.log" "$console"
  focus "$con"
  line "while True: pass"
  sleep 0.5
  keys ctrl+c
  expect_last_lines "a busy loop with SIGINT ignored" $'KeyboardInterrupt'
  echo "SIGINT ignored: ok"
}

check_sigint_ignored
for program in "$console" "$plain"; do
  check_interrupt "$program"
  check_script "$program"
  check_history_search "$program"
  start "$program"
  /usr/bin/python3 "$here/interrupt_a11y.py" --pid "$pid" --out "$out" --con "$con" ||
    fail "$(basename "$program"): $(tail -n 5 "$work/stderr.log")"
  stop_program
done
echo "interrupt: ok"
