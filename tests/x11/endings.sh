#!/usr/bin/env bash
# Endings while the main loop runs, under a real window manager: the window manager's close
# of the output window, and lines typed into the console window (`exit`, `sys.exit(4)`).
# Each run first leaves work that only a proper end of the interpreter completes (buffered
# data of a file held by a stored variable and of one held by a reference cycle, an atexit
# handler, a non-daemon thread still asleep). The windows must go at once, while that thread
# still sleeps, and the program must end after it, with the work done and the right status.
set -euo pipefail
console=$1
plain=$2
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_scratch_folder
start_openbox "$work/openbox.log"

cat >"$work/pending.cvn" <<'EOF'
held = open('held', 'w'); held.write('data')
c = type('C', (), {})(); c.me = c; c.f = open('cycle', 'w'); c.f.write('data')
import atexit, pathlib; atexit.register(pathlib.Path('atexit').write_text, 'ran')
import threading, time; threading.Thread(target=lambda t=time: (t.sleep(4), open('thread', 'w').write('done'))).start()
EOF

# program, route, expected status
check() {
  local program=$1 route=$2 expected=$3 run="$work/run"
  rm -rf "$run" && mkdir -p "$run" && cp "$work/pending.cvn" "$run/" && cd "$run"
  local out con
  start_windows "$run/stderr.log" "$program" pending.cvn
  sleep 0.3
  case $route in
    close) wmctrl -i -c "$out" ;;
    *)
      xdotool windowactivate --sync "$con" >/dev/null 2>&1 || true
      xdotool windowfocus --sync "$con"
      xdotool type --delay 20 "$route"
      xdotool key Return
      ;;
  esac
  # The windows go at once, while the thread still sleeps.
  local gone=""
  for _ in $(seq 1 30); do
    if ! xdotool search --onlyvisible --name '^Corvane (Output|Console)$' >/dev/null 2>&1; then gone=1; break; fi
    sleep 0.1
  done
  [ -n "$gone" ] || fail "$program, $route: windows still shown"
  kill -0 "$pid" 2>/dev/null || fail "$program, $route: ended before its non-daemon thread"
  local status=0
  for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "$program, $route: still running 20 s after the windows went"
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq "$expected" ] || fail "$program, $route: exit status $status, expected $expected"
  [ "$(cat held 2>/dev/null)" = data ] || fail "$program, $route: file held by a stored variable not written"
  [ "$(cat cycle 2>/dev/null)" = data ] || fail "$program, $route: file held by a reference cycle not written"
  [ "$(cat atexit 2>/dev/null)" = ran ] || fail "$program, $route: atexit handler did not run"
  [ "$(cat thread 2>/dev/null)" = done ] || fail "$program, $route: non-daemon thread was not waited for"
  cd "$work"
  echo "$(basename "$program"), $route: ok"
}

check "$console" close 0
check "$console" exit 0
check "$console" "import sys; sys.exit(4)" 4
check "$plain" close 0
check "$plain" "import sys; sys.exit(4)" 4
