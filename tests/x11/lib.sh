# Helpers for the tests that drive a real program under X.

fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits for a condition instead of for a time: `poll SECONDS WHAT COMMAND...` runs the
# command again and again, a moment apart, until it succeeds, and fails the test with WHAT
# when SECONDS (whole seconds) have passed first. What the command printed on its last try
# ends the message, so a condition can say what it saw instead.
poll() {
  local seconds=$1 what=$2 last="" deadline
  shift 2
  deadline=$(($(date +%s%N) / 1000000 + seconds * 1000))
  while :; do
    last=$("$@" 2>&1) && return 0
    [ $(($(date +%s%N) / 1000000)) -lt "$deadline" ] || fail "$what (waited $seconds s)${last:+: $last}"
    sleep 0.05
  done
}

# The clipboard's text, and whether it holds something other than the text given.
clipboard() { xclip -o -selection clipboard 2>/dev/null; }
clipboard_is_not() {
  local got
  got=$(clipboard) || true
  [ "$got" != "$1" ] || { echo "the clipboard still holds $(printf %q "$1")"; return 1; }
}

# Sends keys to a window (focused first) that copy to the clipboard, and prints what they
# copied. The clipboard holds a sentinel until the copy comes, and the keys sent before are
# handled in order before the copy: what is printed is what the window held after all of
# them, with no time guessed.
copy_with() {  # window id, keys...
  local window=$1 sentinel="sentinel $RANDOM$RANDOM"
  shift
  printf %s "$sentinel" | xclip -i -selection clipboard
  xdotool windowfocus --sync "$window"
  xdotool key --delay 30 "$@"
  poll 20 "keys $* copied nothing from window $window" clipboard_is_not "$sentinel"
  clipboard
}

# Waits for a window with exactly this title and prints its id. With the program's pid and
# the file its stderr goes to, a program that died on the way is reported as such.
wait_window() {
  local title=$1 pid=${2:-} log=${3:-} id=""
  for _ in $(seq 1 300); do
    id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
      fail "the program ended before showing '$title'${log:+: $(tail -n 5 "$log" 2>/dev/null)}"
    fi
    sleep 0.1
  done
  fail "no window named '$title' after 30 s${log:+; program said: $(tail -n 5 "$log" 2>/dev/null)}"
}

# Makes a scratch folder, $work, and goes into it. At the exit the program ($pid) and the
# window manager ($wm) are stopped, when they were started, and the folder goes.
enter_scratch_folder() {
  pid="" wm=""
  work=$(mktemp -d)
  trap 'kill $pid $wm 2>/dev/null || true; rm -rf "$work"' EXIT
  cd "$work"
}

# Starts a program in the background and waits until both its windows show; sets pid, out
# and con. The first argument is the file its stderr goes to, the command follows.
start_windows() {
  local log=$1
  shift
  "$@" >/dev/null 2>"$log" &
  pid=$!
  out=$(wait_window "Corvane Output" "$pid" "$log")
  con=$(wait_window "Corvane Console" "$pid" "$log")
}

# Prints "x y" of the window's top-left corner on the screen.
window_pos() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}'
}

window_size() {
  xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}'
}

# Starts openbox on this display and waits until it manages windows, which it has once it
# published the work area. Sets wm to its pid; its messages go to the given file.
start_openbox() {
  local log=$1 try
  # Openbox has now and then ended at once, silently, on a fresh server: one more start.
  for try in 1 2; do
    openbox >/dev/null 2>"$log" &
    wm=$!
    for _ in $(seq 1 300); do
      kill -0 "$wm" 2>/dev/null || break
      xprop -root _NET_WORKAREA 2>/dev/null | grep -q '=' && return 0
      sleep 0.1
    done
    kill -0 "$wm" 2>/dev/null && fail "openbox published no work area in 30 s"
    [ "$try" = 1 ] && { echo "openbox ended at once; starting it again" >&2; sleep 0.5; }
  done
  fail "openbox ended: $(tail -n 5 "$log")"
}

# Reads colors and shapes from a window capture (tests/x11/view_pixels.py).
pixels() { python3 "$(dirname "${BASH_SOURCE[0]}")/view_pixels.py" "$@"; }

# Real keys to the focused window, and the focus itself. Nothing waits for the keys to take
# effect: the program handles them in order, so a later read through copy_with sees them.
focus() { xdotool windowfocus --sync "$1"; }
keys() { xdotool key --delay 30 "$@"; }
typed() { xdotool type --delay 30 "$1"; }

# A line typed into the console window ($con) and entered; what the output window ($out)
# shows, copied as a user copies it.
type_line() {
  xdotool windowfocus --sync "$con"
  xdotool type --delay 10 "$1"
  xdotool key Return
}
output_text() { copy_with "$out" ctrl+a ctrl+c; }

# Starts a fresh program (ending the one before) with the console window at the left and
# the output window this many pixels to the right, so that pointer actions land on the
# window meant, and focuses the console window.
start_side_by_side() {
  local right=$1
  shift
  [ -n "$pid" ] && { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  start_windows "$work/stderr.log" "$@"
  xdotool windowmove --sync "$con" 0 0
  xdotool windowmove --sync "$out" "$right" 0
  focus "$con"
}
