"""Helpers for the checks that read a running program through the accessibility bus, as a
screen reader's client library does: finding its objects, waiting for a condition with a
deadline, recording events, and real keys through xdotool."""

import argparse
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def pump():
    """Hands the events that arrived to the listeners."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(what, condition, seconds=30):
    """Returns the first true value of condition(), asked again and again until the deadline.
    An object that goes away while the program changes counts as not yet."""
    deadline = time.monotonic() + seconds
    last_error = None
    while True:
        pump()
        try:
            value = condition()
            if value:
                return value
        except Exception as error:  # noqa: BLE001 - any failure of the bus means "not yet"
            last_error = error
        if time.monotonic() > deadline:
            fail("%s: not within %d s%s" % (what, seconds, " (%s)" % last_error if last_error else ""))
        time.sleep(0.05)


def role(obj):
    return obj.getRole()


def states(obj):
    return obj.getState()


def descendants(obj):
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find_app(pid):
    """The application object of the program with this process id."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def program_on_bus(with_out=True, with_plain=False):
    """The arguments every check takes (the program's process id, the X ids of its windows)
    and the program's application object, once it is on the bus."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    if with_out:
        parser.add_argument("--out", required=True, help="X id of the output window")
    parser.add_argument("--con", required=True, help="X id of the console window")
    if with_plain:
        parser.add_argument("--plain", action="store_true", help="the program is console-plain")
    args = parser.parse_args()
    return args, wait_for("the program on the accessibility bus", lambda: find_app(args.pid))


def window(app, title):
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child is not None and child.name == title:
            return child
    return None


def text_view(win):
    """The first text object in the window (the view it holds)."""
    for obj in descendants(win):
        if role(obj) == pyatspi.ROLE_TEXT:
            return obj
    return None


def nearest_frame(obj):
    """The closest ancestor that presents itself as a frame, the role screen readers take
    for a window."""
    obj = obj.parent
    while obj is not None and role(obj) != pyatspi.ROLE_APPLICATION:
        if role(obj) == pyatspi.ROLE_FRAME:
            return obj
        obj = obj.parent
    return None


def whole_text(obj):
    text = obj.queryText()
    return text.getText(0, text.characterCount)


class Events:
    """Records the events of the given kinds, from any object of the program."""

    def __init__(self, *kinds):
        self.seen = []
        self.kinds = kinds
        for kind in kinds:
            pyatspi.Registry.registerEventListener(self._record, kind)

    def _record(self, event):
        try:
            source_path = event.source.path
        except Exception:  # noqa: BLE001 - a source gone already
            source_path = None
        self.seen.append((event.type, source_path, event.detail1, event.detail2, event.any_data))

    def take(self):
        pump()
        out, self.seen = self.seen, []
        return out

    def close(self):
        for kind in self.kinds:
            pyatspi.Registry.deregisterEventListener(self._record, kind)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def focus(window_id):
    xdotool("windowfocus", "--sync", window_id)


def type_line(window_id, line):
    focus(window_id)
    xdotool("type", "--delay", "20", line)
    xdotool("key", "Return")
