#!/usr/bin/python3
# One start of a program, watched from the X server: the time from its start to the last
# drawing into its windows before they settle, and the memory of its processes then.
#
#   startup_watch.py WINDOWS COMMAND...
#
# Every window made after the start is watched with the DAMAGE extension, which reports
# each drawing into it; the program counts as painted once WINDOWS of them have been drawn
# into and nothing has been drawn for a while. Prints "<ms to the last drawing> <RSS KiB of
# the program and its children>", or "failed" when that does not happen within 20 s.
# Needs python3-xlib and DISPLAY; a cursor that blinks is taken for settled between blinks.
import os
import select
import signal
import subprocess
import sys
import time

from Xlib import X, display
from Xlib.ext import damage

QUIET_S = 0.25
LIMIT_S = 20.0


def rss_kib(pid):
    # The program and every process below it (xterm's python3).
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                text = f.read()
        except OSError:
            continue
        parent = int(text[text.rfind(")") + 2:].split()[1])
        children.setdefault(parent, []).append(int(entry))
    total, pending = 0, [pid]
    while pending:
        p = pending.pop()
        pending.extend(children.get(p, []))
        try:
            with open(f"/proc/{p}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def main():
    windows_wanted = int(sys.argv[1])
    command = sys.argv[2:]
    d = display.Display()
    if not d.has_extension("DAMAGE"):
        print("failed: no DAMAGE extension")
        return 1
    d.damage_query_version()
    # A window gone, or one that takes no drawing (input only), refuses to be watched.
    d.set_error_handler(lambda *error: None)
    root = d.screen().root
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    d.sync()
    drawn = set()
    watched = set()
    last = None
    start = time.monotonic()
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True)
    damage_event = d.extension_event.DamageNotify
    try:
        while True:
            now = time.monotonic()
            if now - start > LIMIT_S:
                print("failed")
                return 1
            if last is not None and len(drawn) >= windows_wanted and now - last >= QUIET_S:
                print(f"{(last - start) * 1000:.2f} {rss_kib(child.pid)}")
                return 0
            if not d.pending_events():
                select.select([d.fileno()], [], [], 0.02)
            while d.pending_events():
                e = d.next_event()
                stamp = time.monotonic()
                if e.type == X.CreateNotify and e.window.id not in watched:
                    watched.add(e.window.id)
                    try:
                        e.window.damage_create(damage.DamageReportNonEmpty)
                    except Exception:
                        pass
                elif e.type == damage_event:
                    drawn.add(e.drawable.id)
                    last = stamp
                    # Acknowledged, so that the next drawing reports again.
                    d.damage_subtract(e.damage)
    finally:
        try:
            os.killpg(child.pid, signal.SIGKILL)
        except OSError:
            pass
        child.wait()


if __name__ == "__main__":
    sys.exit(main())
