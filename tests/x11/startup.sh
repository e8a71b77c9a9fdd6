#!/usr/bin/env bash
# Start-up without a session bus: the program forks no bus launcher for the display (which
# would leave a bus behind on every start) and leaves the environment of its lines alone.
set -euo pipefail
console=$1
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_scratch_folder

# Buses whose environment names this display: a launcher forked on the way would be one.
buses_of_this_display() {
  local p
  for p in $(pgrep -x dbus-launch; pgrep -x dbus-daemon); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "DISPLAY=$DISPLAY" && echo "$p"
  done
  true
}
[ -z "$(buses_of_this_display)" ] || fail "a bus of this display was running before the start"

mkdir run
cat >start.cvn <<'CVN'
import os
open('env.txt', 'w').write(repr((os.environ.get('DBUS_SESSION_BUS_ADDRESS'), os.environ.get('AT_SPI_BUS_ADDRESS'))))
CVN
env -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS XDG_RUNTIME_DIR="$work/run" \
  "$console" start.cvn >/dev/null 2>"$work/stderr.log" &
pid=$!
wait_window "Corvane Output" "$pid" "$work/stderr.log" >/dev/null
wait_window "Corvane Console" "$pid" "$work/stderr.log" >/dev/null
poll 10 "the start-up script ran" test -s env.txt
sleep 0.5
left=$(buses_of_this_display)
if [ -n "$left" ]; then
  kill $left 2>/dev/null || true
  fail "a bus launcher was forked for the display: $(ps -o args= -p "${left%% *}" 2>/dev/null)"
fi
[ "$(cat env.txt)" = "(None, None)" ] || fail "the lines see a changed environment: $(cat env.txt)"
echo "startup without a session bus: no launcher, environment as given: ok"
