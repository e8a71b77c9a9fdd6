#!/usr/bin/env bash
# The output view under a real X server, driven with real key presses and pointer events:
# copying a selection and everything, output that shows while a line still runs, following
# the end, wrapping a long word at the edge and recoloring. What is on screen is read from
# the window's pixels. Nothing waits for a time: each look at the screen is polled against
# a deadline (poll, in lib.sh), and a line that must still run while it is looked at waits
# for a file the test makes afterwards.
set -euo pipefail
console=$1
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_scratch_folder

capture() { import -window "$out" -depth 8 "ppm:$work/shot.ppm"; }
# Right edge of the text in the lowest quarter of the view (0 when there is none there), as
# a percentage of the window's width, in the latest capture.
lowest_text_reach() {
  local color=${1:-lime} w h
  read -r w h < <(pixels size "$work/shot.ppm")
  pixels bands "$work/shot.ppm" "$color" |
    awk -v w="$w" -v h="$h" 'BEGIN {r = 0} $2 >= h * 3 / 4 && $4 * 100 / w > r {r = int($4 * 100 / w)} END {print r}'
}
reach_below() {  # percent
  local r
  capture
  r=$(lowest_text_reach)
  [ "$r" -lt "$1" ] || { echo "the lowest text reaches $r% across"; return 1; }
}
reach_at_least() {  # percent
  local r
  capture
  r=$(lowest_text_reach)
  [ "$r" -ge "$1" ] || { echo "the lowest text reaches $r% across"; return 1; }
}
type_line() {
  xdotool windowfocus --sync "$con"
  xdotool type --delay 20 "$1"
  xdotool key Return
}
# Keys and clicks wait while a line runs: a copy from the console, held behind them, tells
# when every line typed so far has ended. The console keeps the focus.
lines_done() {
  copy_with "$con" ctrl+a ctrl+c >/dev/null
  xdotool key ctrl+End
}

{
  echo "# sixty short lines to start with, and a wait for a file"
  echo "for i in range(60): print('line %d' % i)"
  echo "exec('def wait_for(name):\\n import os, time\\n while not os.path.exists(name): time.sleep(0.02)')"
} >start.cvn
expected=$(python3 -c "print(''.join('line %d\n' % i for i in range(60)), end='')"; echo .)
expected=${expected%.}

start_windows "$work/stderr.log" "$console" start.cvn
# Without a window manager both windows start at the same place; set them apart.
xdotool windowmove --sync "$out" 0 0
xdotool windowmove --sync "$con" 0 560

# ---- Ctrl+A, Ctrl+C copies everything -------------------------------------------------
read -r ox oy < <(window_pos "$out")
read -r ow oh < <(window_size "$out")
xdotool mousemove --sync $((ox + ow / 2)) $((oy + oh / 2)) click 1
copied_everything() {
  got=$(copy_with "$out" ctrl+a ctrl+c; echo .)
  got=${got%.}
  [ "$got" = "$expected" ] || { echo "copied $(printf %q "${got:0:200}")... (${#got} characters, ${#expected} expected)"; return 1; }
}
poll 20 "Ctrl+A, Ctrl+C does not copy the sixty lines" copied_everything
echo "select all + copy: ok"
# A click ends the selection, so the rows show in the text color again.
xdotool mousemove --sync $((ox + ow / 2)) $((oy + oh / 2)) click 1

# ---- Shift with the moving keys selects from the reading position; Escape ends it -------
got=$(copy_with "$out" ctrl+Home shift+Down ctrl+c)
[ "$got" = "line 0" ] || fail "Shift+Down from the start copied $(printf %q "${got:0:200}")"
# On from the moving end of the selection that stands.
got=$(copy_with "$out" shift+Down shift+End ctrl+c)
[ "$got" = $'line 0\nline 1\nline 2' ] || fail "Shift+Down, Shift+End copied $(printf %q "${got:0:200}")"
# After Escape a select-all is gone: Shift+Down selects one row again, not all but a row.
got=$(copy_with "$out" ctrl+Home ctrl+a Escape shift+Down ctrl+c)
[ "$got" = "line 0" ] || fail "Shift+Down after Ctrl+A, Escape copied $(printf %q "${got:0:200}")"
got=$(copy_with "$out" ctrl+a Down Up Up shift+Down ctrl+c)
[ "$got" = "line 0" ] || fail "Shift+Down after Ctrl+A and plain moves copied $(printf %q "${got:0:200}")"
xdotool key Escape
echo "keyboard selection + copy: ok"

# ---- a mouse drag selects, Ctrl+C copies exactly that -------------------------------------
rows_on_screen() {
  capture
  mapfile -t rows < <(pixels bands "$work/shot.ppm" lime)
  [ "${#rows[@]}" -ge 10 ] || { echo "only ${#rows[@]} rows of text on screen"; return 1; }
}
poll 20 "the rows do not show in the text color" rows_on_screen
rows_on_screen
read -r t1 b1 _ _ <<<"${rows[3]}"
read -r t2 b2 _ _ <<<"${rows[5]}"
# From the left margin of one row to past the end of the text two rows below.
xdotool mousemove --sync $((ox + 8)) $((oy + (t1 + b1) / 2)) mousedown 1
xdotool mousemove --sync $((ox + ow / 2)) $((oy + (t1 + b1) / 2 + 5))
xdotool mousemove --sync $((ox + ow - 60)) $((oy + (t2 + b2) / 2))
xdotool mouseup 1
got=$(copy_with "$out" ctrl+c)
primary=$(xclip -o -selection primary)
[[ "$got" =~ ^line\ ([0-9]+)$'\n'line\ ([0-9]+)$'\n'line\ ([0-9]+)$ ]] ||
  fail "a drag over three rows copied $(printf %q "$got")"
