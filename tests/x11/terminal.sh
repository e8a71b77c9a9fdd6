#!/usr/bin/env bash
# Descriptors 1 and 2 are one terminal shown in the output window, and nothing written there
# is lost at the end: a child's writes to both keep their order, a child's line shows while
# it runs, children see a terminal of the window's size, a background child finishes after
# `exit` and prints to the terminal the program was started from, os.execv's program writes
# there, and so does a crash, with faulthandler's report.
set -euo pipefail
console=$1
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_scratch_folder
start_openbox "$work/openbox.log"

shows() { output_text | grep -qx -- "$1" || { echo "not shown: $1"; return 1; }; }
shows_re() { output_text | grep -q -- "$1" || { echo "nothing shown matches $1"; return 1; }; }
# Starts the program with its standard output and error in files, as a terminal would hold them.
start_with_streams() {
  "$console" "$@" >"$work/stdout.txt" 2>"$work/stderr.txt" &
  pid=$!
  out=$(wait_window "Corvane Output" "$pid" "$work/stderr.txt")
  con=$(wait_window "Corvane Console" "$pid" "$work/stderr.txt")
  xdotool windowmove --sync "$con" 0 0
  xdotool windowmove --sync "$out" 700 0
}
ended() { ! kill -0 "$pid" 2>/dev/null; }

start_with_streams
type_line "import os, sys, subprocess, time"

# Six interleaved writes to 1 and 2 of a child come out in the order written.
type_line "r = subprocess.run(['sh', '-c', 'echo o1; echo e2 >&2; echo o3; echo e4 >&2; echo o5; echo e6 >&2']); open('ran', 'w').close()"
poll 20 "the line never ended" test -e ran
output_text | grep -x -A5 o1 | tr '\n' ' ' | grep -q "^o1 e2 o3 e4 o5 e6 $" \
  || fail "writes to 1 and 2 out of order: $(output_text | tail -n 8 | tr '\n' '|')"
echo "a child's writes to 1 and 2 in order: ok"

# A child printing a line a second through C stdio (sed) shows each line while it runs.
type_line "p = subprocess.Popen(['sh', '-c', '(for i in 1 2 3 4 5 6; do echo tick\$i; sleep 1; done) | sed s/tick/tock/'])"
poll 10 "the child's first line did not show while it ran" shows tock1
output_text | grep -qx tock6 && fail "the line shown only when the child ended"
echo "a child's line a second shown live: ok"
poll 15 "the child's last line did not show" shows tock6

# Children see a terminal as large as the output window.
type_line "r = subprocess.run([sys.executable, '-c', 'import os, sys; print(\"tty\", os.isatty(1), os.isatty(2), sys.stdout.isatty(), tuple(os.get_terminal_size()))'])"
poll 10 "the child's answer did not show" shows_re '^tty True True True ([0-9]*, [0-9]*)$'
size=$(output_text | sed -n 's/^tty True True True (\([0-9]*\), \([0-9]*\))$/\1 \2/p' | tail -n1)
read -r cols rows <<<"$size"
[ "$cols" -ge 40 ] && [ "$rows" -ge 10 ] || fail "terminal size $size for a window of $(window_size "$out")"
# A wider window, a wider terminal, and the child hears of it.
type_line "import signal; heard = []; h = signal.signal(signal.SIGWINCH, lambda *a, heard=heard, os=os: heard.append(os.get_terminal_size()))"
read -r width height <<<"$(window_size "$out")"
xdotool windowsize --sync "$out" $((width - 160)) "$height"
type_line "print(f'heard {len(heard) > 0} {bool(heard) and heard[-1].columns != $cols}')"
poll 10 "the resize was not heard: $(output_text | grep heard | tail -n1)" shows "heard True True"
echo "isatty, os.get_terminal_size and SIGWINCH in children: ok"

# A progress bar driven by "\r" stays one row, and the row ends as its last rewrite.
type_line "r = subprocess.run(['sh', '-c', 'for i in 1 2 3 4 5 6 7 8 9; do printf \"\\\\rbar %d0%%\" \$i; sleep 0.1; done; printf \"\\\\rbar 100%%\\\\n\"']); open('bar', 'w').close()"
poll 20 "the progress bar's line never ended" test -e bar
bars=$(output_text | grep -c '^bar ' || true)
[ "$bars" = 1 ] || fail "the progress bar took $bars rows: $(output_text | grep 'bar' | tr '\n' '|')"
output_text | grep -qx 'bar 100%' || fail "the progress bar's row is not its last rewrite: $(output_text | grep bar)"
echo "a \\r progress bar as one row: ok"

