#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server, started here and stopped after.
# The server picks a free display number itself and reports it, so servers started side by
# side (tests running in parallel, several checkouts) never take the same one.
set -euo pipefail
numfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$numfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null || true; rm -f "$numfile"' EXIT
for _ in $(seq 1 100); do
  [ -s "$numfile" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
n=$(tr -dc '0-9' <"$numfile")
[ -n "$n" ] || { echo "Xvfb did not start" >&2; exit 1; }
display=":$n"
DISPLAY="$display" xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not answer on $display" >&2; exit 1; }
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
DISPLAY="$display" "$@"
