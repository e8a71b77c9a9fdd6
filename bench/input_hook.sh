#!/usr/bin/env bash
# Idle CPU with a Tk window open, while the input hook runs between lines and while a line
# waits in input() (goal: at most 1 % of a core), beside python3's prompt holding the same window, and beside the console
# idle without one. Needs Xvfb and openbox, as the real-X tests do.
#
#   bench/input_hook.sh [build folder] [seconds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
seconds=${2:-10}
if [ -z "${CORVANE_INPUT_HOOK_INNER:-}" ]; then
  export CORVANE_INPUT_HOOK_INNER=1
  exec bash "$root/tests/x11/with-xvfb.sh" bash "$0" "$build" "$seconds"
fi
source "$root/tests/x11/lib.sh"
enter_scratch_folder
start_openbox "$work/openbox.log"

# CPU time of a process and its threads over the period, in % of one core.
cpu_percent() {
  local p=$1 before after ticks
  ticks=$(getconf CLK_TCK)
  before=$(awk '{print $14 + $15}' "/proc/$p/stat")
  sleep "$seconds"
  after=$(awk '{print $14 + $15}' "/proc/$p/stat")
  awk -v a="$before" -v b="$after" -v t="$ticks" -v s="$seconds" 'BEGIN { printf "%.2f %%", 100 * (b - a) / t / s }'
}

printf '%-54s | %16s | %16s | %s\n' figure value baseline goal
echo "import tkinter; r = tkinter.Tk(); r.title('hook-bench'); l = tkinter.Label(r, text='idle'); l.pack()" >tk.cvn
echo "x = 1" >plain.cvn
for program in "$build/console" "$build/console-plain"; do
  name=$(basename "$program")
  start_windows "$work/$name.log" "$program" plain.cvn
  sleep 2
  without=$(cpu_percent "$pid")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  start_windows "$work/$name.log" "$program" tk.cvn
  wait_window hook-bench "$pid" "$work/$name.log" >/dev/null
  sleep 2
  with=$(cpu_percent "$pid")
  # The same window while a line waits in input() for its reply (the hook runs then too).
  xdotool windowfocus --sync "$con"
  xdotool type --delay 10 "a = input('wait? ')"
  xdotool key Return
  sleep 2
  waiting=$(cpu_percent "$pid")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  pid=""
  printf '%-54s | %16s | %16s | %s\n' "$name idle with a Tk window (CPU of a core)" "$with" "$without" "<= 1 % (baseline: no Tk)"
  printf '%-54s | %16s | %16s | %s\n' "$name in input() with a Tk window" "$waiting" "$with" "<= 1 % (baseline: between lines)"
done

# python3's prompt with the same window, on a terminal whose input stays open.
mkfifo feed
sleep 1000 >feed &
holder=$!
script -qfc "python3 -i -c \"import tkinter; r = tkinter.Tk(); r.title('hook-bench'); l = tkinter.Label(r, text='idle'); l.pack()\"" /dev/null <feed >/dev/null 2>&1 &
wait_window hook-bench >/dev/null
py=$(pgrep -n -f "python3 -i -c import tkinter")
sleep 2
printf '%-54s | %16s | %16s | %s\n' "python3's prompt idle with a Tk window" "$(cpu_percent "$py")" "-" "baseline"
kill "$py" "$holder" 2>/dev/null || true
