#!/usr/bin/env bash
# What a screen reader user hears of the console window, in both programs, with real keys:
# every history recall, the read-out of a line first after Enter with nothing of the new
# prompt, a long read-out cut at a word, and the status bar command saying the latest
# read-out. Runs inside a session bus of its own:
#   with-xvfb.sh dbus-run-session -- bash reader-speech.sh console console-plain
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
source "$here/a11y_lib.sh"
source "$here/orca_lib.sh"
enter_a11y_scratch_folder
start_orca

# What was said after the mark, without the echo of keys ("return ", "left shift ").
said_since() { heard_since "$1" | grep -v -E "^SPEECH OUTPUT: '[^']* ' \{" || true; }

echo "print('ready')" >start.cvn
for program in "$@"; do
  name=$(basename "$program")
  echo "== $name"
  m=$(mark)
  start_windows "$work/program.log" "$program" start.cvn
  hear "$m" "'Console text"
  focus "$con"

  # After Enter the read-out comes first, and neither the line break nor the prompt is
  # said on its own.
  # Typed, and heard to its last key, so that only what Enter brings comes after the mark.
  m=$(mark)
  typed "print('one')"
  hear "$m" "'right paren '"
  sleep 0.5
  m=$(mark)
  key Return
  hear "$m" "'one\.?'"
  first=$(said_since "$m" | head -n 1)
  [[ "$first" == "SPEECH OUTPUT: 'one"* ]] || fail "$name: after Enter the first said was $first, not the read-out; all: $(said_since "$m" | head -n 5)"
  never_heard "$m" "'(> | )'"
  typed "print('two')"
  key Return
  hear "$m" "'two\.?'"
  echo "read-out first: ok"

  # Every recall is heard, entries of the same length too, and the newest again at its end.
  for step in "Up two" "Up one" "Up one" "Down two" "Down two"; do
    m=$(mark)
    key "${step% *}"
    hear "$m" "'> print\('${step#* }'\)'"
  done
  key ctrl+a BackSpace
  echo "history recall: ok"

  # Flat review (the keypad's 8: the current line) reads the console view's text.
  m=$(mark)
  typed "abc"
  hear "$m" "'c '"
  m=$(mark)
  key KP_Up
  hear "$m" "'> abc"
  never_heard "$m" "'Console Line output"
  key Escape ctrl+a BackSpace
  echo "flat review: ok"

  # A read-out longer than a line is read cuts at a word, and says that more follows.
  m=$(mark)
  typed help
  key Return
  hear "$m" "'Commands: .*, more follows"
  cut=$(heard_since "$m" | grep -o "'Commands: .*, more follows" | head -n 1)
  cut=${cut#\'}
  cut=${cut%, more follows}
  last_word=${cut##* }
  help_line=$(copy_with "$out" ctrl+a ctrl+c | grep '^Commands: ')
  focus "$con"
  [[ "$help_line" == "$cut"[,\ ]* ]] || fail "$name: the read-out $(printf %q "$cut") does not end at a word of $(printf %q "${help_line:0:200}")"
  [ -n "$last_word" ] || fail "$name: nothing before 'more follows'"
  echo "long read-out cut at a word: ok"

  # The status bar command says the latest read-out, also after a recall.
  typed version
  key Return
  key Up
  m=$(mark)
  key Insert+KP_Enter
  hear "$m" "'Corvane v1\.0\.0"
  echo "status bar: ok"

  # The output view: Shift with a moving key selects and is heard so; after Ctrl+A a plain
  # move ends the selection and reads at the new place.
  key ctrl+a BackSpace
  typed "print('first row'); print('second row')"
  m=$(mark)
  key Return
  hear "$m" "'first row"
  m=$(mark)
  focus "$out"
  hear "$m" "'Output read only text"
  ctrl_key End
  m=$(mark)
  key shift+Up
  hear "$m" "'second row"
  hear "$m" "'selected'"
  m=$(mark)
  ctrl_key a
  hear "$m" "'.*selected"
  for step in "Up first row" "Down second row" "Up first row"; do
    m=$(mark)
    key "${step%% *}"
    hear "$m" "'${step#* }"
  done
  m=$(mark)
  ctrl_key a
  hear "$m" "'.*selected"
  m=$(mark)
  ctrl_key Home
  hear "$m" "'ready"
  echo "output view selection: ok"
  stop_program
done
echo "reader speech: ok"
