#!/usr/bin/env bash
# The console view under a real X server: a long word pasted into it wraps at the edge,
# the program idles quietly with a pasted megabyte in the view, and a middle-click paste
# over an earlier line lands in the input region. What the view shows is read from the
# window's pixels, what it holds through the clipboard; each look is polled against a
# deadline, and only the idle check measures over a fixed span.
set -euo pipefail
console=$1
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_scratch_folder
start() { start_side_by_side 700 "$console"; }

capture() { import -window "$con" -depth 8 "ppm:$work/shot.ppm"; }

console_text() {
  copy_with "$con" ctrl+a ctrl+c
  keys ctrl+End
}

# CPU time of the program so far, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }

# Waits until the program has used almost no CPU for a second (what a paste set going has
# run its course), at most a minute.
wait_until_quiet() {
  local before after quiet=0
  before=$(cpu_ticks)
  for _ in $(seq 1 120); do
    sleep 0.5
    after=$(cpu_ticks)
    if [ $((after - before)) -le 2 ]; then quiet=$((quiet + 1)); else quiet=0; fi
    before=$after
    [ "$quiet" -ge 2 ] && return 0
  done
  fail "the program did not come to rest within a minute"
}

# ---- a 3,000-character word wraps at the edge ---------------------------------------------
check_long_word() {
  start
  python3 -c "print('x' * 3000, end='')" | xclip -i -selection clipboard
  keys ctrl+v
  # Lime bands: the rows of the word (and the cursor, lime too, on the last one).
  word_rows() {
    capture
    mapfile -t rows < <(pixels bands "$work/shot.ppm" lime)
    [ "${#rows[@]}" -ge 10 ] || { echo "the word shows in ${#rows[@]} rows, not wrapped"; return 1; }
  }
  poll 20 "the pasted word is not shown in rows" word_rows
  word_rows
  local w h
  read -r w h < <(pixels size "$work/shot.ppm")
  local first_left first_right
  read -r _ _ first_left first_right <<<"${rows[0]}"
  for row in "${rows[@]:1:${#rows[@]}-2}"; do
    read -r _ _ left right <<<"$row"
    [ $((left - first_left)) -le 2 ] && [ $((first_left - left)) -le 2 ] ||
      fail "a row of the word starts at $left, the first at $first_left"
    [ $((right - first_right)) -le 2 ] && [ $((first_right - right)) -le 2 ] ||
      fail "rows of the word end at $right and $first_right: not at the same edge"
  done
  [ "$first_right" -ge $((w * 3 / 4)) ] || fail "the rows end at $first_right of $w: not at the edge"
  [ "$first_right" -lt $((w - 14)) ] || fail "the word runs under the scroll bar or past the view"
  # Enter: the new prompt at the left of the bottom row, nothing scrolled sideways.
  keys Return
  fresh_prompt_at_bottom() {
    capture
    mapfile -t rows < <(pixels bands "$work/shot.ppm" lime)
    read -r top _ left right <<<"${rows[${#rows[@]} - 1]}"
    [ $((left - first_left)) -le 2 ] && [ $((first_left - left)) -le 2 ] ||
      { echo "the last row starts at $left, not at $first_left"; return 1; }
    [ $((right - left)) -lt $((w / 8)) ] || { echo "the last row is not a fresh prompt ($left..$right)"; return 1; }
    [ "$top" -gt $((h / 2)) ] || { echo "the prompt is not at the bottom (row at $top of $h)"; return 1; }
  }
  poll 20 "after Enter" fresh_prompt_at_bottom
  echo "long word: ok (${#rows[@]} rows)"
}

# ---- idle with a pasted megabyte in the view ----------------------------------------------
check_idle() {
  start
  python3 -c "print('y' * 1000000, end='')" >"$work/mb.txt"
  xclip -i -selection clipboard <"$work/mb.txt"
  keys ctrl+v
  wait_until_quiet
  capture
  mapfile -t rows < <(pixels bands "$work/shot.ppm" lime)
  [ "${#rows[@]}" -ge 10 ] || fail "the pasted megabyte does not fill the view (${#rows[@]} rows)"
  # The cursor blinks all the while (the window has the focus).
  local ticks_per_s seconds=5 before after
  ticks_per_s=$(getconf CLK_TCK)
  before=$(cpu_ticks)
  sleep "$seconds"
  after=$(cpu_ticks)
  local percent
  percent=$(awk -v t=$((after - before)) -v s="$seconds" -v hz="$ticks_per_s" 'BEGIN {printf "%.1f", 100 * t / (s * hz)}')
  # A generous bound: the former view spent a third of a core or more here.
  awk -v p="$percent" 'BEGIN {exit !(p <= 5)}' || fail "idle with a megabyte in the view: ${percent}% of a core"
  kill -0 "$pid" || fail "console died"
  echo "idle with a megabyte: ok (${percent}% of a core over ${seconds} s)"
}

# ---- a middle-click paste over an earlier line goes into the input region -------------------
check_middle_click() {
  start
  typed version
  keys Return
  typed ab
  read -r x y < <(import -window "$con" -depth 8 "ppm:$work/line.ppm"; "$here/pixels.py" first-line "$work/line.ppm")
  read -r wx wy < <(window_pos "$con")
  printf XYZ | xclip -i -selection primary
  # Over the middle of "version" on line 1.
  xdotool mousemove --sync $((wx + x + 40)) $((wy + y)) click 2
  local got
  got=$(console_text)
  [ "$got" = $'> version\n> XYZab' ] || fail "after a middle click over line 1 the view holds $(printf %q "$got")"
  keys Return
  got=$(console_text)
  [[ "$got" == $'> version\n> XYZab\n> ' ]] || fail "Enter after the middle-click paste left $(printf %q "$got")"
  echo "middle click: ok"
}

checks=("$@")
checks=("${checks[@]:1}")
[ ${#checks[@]} -gt 0 ] || checks=(long_word idle middle_click)
for check in "${checks[@]}"; do
  "check_$check"
done
kill -0 "$pid" || fail "console died"
echo "console-view: ok"
