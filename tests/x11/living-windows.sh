#!/usr/bin/env bash
# The windows live while a line runs: they paint what was uncovered, answer the window
# manager's ping, show the rows a thread prints and the first row of a start-up script that
# waits, keep keys typed meanwhile for afterwards in order, and take a close request when
# the line has ended. Forked children print into the window and leave it alone.
#
# Nothing here waits for a time: a line that must still run while something is checked
# waits for a file that the test makes once the check is done, and everything else is
# polled against a deadline (poll, in lib.sh).
set -euo pipefail
console=$1
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_scratch_folder
capture() { import -window "$out" -depth 8 "ppm:$work/$1.ppm"; }
lime() { capture "$1"; pixels count "$work/$1.ppm" lime; }
# Whether the output window shows more (or fewer) lime pixels than the bound.
lime_above() {  # name, bound
  local n
  n=$(lime "$1")
  [ "$n" -gt "$2" ] || { echo "$n lime pixels"; return 1; }
}
lime_below() {  # name, bound
  local n
  n=$(lime "$1")
  [ "$n" -lt "$2" ] || { echo "$n lime pixels"; return 1; }
}
type_line() {
  xdotool windowfocus --sync "$con"
  xdotool type --delay 15 "$1"
  xdotool key Return
}
# A line that runs until the file is made; it first makes "<file>.started".
waiting_line() { echo "open('$1.started', 'w').close(); wait_for('$1')"; }
# The console and the output as text, copied with the keyboard. Keys typed during a line
# are handled after it, in order, and go to the window that has the focus then: a copy
# from the console, held behind every key typed there, tells when they have all been
# handled, and only then may the output window take the focus.
console_text() {
  copy_with "$con" ctrl+a ctrl+c
  xdotool key ctrl+End
}
output_text() {
  console_text >/dev/null
  copy_with "$out" ctrl+a ctrl+c
}
output_has() {
  output_text | grep -qxF -- "$1" || { echo "the output ends: $(output_text | tail -n 3)"; return 1; }
}
wait_output() { poll 30 "the output never showed '$1'" output_has "$1"; }

# A start-up script's first row shows while the script waits.
cat >startup.cvn <<'CVN'
import os, time
exec('def wait_for(name):\n import os, time\n while not os.path.exists(name): time.sleep(0.02)')
print('step 1 of 2')
wait_for('startup.go')
print('step 2 of 2')
CVN
start_windows "$work/stderr.log" "$console" startup.cvn
poll 20 "the start-up script's first row is not painted while it waits" lime_above first 50
echo "start-up script row painted while it waits: ok"
touch startup.go
type_line "import os, sys, threading, time, multiprocessing as mp"
wait_output "step 2 of 2"

# A line that waits: the window answers pings and repaints what was uncovered, and keys
# typed meanwhile wait for the line's end, in order.
type_line "for i in range(80): print('#' * 100)"
poll 20 "the output view shows too little to check" lime_above before 1000
before=$(lime before)
type_line "$(waiting_line sleeper)"
poll 20 "the waiting line did not start" test -e sleeper.started
ms=$(/usr/bin/python3 "$here/wm_message.py" ping "$out" 3) || fail "no answer to _NET_WM_PING while a line waits"
echo "ping answered in $ms ms while a line waits: ok"
read -r x y < <(window_pos "$out")
read -r w h < <(window_size "$out")
xmessage -geometry "${w}x${h}+${x}+${y}" -bg white -fg white "cover" &
cover=$!
poll 20 "the cover did not show" xdotool search --onlyvisible --class Xmessage
poll 20 "the cover did not hide the output" lime_below covered $((before / 10))
kill $cover
wait $cover 2>/dev/null || true
poll 20 "the uncovered output window was not repainted while the line waited ($before lime pixels before)" \
  lime_above uncovered $((before / 2))
echo "uncovered area repainted while a line waits: ok"
xdotool windowfocus --sync "$con"
xdotool type --delay 15 "x = 21"
xdotool key Return
xdotool type --delay 15 "x * 2"
xdotool key Return
# The held keys go where the keyboard focus is when the line ends: the console keeps it.
touch sleeper
text=$(console_text)
[[ "$text" == *$'\n> x = 21\n> x * 2\n> ' ]] || fail "type-ahead not handled in order: $(tail -n 3 <<<"$text")"
wait_output "42"
echo "type-ahead during a line, in order: ok"

# A thread's rows show while the line waits for it.
type_line "for i in range(80): print('')"
poll 20 "the blank lines did not clear the view" lime_below blank 50
type_line "t = threading.Thread(target=lambda p=print, w=wait_for: ([p('thread %d' % i) for i in range(8)], w('joined'))); t.start(); t.join()"
poll 20 "no row of the thread painted while the line joins it" lime_above thread 50
touch joined
echo "thread rows painted during the line: ok"

# Children: a multiprocessing child's print shows, and the console answers afterwards; a
# forked child that exits leaves the windows alone.
type_line "p = mp.Process(target=print, args=('from child',)); p.start(); p.join()"
type_line "pid = os.fork(); pid == 0 and sys.exit(0); r = os.waitpid(pid, 0)"
type_line "r[1] + 6 * 7 + p.exitcode"
text=$(output_text)
grep -qx "from child" <<<"$text" || fail "the child's print is not shown"
[ "$(grep -cx 42 <<<"$text")" -ge 2 ] || fail "no answer after the children: $(tail -n 3 <<<"$text")"
xdotool search --onlyvisible --name '^Corvane Output$' >/dev/null || fail "a child took the windows"
echo "children print and leave the windows alone: ok"

# The window manager's close during a line takes effect when the line has ended. A ping
# sent after the close is answered after the close was taken: then the window must still
# be there.
type_line "$(waiting_line closer)"
poll 20 "the waiting line did not start" test -e closer.started
/usr/bin/python3 "$here/wm_message.py" close "$out"
/usr/bin/python3 "$here/wm_message.py" ping "$out" 10 >/dev/null || fail "no answer to a ping after the close"
xdotool search --onlyvisible --name '^Corvane Output$' >/dev/null || fail "closed while the line ran"
touch closer
ended() { ! kill -0 "$pid" 2>/dev/null; }
poll 20 "the close request was not carried out after the line" ended
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "ended with status $status after the close"
echo "close during a line, carried out at its end: ok"
