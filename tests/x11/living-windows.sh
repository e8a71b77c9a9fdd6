#!/usr/bin/env bash
# The windows live while a line runs: they paint what was uncovered, answer the window
# manager's ping, show the rows a thread prints and the first row of a start-up script that
# sleeps, keep keys typed meanwhile for afterwards in order, and take a close request when
# the line has ended. Forked children print into the window and leave it alone.
set -euo pipefail
console=$1
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_scratch_folder
capture() { import -window "$out" -depth 8 "ppm:$work/$1.ppm"; }
lime() { capture "$1"; pixels count "$work/$1.ppm" lime; }
type_line() {
  xdotool windowfocus --sync "$con"
  xdotool type --delay 15 "$1"
  xdotool key Return
}
# The output as text, copied with the keyboard from the output window.
output_text() {
  xdotool windowfocus --sync "$out"
  xdotool key ctrl+a ctrl+c
  sleep 0.3
  xclip -o -selection clipboard
}
console_text() {
  xdotool windowfocus --sync "$con"
  xdotool key ctrl+a ctrl+c
  sleep 0.3
  xclip -o -selection clipboard
}
# Waits until the output holds the text.
wait_output() {
  for _ in $(seq 1 100); do
    output_text | grep -qF -- "$1" && return 0
    sleep 0.2
  done
  fail "the output never showed '$1'; it ends: $(output_text | tail -n 3); the console: $(console_text | tail -n 5)"
}

# A start-up script's first row shows while the script sleeps.
cat >startup.cvn <<'CVN'
print('step 1 of 2')
import time
time.sleep(4)
print('step 2 of 2')
CVN
start_windows "$work/stderr.log" "$console" startup.cvn
sleep 1
[ "$(lime first)" -gt 50 ] || fail "the start-up script's first row is not painted while it sleeps"
echo "start-up script row painted while it sleeps: ok"
sleep 4
type_line "import os, sys, threading, time, multiprocessing as mp"
wait_output "step 2 of 2"

# A line that sleeps: the window answers pings and repaints what was uncovered, and keys
# typed meanwhile wait for the line's end, in order.
type_line "for i in range(80): print('#' * 100)"
sleep 1
before=$(lime before)
[ "$before" -gt 1000 ] || fail "the output view shows too little to check ($before lime pixels)"
type_line "time.sleep(8)"
line_typed=$(date +%s.%N)
sleep 0.5
ms=$(/usr/bin/python3 "$here/wm_message.py" ping "$out" 3) || fail "no answer to _NET_WM_PING while a line sleeps"
echo "ping answered in $ms ms while a line sleeps: ok"
read -r x y < <(window_pos "$out")
read -r w h < <(window_size "$out")
xmessage -geometry "${w}x${h}+${x}+${y}" -bg white -fg white "cover" &
cover=$!
sleep 1
kill $cover
wait $cover 2>/dev/null || true
sleep 0.7
after=$(lime uncovered)
[ "$after" -gt $((before / 2)) ] ||
  fail "the uncovered output window was not repainted while the line slept ($after lime pixels, $before before)"
echo "uncovered area repainted while a line sleeps: ok"
xdotool windowfocus --sync "$con"
xdotool type --delay 15 "x = 21"
xdotool key Return
xdotool type --delay 15 "x * 2"
xdotool key Return
# The held keys go where the keyboard focus is when the line ends: the focus stays here
# until the line has surely ended (its 8 s and a margin for a slow build), before anything
# else takes the focus.
sleep "$(awk -v t="$line_typed" -v now="$(date +%s.%N)" 'BEGIN { r = t + 11 - now; print (r > 0 ? r : 0) }')"
wait_output "42"
text=$(output_text)
grep -qx "42" <<<"$text" || fail "type-ahead lost: $(tail -n 3 <<<"$text")"
echo "type-ahead during a line, in order: ok"

# A thread's rows show while the line waits for it.
type_line "for i in range(80): print('')"
sleep 1
type_line "t = threading.Thread(target=lambda p=print, t=time: [(p('thread %d' % i), t.sleep(0.5)) for i in range(8)]); t.start(); t.join()"
sleep 2
[ "$(lime thread)" -gt 50 ] || fail "no row of the thread painted while the line joins it"
echo "thread rows painted during the line: ok"
sleep 3

# Children: a multiprocessing child's print shows, and the console answers afterwards; a
# forked child that exits leaves the windows alone.
type_line "p = mp.Process(target=print, args=('from child',)); p.start(); p.join()"
type_line "pid = os.fork(); pid == 0 and sys.exit(0); r = os.waitpid(pid, 0)"
type_line "r[1] + 6 * 7 + p.exitcode"
wait_output "42"
text=$(output_text)
grep -qx "from child" <<<"$text" || fail "the child's print is not shown"
[ "$(grep -cx 42 <<<"$text")" -ge 2 ] || fail "no answer after the children: $(tail -n 3 <<<"$text")"
xdotool search --onlyvisible --name '^Corvane Output$' >/dev/null || fail "a child took the windows"
echo "children print and leave the windows alone: ok"

# The window manager's close during a line takes effect when the line has ended.
type_line "time.sleep(3)"
sleep 0.5
/usr/bin/python3 "$here/wm_message.py" close "$out"
sleep 1
xdotool search --onlyvisible --name '^Corvane Output$' >/dev/null || fail "closed while the line ran"
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the close request was not carried out after the line"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "ended with status $status after the close"
echo "close during a line, carried out at its end: ok"
