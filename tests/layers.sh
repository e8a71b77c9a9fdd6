#!/usr/bin/env bash
# The folders are layers: builds/ -> app/ -> ui/ -> core/, includes running one way only.
# core/ includes nothing of app/, ui/ or builds/ and no Qt Widgets or Qt GUI header; ui/
# includes nothing of app/ or builds/. The binaries named after the source folder (the
# interpreter's tests) must not load Qt Widgets or Qt GUI at all.
set -uo pipefail
src="$1"
shift
status=0

# Prints the #include lines of the files in folder $1 that match the pattern $2.
offending() {
  grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($2)" "$src/$1"/*.h "$src/$1"/*.cpp 2>/dev/null
}

qt_gui='Qt(Gui|Widgets)/|Q(Application|GuiApplication|Widget|Color|Font|Palette|Painter|Pixmap|Image|Icon|KeyEvent|MouseEvent|WheelEvent|TextDocument|TextCursor|TextLayout|TextBlock|PlainTextEdit|Frame|Window|Screen|Clipboard|Accessible[A-Za-z]*|AbstractScrollArea|ScrollBar|VBoxLayout|Menu|Style[A-Za-z]*|InputMethodEvent|KeySequence|FontDatabase|FontMetrics|ImageReader)[>"]'
if out=$(offending core 'app/|ui/|builds/'); then echo "core/ includes an upper layer:"; echo "$out"; status=1; fi
if out=$(offending core "$qt_gui"); then echo "core/ includes a widget or GUI header:"; echo "$out"; status=1; fi
if out=$(offending ui 'app/|builds/'); then echo "ui/ includes an upper layer:"; echo "$out"; status=1; fi

for binary in "$@"; do
  if libs=$(ldd "$binary" | grep -E 'libQt6(Gui|Widgets)'); then
    echo "$(basename "$binary") loads a GUI library:"; echo "$libs"; status=1
  fi
done
[ "$status" = 0 ] && echo "layers: includes run one way; the interpreter's tests load no GUI library"
exit "$status"
