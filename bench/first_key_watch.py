#!/usr/bin/python3
# The first key typed into a program that has just started, watched from the X server: the
# time from the key (sent through XTEST) to the first drawing into the window it went to,
# and the program's resident memory before the key and after it.
#
#   first_key_watch.py WINDOW_NAME IDLE_S COMMAND...
#
# The program starts, its window named WINDOW_NAME is awaited and given the focus, and after
# IDLE_S seconds (start-up over, whatever the program does once it is idle done) the key "x"
# is sent. Prints "<ms from the key to the drawing> <RSS KiB before> <RSS KiB 0.3 s after>",
# or "failed". Needs python3-xlib and DISPLAY.
import os
import select
import signal
import subprocess
import sys
import time

from Xlib import X, XK, display
from Xlib.ext import damage, xtest


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def named(d, window, name):
    try:
        if window.get_wm_name() == name:
            return window
        for child in window.query_tree().children:
            found = named(d, child, name)
            if found:
                return found
    except Exception:
        pass
    return None


def main():
    name, idle = sys.argv[1], float(sys.argv[2])
    command = sys.argv[3:]
    d = display.Display()
    d.damage_query_version()
    d.set_error_handler(lambda *error: None)
    root = d.screen().root
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        window = None
        deadline = time.monotonic() + 20
        while window is None and time.monotonic() < deadline:
            time.sleep(0.05)
            window = named(d, root, name)
        if window is None:
            print("failed")
            return 1
        time.sleep(idle)
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        d.sync()
        time.sleep(0.2)
        watch = window.damage_create(damage.DamageReportNonEmpty)
        d.sync()
        # What was drawn before (a blinking cursor) is acknowledged, so that the next
        # drawing reports again.
        while d.pending_events():
            d.next_event()
        d.damage_subtract(watch)
        d.sync()
        before = rss_kib(child.pid)
        code = d.keysym_to_keycode(XK.string_to_keysym("x"))
        damage_event = d.extension_event.DamageNotify
        start = time.monotonic()
        xtest.fake_input(d, X.KeyPress, code)
        xtest.fake_input(d, X.KeyRelease, code)
        d.sync()
        drawn = None
        while drawn is None and time.monotonic() - start < 5:
            if not d.pending_events():
                select.select([d.fileno()], [], [], 0.01)
            while d.pending_events():
                e = d.next_event()
                if e.type == damage_event and drawn is None:
                    drawn = time.monotonic()
        if drawn is None:
            print("failed")
            return 1
        time.sleep(0.3)
        print(f"{(drawn - start) * 1000:.2f} {before} {rss_kib(child.pid)}")
        return 0
    finally:
        try:
            os.killpg(child.pid, signal.SIGKILL)
        except OSError:
            pass
        child.wait()


if __name__ == "__main__":
    sys.exit(main())
