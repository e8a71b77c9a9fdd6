#!/usr/bin/env bash
# Completion as a screen reader's client library sees it, in both programs: the list is an
# accessible list whose selected entry is said as it moves ("dumps, 2 of 2"), a call tip is
# said once, and the focus stays in the console view (tests/x11/completion_a11y.py). Runs
# inside a session bus of its own: with-xvfb.sh dbus-run-session -- bash completion-a11y.sh ...
set -euo pipefail
console=$1
plain=$2
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
source "$here/a11y_lib.sh"
enter_a11y_scratch_folder
start_a11y_bus "$work/a11y-bus.log"
for program in "$console" "$plain"; do
  name=$(basename "$program")
  start_side_by_side 640 "$program"
  "$atspi_python" "$here/completion_a11y.py" --pid "$pid" --con "$con" ||
    fail "$name: $(tail -n 5 "$work/stderr.log")"
  kill -0 "$pid" 2>/dev/null || fail "$name ended: $(tail -n 5 "$work/stderr.log")"
  echo "$name: completion on the accessibility bus ok"
done
echo "completion accessibility: ok"
