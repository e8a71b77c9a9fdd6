#!/usr/bin/env bash
# Thousands of random keys and mouse actions in both windows of each program given, with
# the clipboard and the primary selection put in every state among them (nobody owning,
# an owner refusing every request, a picture, an empty text, some text): the program stays
# up, no sanitizer speaks (when it is a sanitizer build), and a line typed at the end is
# the line run. The actions come from a seed, printed, so that a failure can be replayed:
#   with-xvfb.sh bash soak.sh console console-plain   (CORVANE_SOAK_SEED, CORVANE_SOAK_ACTIONS)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_scratch_folder
owners=()
trap 'kill $pid ${owners[*]:-} 2>/dev/null || true; rm -rf "$work"' EXIT
seed=${CORVANE_SOAK_SEED:-$(date +%s)}
actions=${CORVANE_SOAK_ACTIONS:-1500}
RANDOM=$seed
echo "seed $seed, $actions actions a program"
# A sanitizer's report goes to a file (descriptor 2 is the output window's).
export ASAN_OPTIONS="log_path=$work/asan:detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="log_path=$work/ubsan:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

set_state() {  # selection, state
  local selection=$1 x11_name
  x11_name=$([ "$selection" = clipboard ] && echo CLIPBOARD || echo PRIMARY)
  case $2 in
    nobody) /usr/bin/python3 "$here/clipboard_owner.py" clear "$x11_name" >/dev/null ;;
    refusing)
      /usr/bin/python3 "$here/clipboard_owner.py" refuse "$x11_name" >"$work/owner" &
      owners+=($!)
      poll 20 "the refusing owner did not start" grep -q ready "$work/owner"
      ;;
    picture) printf '\x89PNG\r\n\x1a\n' | xclip -i -selection "$selection" -t image/png ;;
    empty) printf '' | xclip -i -selection "$selection" ;;
    text) printf 'a1 (b)\n2' | xclip -i -selection "$selection" ;;
  esac
}
states=(nobody refusing picture empty text)
# Typed characters: no letters that spell a command that ends the program, nothing that
# runs long (no '*': 9**9**9).
chars=(a b c d 0 1 2 3 space plus minus slash parenleft parenright apostrophe period comma underscore)
moves=(Left Right Up Down Home End BackSpace Delete shift+Left shift+Right shift+Home shift+End shift+Up
  shift+Down ctrl+a ctrl+c ctrl+x ctrl+z ctrl+shift+z ctrl+v shift+Insert Escape Page_Up Page_Down
  shift+Page_Up shift+Page_Down ctrl+Home ctrl+End shift+ctrl+End shift+ctrl+Home ctrl+Left ctrl+Right
  ctrl+BackSpace ctrl+Delete Tab)
# Sets picked (not printed: a command substitution's shell draws other random numbers).
pick() {
  local -n list=$1
  picked=${list[RANDOM % ${#list[@]}]}
}

alive() {
  kill -0 "$pid" 2>/dev/null || {
    local status=0
    wait "$pid" || status=$?
    fail "$1: the program ended (status $status) after action $2 (seed $seed): $(cat "$work"/asan* "$work"/ubsan* 2>/dev/null | head -n 20)"
  }
  if compgen -G "$work/asan*" >/dev/null || compgen -G "$work/ubsan*" >/dev/null; then
    fail "$1: a sanitizer spoke after action $2 (seed $seed): $(cat "$work"/asan* "$work"/ubsan* | head -n 30)"
  fi
}

for program in "$@"; do
  name=$(basename "$program")
  start_side_by_side 640 "$program"
  read -r con_w con_h < <(window_size "$con")
  read -r out_w out_h < <(window_size "$out")
  window=$con
  act() {
    r=$((RANDOM % 100))
    if [ "$window" = "$con" ]; then w=$con_w h=$con_h; else w=$out_w h=$out_h; fi
    x=$((RANDOM % (w - 20) + 10)) y=$((RANDOM % (h - 20) + 10))
    if [ $r -lt 35 ]; then
      pick chars
      xdotool key --delay 5 "$picked"
    elif [ $r -lt 70 ]; then
      pick moves
      xdotool key --delay 5 "$picked"
    elif [ $r -lt 73 ]; then
      xdotool key Return
    elif [ $r -lt 80 ]; then
      xdotool mousemove --window "$window" "$x" "$y" click 1
    elif [ $r -lt 83 ]; then
      xdotool mousemove --window "$window" "$x" "$y" click --repeat 2 --delay 40 1
    elif [ $r -lt 87 ]; then
      xdotool mousemove --window "$window" "$x" "$y" mousedown 1 \
        mousemove --window "$window" $((RANDOM % w)) $((RANDOM % (h + 100) - 50)) mouseup 1
    elif [ $r -lt 90 ]; then
      xdotool mousemove --window "$window" "$x" "$y" click 2
    elif [ $r -lt 92 ]; then
      xdotool mousemove --window "$window" "$x" "$y" click $((4 + RANDOM % 2))
    elif [ $r -lt 96 ]; then
      if [ "$window" = "$con" ]; then window=$out; else window=$con; fi
      focus "$window"
    else
      pick states
      set_state "$([ $((RANDOM % 2)) = 0 ] && echo clipboard || echo primary)" "$picked"
    fi
  }
  for i in $(seq 1 "$actions"); do
    # An action fails when its window is gone: the program is looked at then.
    act 2>"$work/action.log" || { alive "$name" "$i"; fail "$name: action $i failed: $(cat "$work/action.log")"; }
    [ $((i % 100)) = 0 ] && alive "$name" "$i"
  done
  alive "$name" "$actions"
  # The input line is intact: what is typed now behind the prompt is what runs.
  focus "$con"
  keys Escape ctrl+End ctrl+a BackSpace
  typed "print(6 + 36)"
  keys Return
  poll 60 "$name: the line typed after the soak did not print 42" \
    bash -c 'source "$1"; got=$(copy_with "$2" ctrl+a ctrl+c); [ "${got##*$'"'"'\n'"'"'}" = 42 ] || { echo "the output ends ${got: -80}"; false; }' _ "$here/lib.sh" "$out"
  got=$(copy_with "$con" ctrl+a ctrl+c)
  [[ "$got" == *$'\n> print(6 + 36)\n> ' ]] || fail "$name: the console view ends $(printf %q "${got: -80}")"
  alive "$name" "the last line"
  echo "$name: ok"
done
echo "soak: ok"
