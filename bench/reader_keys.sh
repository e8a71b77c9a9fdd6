#!/usr/bin/env bash
# How soon the screen reader (Orca) answers: its own command (Insert+t, say the time)
# pressed 0.8 s and 1.4 s after Enter of print('x' * 140_000_000), and Enter to the
# read-out of a one-line answer (`version`), in both programs, a few rounds each. Times are
# from the key sent to the utterance in the reader's log. Enter is timed twice: pressed
# right after the line is typed (xdotool types a key every 15 ms, faster than the reader
# works through the events of each typed key, about 20 ms, so Enter waits behind them), and
# pressed once the reader has worked through the typing (a pause of 0.3 s). Needs what
# tests/x11 needs (Xvfb, openbox, xdotool, Orca); run it under `flock /tmp/corvane-orca.lock`.
#
# By default the reader keeps no debug log, whose writing (every event and every question,
# with the names it asks for to print them) slows it by itself; the speech server writes the
# utterances with their times instead. READER_DEBUG_LOG=1 keeps the debug log, as the figures
# before 2027-01-04's second round were taken.
#
#   bench/reader_keys.sh [build folder] [rounds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
rounds=${2:-3}
if [ -z "${CORVANE_READER_KEYS_INNER:-}" ]; then
  export CORVANE_READER_KEYS_INNER=1
  exec bash "$root/tests/x11/with-xvfb.sh" dbus-run-session -- bash "$0" "$build" "$rounds"
fi
here="$root/tests/x11"
source "$here/lib.sh"
source "$here/a11y_lib.sh"
source "$here/orca_lib.sh"
enter_a11y_scratch_folder
[ -n "${READER_DEBUG_LOG:-}" ] || export CORVANE_READER_WITHOUT_DEBUG_LOG=1
start_orca '"doubleClickTimeout": 0.0' >/dev/null

now_ms() { date +%s%3N; }
said_at() {  # mark, pattern: when (ms since the epoch) the first match after the mark was said
  local when
  when=$(tail -n +"$(($1 + 1))" "$log" | grep -E "SPEECH OUTPUT: $2" | head -n 1 | cut -d' ' -f1)
  date -d "$(date +%F) $when" +%s%3N
}
clock="'[0-9]{2}:[0-9]{2}:[0-9]{2}'"
max() { printf '%s\n' "$@" | sort -n | tail -n 1; }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

echo "print('ready')" >start.cvn
printf '%-58s | %22s | %s\n' "figure" "value" "goal"
for program in "$build/console" "$build/console-plain"; do
  name=$(basename "$program")
  during=() enter=() paused=()
  for round in $(seq 1 "$rounds"); do
    m=$(mark)
    start_windows "$work/program.log" "$program" start.cvn
    hear "$m" "'Console text"
    focus "$con"
    # Enter to the read-out of a one-line answer.
    for pause in 0 0 0 0.3 0.3 0.3; do
      typed version
      sleep "$pause"
      m=$(mark)
      sent=$(now_ms)
      key Return
      hear "$m" "'Corvane v1"
      if [ "$pause" = 0 ]; then
        enter+=($(($(said_at "$m" "'Corvane v1") - sent)))
      else
        paused+=($(($(said_at "$m" "'Corvane v1") - sent)))
      fi
    done
    typed "print('x' * 140_000_000)"
    start=$(now_ms)
    key Return
    for at in 800 1400; do
      while [ $(($(now_ms) - start)) -lt $at ]; do sleep 0.01; done
      m=$(mark)
      sent=$(now_ms)
      key Insert+t
      hear "$m" "$clock"
      during+=($(($(said_at "$m" "$clock") - sent)))
    done
    stop_program
  done
  printf '%-58s | %22s | %s\n' "$name: Insert+t during a 140 MB print, worst (ms)" "$(max "${during[@]}")" "<= 100 ms"
  printf '%-58s | %22s | %s\n' "   each (ms)" "${during[*]}" ""
  printf '%-58s | %22s | %s\n' "$name: Enter to the read-out of version, median (ms)" "$(median "${enter[@]}")" "<= 30 ms"
  printf '%-58s | %22s | %s\n' "   each (ms)" "${enter[*]}" ""
  printf '%-58s | %22s | %s\n' "$name: the same, typing worked through, median (ms)" "$(median "${paused[@]}")" "<= 30 ms"
  printf '%-58s | %22s | %s\n' "   each (ms)" "${paused[*]}" ""
done
