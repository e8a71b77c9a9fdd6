# Helpers for the tests that drive a real program under X.

fail() { echo "FAIL: $*" >&2; exit 1; }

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

# Reads colours and shapes from a window capture (tests/x11/view_pixels.py).
pixels() { python3 "$(dirname "${BASH_SOURCE[0]}")/view_pixels.py" "$@"; }

# Real keys to the focused window, and the focus itself, each given time to take effect.
focus() {
  xdotool windowfocus --sync "$1"
  sleep 0.2
}
keys() { xdotool key --delay 60 "$@"; sleep 0.2; }
typed() { xdotool type --delay 40 "$1"; sleep 0.2; }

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
