# Helpers for the real-X tests that read the programs through the accessibility bus. They
# run inside a session bus of their own (dbus-run-session) and start its accessibility bus
# here; the programs are told to join it whether or not a screen reader asked.

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Debian's interpreter, with pyatspi, whatever else is first on PATH.
atspi_python=/usr/bin/python3

# Starts the accessibility bus (its launcher, which the session bus knows as org.a11y.Bus)
# and waits until it gives its address. Sets a11y_bus to the launcher's pid.
start_a11y_bus() {
  local log=$1
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "no session bus: run this under dbus-run-session"
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>"$log" &
  a11y_bus=$!
  for _ in $(seq 1 300); do
    if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null |
      grep -q 'unix:'; then
      return 0
    fi
    kill -0 "$a11y_bus" 2>/dev/null || fail "the accessibility bus ended: $(tail -n 5 "$log")"
    sleep 0.1
  done
  fail "the accessibility bus gave no address in 30 s"
}

# Waits up to 10 s until the process (if any) has ended.
wait_gone() {
  [ -n "$1" ] || return 0
  for _ in $(seq 1 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
}

# The scratch folder of lib.sh, whose exit handler also stops the accessibility bus and the
# screen reader ($orca) when they were started.
enter_a11y_scratch_folder() {
  enter_scratch_folder
  a11y_bus="" orca=""
  # The screen reader refuses to start while another of the same user still runs: the next
  # test starts only once this one's is gone.
  trap 'kill $pid $wm $orca $a11y_bus 2>/dev/null || true; wait_gone "$orca"; rm -rf "$work"' EXIT
}

# Ends the program started by start_windows and waits until it is gone.
stop_program() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}
