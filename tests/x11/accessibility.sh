#!/usr/bin/env bash
# Both programs on the accessibility bus, read as a screen reader's client library reads
# them (tests/x11/accessibility.py), with real keys and clicks. Runs inside a session bus of
# its own: with-xvfb.sh dbus-run-session -- bash accessibility.sh console console-plain.
set -euo pipefail
console=$1
plain=$2
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
source "$here/a11y_lib.sh"
enter_a11y_scratch_folder
start_a11y_bus "$work/a11y-bus.log"
start_openbox "$work/openbox.log"

echo "for i in range(40): print('line %d' % i)" >start.cvn
for program in "$console" "$plain"; do
  name=$(basename "$program")
  echo "== $name"
  start_windows "$work/$name.log" "$program" start.cvn
  flags=()
  [ "$program" = "$plain" ] && flags=(--plain)
  "$atspi_python" "$here/accessibility.py" --pid "$pid" --out "$out" --con "$con" "${flags[@]}" ||
    fail "$name: $(tail -n 5 "$work/$name.log")"
  kill -0 "$pid" 2>/dev/null || fail "$name ended: $(tail -n 5 "$work/$name.log")"
  stop_program
done
echo "accessibility: ok"
