#!/usr/bin/env bash
# The output view under a real X server, driven with real key presses and pointer events:
# copying a selection and everything, output that shows while a line still runs, following
# the end, wrapping a long word at the edge and recolouring. What is on screen is read from
# the window's pixels.
set -euo pipefail
console=$1
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_scratch_folder

capture() { import -window "$out" -depth 8 "ppm:$work/shot.ppm"; }
# Right edge of the text in the lowest quarter of the view (0 when there is none there), as
# a percentage of the window's width, in the latest capture.
lowest_text_reach() {
  local colour=${1:-lime} w h
  read -r w h < <(pixels size "$work/shot.ppm")
  pixels bands "$work/shot.ppm" "$colour" |
    awk -v w="$w" -v h="$h" 'BEGIN {r = 0} $2 >= h * 3 / 4 && $4 * 100 / w > r {r = int($4 * 100 / w)} END {print r}'
}
type_line() {
  xdotool windowfocus --sync "$con"
  xdotool type --delay 20 "$1"
  xdotool key Return
}

{
  echo "# sixty short lines to start with"
  echo "for i in range(60): print('line %d' % i)"
} >start.cvn
expected=$(python3 -c "print(''.join('line %d\n' % i for i in range(60)), end='')"; echo .)
expected=${expected%.}

start_windows "$work/stderr.log" "$console" start.cvn
# Without a window manager both windows start at the same place; set them apart.
xdotool windowmove --sync "$out" 0 0
xdotool windowmove --sync "$con" 0 560
sleep 0.5

# ---- Ctrl+A, Ctrl+C copies everything -------------------------------------------------
xdotool windowfocus --sync "$out"
read -r ox oy < <(window_pos "$out")
read -r ow oh < <(window_size "$out")
xdotool mousemove --sync $((ox + ow / 2)) $((oy + oh / 2)) click 1
sleep 0.2
xdotool key ctrl+a
xdotool key ctrl+c
sleep 0.3
got=$(xclip -o -selection clipboard; echo .)
got=${got%.}
[ "$got" = "$expected" ] || fail "Ctrl+A, Ctrl+C copied $(printf %q "${got:0:200}")... (${#got} characters, ${#expected} expected)"
echo "select all + copy: ok"
# A click ends the selection, so the rows show in the text colour again.
xdotool mousemove --sync $((ox + ow / 2)) $((oy + oh / 2)) click 1
sleep 0.2

# ---- a mouse drag selects, Ctrl+C copies exactly that -------------------------------------
capture
mapfile -t rows < <(pixels bands "$work/shot.ppm" lime)
[ "${#rows[@]}" -ge 10 ] || fail "only ${#rows[@]} rows of text on screen"
read -r t1 b1 _ _ <<<"${rows[3]}"
read -r t2 b2 _ _ <<<"${rows[5]}"
# From the left margin of one row to past the end of the text two rows below.
xdotool mousemove --sync $((ox + 8)) $((oy + (t1 + b1) / 2)) mousedown 1
sleep 0.1
xdotool mousemove --sync $((ox + ow / 2)) $((oy + (t1 + b1) / 2 + 5))
sleep 0.1
xdotool mousemove --sync $((ox + ow - 60)) $((oy + (t2 + b2) / 2))
sleep 0.1
xdotool mouseup 1
sleep 0.2
xdotool key ctrl+c
sleep 0.3
got=$(xclip -o -selection clipboard)
primary=$(xclip -o -selection primary)
[[ "$got" =~ ^line\ ([0-9]+)$'\n'line\ ([0-9]+)$'\n'line\ ([0-9]+)$ ]] ||
  fail "a drag over three rows copied $(printf %q "$got")"
n=${BASH_REMATCH[1]}
[ "${BASH_REMATCH[2]}" -eq $((n + 1)) ] && [ "${BASH_REMATCH[3]}" -eq $((n + 2)) ] ||
  fail "the copied lines are not the three dragged over: $(printf %q "$got")"
[ "$primary" = "$got" ] || fail "the primary selection holds $(printf %q "$primary"), not the dragged text"
echo "drag selection + copy: ok ($(printf %q "$got"))"

# ---- a row printed in a sleeping line shows before the line ends -------------------------
# Types the line, which prints a wide row and then sleeps 4 s, and looks 1.2 s in.
check_row_while_sleeping() {  # what, line
  type_line "for i in range(20): print(i)"  # short rows at the bottom
  sleep 0.5
  capture
  [ "$(lowest_text_reach)" -lt 30 ] || fail "$1: a wide row at the bottom before it was printed"
  type_line "$2"
  local started elapsed reach
  started=$(date +%s.%N)
  sleep 1.2
  capture
  elapsed=$(awk -v s="$started" -v e="$(date +%s.%N)" 'BEGIN {print e - s}')
  reach=$(lowest_text_reach)
  awk -v e="$elapsed" 'BEGIN {exit !(e < 3.5)}' || fail "$1: looked only after ${elapsed} s; the line may have ended"
  [ "$reach" -ge 50 ] || fail "$1: the row was not on screen ${elapsed} s into a 4 s line (reach $reach%)"
  echo "$1: ok (row on screen after ${elapsed} s)"
  sleep 3.5
  kill -0 "$pid" || fail "console died"
}
check_row_while_sleeping "output while a line sleeps" "print('#' * 60); import time; time.sleep(4); print('done')"
# The first print paints at once; the second comes too soon after it for a paint of its own
# and shows when that paint falls due, while the line sleeps on.
check_row_while_sleeping "a second row while a line sleeps" "print('x'); print('#' * 60); time.sleep(4); print('done')"

# ---- the view follows the end after the user scrolled back ---------------------------------
xdotool mousemove --sync $((ox + ow / 2)) $((oy + oh / 2))
for _ in 1 2 3 4 5 6 7 8 9 10; do xdotool click 4; done
sleep 0.3
capture
[ "$(lowest_text_reach)" -lt 30 ] || fail "scrolling back left the wide row at the bottom"
type_line "print('%' * 70)"
sleep 0.5
capture
[ "$(lowest_text_reach)" -ge 50 ] || fail "the view did not follow the end after a print"
echo "follows the end: ok"

# ---- a word longer than the view breaks at its edge --------------------------------------
type_line "print('x' * 200)"
sleep 0.5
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

# ---- colors recolours the view --------------------------------------------------------
type_line "colors red blue"
sleep 0.5
capture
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
