#!/usr/bin/env bash
# Pasting when the clipboard or the primary selection brings no text: nobody owns it, its
# owner refuses every request (its list of targets too), offers only a picture, or offers
# an empty text. The paste keys and the middle button in both windows leave the program
# running and the input line as it was typed, in each program given.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_scratch_folder
owners=()
trap 'kill $pid ${owners[*]:-} 2>/dev/null || true; rm -rf "$work"' EXIT

# Puts the selection (clipboard or primary) in the state named.
set_state() {  # selection, state
  local selection=$1 state=$2 x11_name
  x11_name=$([ "$selection" = clipboard ] && echo CLIPBOARD || echo PRIMARY)
  case $state in
    nobody) /usr/bin/python3 "$here/clipboard_owner.py" clear "$x11_name" >/dev/null ;;
    refusing)
      /usr/bin/python3 "$here/clipboard_owner.py" refuse "$x11_name" >"$work/owner-$selection" &
      owners+=($!)
      poll 20 "the refusing owner of $selection did not start" grep -q ready "$work/owner-$selection"
      ;;
    picture) printf '\x89PNG\r\n\x1a\n' | xclip -i -selection "$selection" -t image/png ;;
    empty) printf '' | xclip -i -selection "$selection" ;;
  esac
}

alive() {
  kill -0 "$pid" 2>/dev/null && return 0
  local status=0
  wait "$pid" || status=$?
  fail "$1: the program ended (status $status): $(tail -n 3 "$work/stderr.log")"
}

console_text() {
  copy_with "$con" ctrl+a ctrl+c
  keys ctrl+End
}

for program in "$@"; do
  start_side_by_side 640 "$program"
  name=$(basename "$program")
  for state in nobody refusing picture empty; do
    what="$name, $state"
    set_state clipboard "$state"
    set_state primary "$state"
    focus "$con"
    typed ab
    keys ctrl+v shift+Insert
    xdotool mousemove --window "$con" 60 40 click 2
    # The output window takes no paste, and none of these upsets it.
    focus "$out"
    keys ctrl+v shift+Insert
    xdotool mousemove --window "$out" 60 40 click 2
    # With all selected (which sets the primary selection: the middle button came first), a
    # paste of nothing leaves the text as it is.
    focus "$con"
    typed c
    keys ctrl+a ctrl+v shift+Insert ctrl+End
    typed d
    focus "$out"
    keys ctrl+a ctrl+v shift+Insert
    alive "$what"
    got=$(console_text)
    alive "$what"
    [ "$got" = "> abcd" ] || fail "$what: the console view holds $(printf %q "$got"), not '> abcd'"
    keys ctrl+a BackSpace
  done
  # A paste that brings text still goes in behind the prompt, and runs.
  printf %s 'print(6 * 7)' | xclip -i -selection clipboard
  focus "$con"
  keys shift+Insert Return
  got=$(copy_with "$out" ctrl+a ctrl+c)
  [ "$got" = 42 ] || fail "$name: the pasted line printed $(printf %q "$got")"
done
echo "paste: ok"
