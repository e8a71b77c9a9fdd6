#!/usr/bin/env bash
# The slowest answer to the accessibility bus while one 140 MB line is printed and shown,
# in both programs, each run a few times (goal: at most 1 s). Needs Xvfb, openbox, xdotool
# and pyatspi, as the real-X tests do; runs the programs of the given build folder.
#
#   bench/a11y_bus.sh [build folder] [runs]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs=${2:-3}
if [ -z "${CORVANE_A11Y_BUS_INNER:-}" ]; then
  export CORVANE_A11Y_BUS_INNER=1
  exec bash "$root/tests/x11/with-xvfb.sh" dbus-run-session -- bash "$0" "$build" "$runs"
fi
here="$root/tests/x11"
source "$here/lib.sh"
source "$here/a11y_lib.sh"
enter_a11y_scratch_folder
start_a11y_bus "$work/a11y-bus.log"
start_openbox "$work/openbox.log"
echo "print('ready')" >start.cvn
printf '%-54s | %16s | %s\n' "figure" "value" "goal"
for program in "$build/console" "$build/console-plain"; do
  name=$(basename "$program")
  worst=0
  for run in $(seq 1 "$runs"); do
    start_windows "$work/$name.log" "$program" start.cvn
    read -r took shown answers < <("$atspi_python" "$root/bench/a11y_bus.py" --pid "$pid" --con "$con")
    echo "   $name run $run: slowest answer $took s of $answers; the line shown after $shown s"
    worst=$(awk -v a="$worst" -v b="$took" 'BEGIN { print (b > a ? b : a) }')
    stop_program
  done
  printf '%-54s | %16s | %s\n' "$name: slowest bus answer, 140 MB line (s)" "$worst" "<= 1 s"
done
