#!/usr/bin/env bash
# Under a Wayland compositor the frameless windows of `console` move by their green band:
# weston runs nested in this X display (its X11 back end) with XWayland, and `console` runs
# once with Qt's wayland platform and once through XWayland. The compositor ignores a
# program's own move(), so the window moves only if the drag is handed to it.
# A Wayland client cannot read its own place on the screen; the oracle is the composited
# scene, which weston draws into its window on this display: screenshots show the bands.
set -euo pipefail
console=$1
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
width=1024 height=768  # weston's output, at the top-left corner of this display

work=$(mktemp -d)
runtime=$(mktemp -d)  # weston and its clients meet here; private, as they require
chmod 700 "$runtime"
weston_pid="" pid=""
# Weston may outlive a TERM once its X display is gone, and then spins: it is made sure of.
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  if [ -n "$weston_pid" ]; then
    pkill -TERM -P "$weston_pid" 2>/dev/null
    kill "$weston_pid" 2>/dev/null
    for _ in $(seq 1 20); do kill -0 "$weston_pid" 2>/dev/null || break; sleep 0.1; done
    pkill -KILL -P "$weston_pid" 2>/dev/null
    kill -KILL "$weston_pid" 2>/dev/null
  fi
  wait 2>/dev/null
  rm -rf "$work" "$runtime"
}
trap 'cleanup || true' EXIT
export XDG_RUNTIME_DIR=$runtime
socket=corvane-$$
# No panel and no on-screen keyboard: with them, a terminal now and then opened over the
# program's windows and hid the bands.
cat >"$work/weston.ini" <<'INI'
[shell]
panel-position=none
locking=false
[input-method]
path=
INI
weston --backend=x11-backend.so --use-pixman --xwayland --socket="$socket" \
  --width=$width --height=$height --config="$work/weston.ini" --idle-time=0 --log="$work/weston.log" \
  >/dev/null 2>&1 &
weston_pid=$!
xwayland=""
for _ in $(seq 1 200); do
  kill -0 "$weston_pid" 2>/dev/null || fail "weston ended: $(tail -n 5 "$work/weston.log")"
  # The log appears a moment after weston starts.
  xwayland=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" 2>/dev/null | head -n1 || true)
  [ -S "$runtime/$socket" ] && [ -n "$xwayland" ] && break
  sleep 0.1
done
[ -n "$xwayland" ] || fail "weston did not start: $(tail -n 5 "$work/weston.log")"

# Prints "x y width height" of each window whose whole band shows.
bands() {
  import -window root -depth 8 ppm:- | python3 "$here/find_bands.py"
}

# Waits until the scene stands still (weston animates windows as they appear) and at least
# one band shows, then prints the bands.
settled_bands() {
  local previous="" now deadline=$((SECONDS + 40))  # a loaded machine is slow to show a window
  while [ "$SECONDS" -lt "$deadline" ]; do
    now=$(bands)
    [ -n "$now" ] && [ "$now" = "$previous" ] && { echo "$now"; return 0; }
    previous=$now
    sleep 0.3
  done
  fail "no window band settled on the screen; last seen: ${now:-none}; program said: $(tail -n 5 "$work"/*.log 2>/dev/null)"
}

check_platform() {  # name, then the environment for the program
  local name=$1
  shift
  # Weston draws the cursor into the scene: keep it off the bands, in a corner where no
  # window opens (off its window, it would stay drawn where it left).
  # Out of weston's window and back in: weston follows the pointer from the moment it enters
  # its window, and takes no press from a pointer that was inside before it knew.
  xdotool mousemove --sync $((width + 40)) $((height + 40))
  xdotool mousemove --sync $((width - 4)) $((height - 4))
  (cd "$work" && exec env "$@" "$console" >/dev/null 2>"$work/$name.log") &
  pid=$!
  local before x y w h dx dy after
  before=$(settled_bands)
  read -r x y w h <<<"$(head -n1 <<<"$before")"
  # Away from the edges, so that the whole window stays on weston's output.
  dx=90 dy=60
  [ $((x + w + dx)) -lt $width ] || dx=-90
  [ $((y + h + dy)) -lt $height ] || dy=-60
  xdotool mousemove --sync $((x + 2)) $((y + 2))
  sleep 0.3
  xdotool mousedown 1
  sleep 0.3
  for _ in 1 2 3; do
    xdotool mousemove_relative --sync -- $((dx / 3)) $((dy / 3))
    sleep 0.2
  done
  xdotool mouseup 1
  sleep 0.3
  xdotool mousemove --sync $((x + dx + w / 2)) $((y + dy + h / 2))  # inside the view, off the band
  after=$(settled_bands)
  grep -qx "$((x + dx)) $((y + dy)) $w $h" <<<"$before" && fail "$name: a band was at the target already"
  grep -qx "$((x + dx)) $((y + dy)) $w $h" <<<"$after" ||
    fail "$name: the window at $x,$y (${w}x$h) did not move by $dx,$dy; bands now: $(tr '\n' ';' <<<"$after")"
  kill -0 "$pid" 2>/dev/null || fail "$name: console died: $(tail -n 5 "$work/$name.log")"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "wayland-drag ($name): moved by $dx,$dy: ok"
}

check_platform wayland -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$socket"
check_platform xwayland -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb DISPLAY="$xwayland"