# Coloured text is painted in its colours, and nothing of the escapes shows as text.
# A click ends the selection that copying left, which would paint over the colours.
unselect() { xdotool mousemove --window "$out" 200 380 click 1; sleep 0.5; }
unselect
import -window "$out" -depth 8 ppm:"$work/before.ppm"
[ "$(pixels count "$work/before.ppm" red)" = 0 ] || fail "red in the output window before any red text"
type_line "r = os.system('printf \"\\\\033[91m%s\\\\033[0m plain\\\\n\" \"################\"'); open('red', 'w').close()"
poll 20 "the coloured line never ended" test -e red
poll 10 "the coloured line did not show" shows "################ plain"
unselect
import -window "$out" -depth 8 ppm:"$work/after.ppm"
[ "$(pixels count "$work/after.ppm" red)" -gt 50 ] || { cp "$work/after.ppm" /tmp/terminal-after.ppm; fail "the coloured text is not painted red: $(pixels count "$work/after.ppm" red) pixels"; }
[ "$(pixels count "$work/after.ppm" lime)" -gt 50 ] || fail "the plain text lost the view's colour"
output_text | grep -q '\[91m' && fail "an escape sequence shows as text"
echo "coloured text painted in its colours: ok"

# A background child outlives `exit`: it goes on printing to the starting terminal and
# writes its file, as under python3.
type_line "b = subprocess.Popen(['sh', '-c', 'sleep 2; echo from the background; sleep 1; echo done > bg.txt'])"
type_line "exit"
poll 10 "the program did not end at exit" ended
wait "$pid" || true
pid=""
poll 10 "the background child did not finish its work" test -s bg.txt
poll 5 "the background child's line did not reach the starting terminal: $(cat "$work/stdout.txt")" \
  grep -qx "from the background" "$work/stdout.txt"
echo "a background child finishes after exit, printing to the starting terminal: ok"

# os.execv: the new program writes to the terminal the program was started from.
printf '%s\n' "import os" "os.execv('/bin/sh', ['sh', '-c', 'echo exec out; echo exec err >&2'])" > exec.cvn
timeout 60 "$console" exec.cvn >"$work/stdout.txt" 2>"$work/stderr.txt" || true
grep -qx "exec out" "$work/stdout.txt" || fail "os.execv's output not on the starting stdout: $(cat "$work/stdout.txt")"
grep -qx "exec err" "$work/stderr.txt" || fail "os.execv's error not on the starting stderr: $(cat "$work/stderr.txt")"
echo "os.execv's output on the starting terminal: ok"

# A crash in C code: what waited in the terminal and faulthandler's report reach the
# starting standard error, and the program ends by the signal, as python3 does.
start_with_streams
type_line "import faulthandler, os, ctypes, time; faulthandler.enable()"
type_line "print('shown earlier')"
type_line "print('printed first'); time.sleep(0.5); n = os.write(2, b'before the crash\\n'); time.sleep(0.5); ctypes.string_at(0)"
poll 20 "the program did not end at the crash" ended
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 139 ] || fail "the crash ended with $status, not 139 (SIGSEGV)"
grep -q "Fatal Python error: Segmentation fault" "$work/stderr.txt" \
  || fail "faulthandler's report is not on the starting stderr: $(cat "$work/stderr.txt")"
grep -q 'File "<console>", line 1' "$work/stderr.txt" || fail "the report has no traceback: $(cat "$work/stderr.txt")"
# In the order they were written: the crashing line's print, which the window had shown,
# its write, the report. An earlier line's output stays the window's.
grep -q 'shown earlier' "$work/stderr.txt" && fail "an earlier line's output on the starting stderr"
order=$(grep -n -e '^printed first$' -e '^before the crash$' -e '^Fatal Python error' "$work/stderr.txt" | cut -d: -f2- | tr '\n' '|')
[ "$order" = "printed first|before the crash|Fatal Python error: Segmentation fault|" ] \
  || fail "the crash's output is not in the order written: $order in $(cat "$work/stderr.txt")"
echo "a crash's report on the starting terminal: ok"