n=${BASH_REMATCH[1]}
[ "${BASH_REMATCH[2]}" -eq $((n + 1)) ] && [ "${BASH_REMATCH[3]}" -eq $((n + 2)) ] ||
  fail "the copied lines are not the three dragged over: $(printf %q "$got")"
[ "$primary" = "$got" ] || fail "the primary selection holds $(printf %q "$primary"), not the dragged text"
echo "drag selection + copy: ok ($(printf %q "$got"))"

# ---- a row printed in a waiting line shows before the line ends ---------------------------
# Types the line, which prints a wide row and then waits for a file, and looks meanwhile.
check_row_while_waiting() {  # what, line, file it waits for
  type_line "for i in range(20): print(i)"  # short rows at the bottom
  poll 20 "$1: a wide row at the bottom before it was printed" reach_below 30
  type_line "$2"
  poll 20 "$1: the row was not on screen while the line waited" reach_at_least 50
  touch "$3"
  lines_done
  echo "$1: ok"
  kill -0 "$pid" || fail "console died"
}
check_row_while_waiting "output while a line waits" "print('#' * 60); wait_for('go1'); print('done')" go1
# The first print paints at once; the second comes too soon after it for a paint of its own
# and shows when that paint falls due, while the line waits on.
check_row_while_waiting "a second row while a line waits" "print('x'); print('#' * 60); wait_for('go2'); print('done')" go2

# ---- the view follows the end after the user scrolled back ---------------------------------
xdotool mousemove --sync $((ox + ow / 2)) $((oy + oh / 2))
for _ in 1 2 3 4 5 6 7 8 9 10; do xdotool click 4; done
poll 20 "scrolling back left the wide row at the bottom" reach_below 30
type_line "print('%' * 70)"
poll 20 "the view did not follow the end after a print" reach_at_least 50
echo "follows the end: ok"

# ---- a word longer than the view breaks at its edge --------------------------------------
type_line "print('x' * 200)"
lines_done
# The word is written when its line has ended; it shows at the next paint.
long_word_painted() {
  capture
  mapfile -t rows < <(pixels bands "$work/shot.ppm" lime)
  local n=${#rows[@]} r
  read -r _ _ _ r <<<"${rows[n - 2]}"
  [ "$r" -ge $((ow * 3 / 4)) ] || { echo "the row before the last ends at $r of $ow"; return 1; }
}
poll 20 "the long word is not painted" long_word_painted
capture
mapfile -t rows < <(pixels bands "$work/shot.ppm" lime)
n=${#rows[@]}
read -r _ _ l1 r1 <<<"${rows[n - 3]}"
read -r _ _ l2 r2 <<<"${rows[n - 2]}"
read -r _ _ l3 r3 <<<"${rows[n - 1]}"
[ "$l1" -eq "$l2" ] && [ "$l2" -eq "$l3" ] || fail "the rows of the long word start at $l1, $l2, $l3"
[ $((r1 - r2)) -le 2 ] && [ $((r2 - r1)) -le 2 ] || fail "the first two rows of the word end at $r1 and $r2"
[ "$r1" -ge $((ow * 3 / 4)) ] || fail "the first row of the word ends at $r1 of $ow: not at the edge"
[ "$r1" -lt $((ow - 6)) ] || fail "the word runs past the view"
w3=$((r3 - l3))
w1=$((r1 - l1))
[ $((w3 * 4)) -gt "$w1" ] && [ $((w3 * 4)) -lt $((w1 * 3)) ] ||
  fail "the last row of the word is $w3 pixels wide beside $w1 (200 characters over three rows expected)"
echo "long word wraps at the edge: ok"

# ---- colors recolors the view ---------------------------------------------------------
type_line "colors red blue"
lines_done
no_lime_left() {
  local lime
  capture
  lime=$(pixels count "$work/shot.ppm" lime)
  [ "$lime" -eq 0 ] || { echo "$lime lime pixels"; return 1; }
}
poll 20 "lime pixels left after colors red blue" no_lime_left
read -r w h < <(pixels size "$work/shot.ppm")
lime=$(pixels count "$work/shot.ppm" lime)
red=$(pixels count "$work/shot.ppm" red)
blue=$(pixels count "$work/shot.ppm" blue)
[ "$lime" -eq 0 ] || fail "$lime lime pixels left after colors red blue"
[ "$red" -gt 500 ] || fail "only $red red pixels: the text is not red"
[ "$blue" -gt $((w * h / 2)) ] || fail "only $blue of $((w * h)) pixels blue: the background is not blue"
echo "colors: ok"

kill -0 "$pid" || fail "console died"
echo "output-view: ok"
