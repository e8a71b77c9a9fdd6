# Helpers for the real-X tests that listen to the screen reader (Orca). It runs with a speech
# server that says nothing (tests/x11/orca/quietspeech.py) and writes every utterance to its
# debug log as "HH:MM:SS.micro - SPEECH OUTPUT: '...'", which the checks read. Needs lib.sh
# and a11y_lib.sh, the scratch folder ($work) and a session bus.

# Starts the accessibility bus, openbox and the screen reader with a fresh home folder, where
# it keeps its settings and caches, and waits until it says it is on. Sets log and orca. Its
# general settings (tests/x11/orca/user-settings.conf) may be changed with JSON members,
# given as the argument: start_orca '"doubleClickTimeout": 0.0'. With
# CORVANE_READER_WITHOUT_DEBUG_LOG set, the reader keeps no debug log (its writing slows it)
# and $log holds the utterances alone, in the same form.
start_orca() {
  local changes=${1:-}
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
  export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run" LANG=C.UTF-8 LANGUAGE=
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  start_a11y_bus "$work/a11y-bus.log"
  start_openbox "$work/openbox.log"
  log="$work/orca.log"
  local debug_log=$log
  if [ -n "${CORVANE_READER_WITHOUT_DEBUG_LOG:-}" ]; then
    # Only the utterances, written by the speech server; the reader's own log stays off.
    log="$work/speech.log"
    : >"$log"
    export CORVANE_SPEECH_LOG="$log"
  fi
  mkdir -p "$work/orca-prefs"
  sed "s/\"general\": {/&${changes:+$changes,}/" "$here/orca/user-settings.conf" >"$work/orca-prefs/user-settings.conf"
  PYTHONPATH="$here/orca" "$atspi_python" /usr/bin/orca --user-prefs "$work/orca-prefs" --debug-file "$debug_log" \
    >"$work/orca.out" 2>&1 &
  orca=$!
  hear 0 "'Screen reader on"
}

# The number of lines in the log so far: what is heard after an action is looked for below it.
mark() { if [ -f "$log" ]; then wc -l <"$log"; else echo 0; fi; }
# Utterances heard since the mark, one a line.
heard_since() { tail -n +"$(($1 + 1))" "$log" 2>/dev/null | grep -o "SPEECH OUTPUT: .*" || true; }
# Waits until an utterance after the mark matches the extended pattern, which is matched
# against what follows "SPEECH OUTPUT: ".
hear() {
  local from=$1 pattern=$2
  for _ in $(seq 1 600); do
    heard_since "$from" | grep -q -E "^SPEECH OUTPUT: $pattern" && return 0
    kill -0 "$orca" 2>/dev/null || fail "the screen reader ended: $(tail -n 5 "$work/orca.out")"
    [ -z "${pid:-}" ] || kill -0 "$pid" 2>/dev/null || fail "the program ended: $(tail -n 5 "$work/program.log")"
    sleep 0.1
  done
  fail "not heard within 60 s: $pattern; heard instead:
$(heard_since "$from" | cut -c1-160 | tail -n 12)"
}
# Fails when an utterance after the mark matches the pattern.
never_heard() {
  local from=$1 pattern=$2
  if heard_since "$from" | grep -E "^SPEECH OUTPUT: $pattern"; then fail "heard what should not be: $pattern"; fi
}
key() { xdotool key "$@"; }
# Ctrl with a key, let go of in the order a hand lets go: the key first, then Ctrl (xdotool's
# own "ctrl+Home" lets go of Ctrl first, and the reader then takes it for a plain Home).
ctrl_key() { xdotool keydown ctrl key "$1" keyup ctrl; }
