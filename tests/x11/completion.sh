#!/usr/bin/env bash
# Tab completion under a real keyboard, in both programs: a stored name, an attribute, a
# module, a command word and a path; the list driven by Down and Enter and closed by
# Escape; a line of tabs typed as tabs; Tab typed while a line runs does its work when the
# line has ended. What the lines printed is read back from the output window.
set -euo pipefail
console=$1
plain=${2:-}
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_scratch_folder
printf 'version\n' >tourfile.cvn

output_text() {
  copy_with "$out" ctrl+a ctrl+c
  focus "$con"
}

for program in "$console" $plain; do
  start_side_by_side 640 "$program"
  name=$(basename "$program")
  # A stored name.
  typed "counter_of_things = 41"
  keys Return
  typed "counter_o"
  keys Tab
  typed "+1"
  keys Return
  # An attribute: the list opens with the common prefix in the input; Down and Enter take
  # the second entry, and Enter runs nothing then.
  typed "import json"
  keys Return
  typed "json.dum"
  keys Tab Down Return
  typed "([1])"
  keys Return
  # A module, and a submodule that is not imported yet.
  typed "import xml.etree.ElementT"
  keys Tab
  typed " as et"
  keys Return
  typed "et.__name__"
  keys Return
  # A command word.
  typed "vers"
  keys Tab Return
  # A path inside a string.
  typed "open('tourf"
  keys Tab
  typed "').read().strip()"
  keys Return
  # Escape closes the list and leaves the input as it was.
  typed "note_"
  keys Tab Escape
  typed "load"
  keys Return
  # Nothing to complete: Tab types its tab, as before.
  keys Tab Tab
  typed "7"
  keys Return
  # Tab while a line runs: held, and completing once the line has ended.
  typed "import time; time.sleep(1.5)"
  keys Return
  typed "counter_o"
  keys Tab
  typed "+2"
  keys Return
  # Every line has ended once this one has made its file (a copy with Ctrl+C while a line
  # runs would interrupt it).
  typed "open('done-1', 'w').close()"
  keys Return
  poll 30 "$name: the lines ended" test -e done-1
  expected=$'42\n[1]\nxml.etree.ElementTree\nCorvane v1.0.0\nversion\nNo notes saved.\n7\n43'
  got=$(output_text)
  [ "$got" = "$expected" ] || fail "$name: the output window holds $(printf %q "$got")"
  # A path after run (console only).
  if [ "$program" = "$console" ]; then
    typed "run tourf"
    keys Tab Return
    typed "open('done-2', 'w').close()"
    keys Return
    poll 30 "$name: the run ended" test -e done-2
    got=$(output_text)
    [ "$got" = "$expected"$'\nCorvane v1.0.0' ] || fail "$name: after run, the output window holds $(printf %q "$got")"
  fi
  rm -f done-1 done-2
  kill -0 "$pid" || fail "$name died"
  echo "$name: completion ok"
done
echo "completion: ok"
