#!/usr/bin/python3
"""Sends a window what a window manager would, and waits for its answer.

  wm_message.py ping WINDOW SECONDS   sends _NET_WM_PING; prints the milliseconds until the
                                      answer came, or exits 1 when none came in time
  wm_message.py close WINDOW          sends WM_DELETE_WINDOW, as a close button does
"""
import sys
import time

from Xlib import X, display, protocol


def client_message(d, window, values):
    event = protocol.event.ClientMessage(
        window=window, client_type=d.intern_atom("WM_PROTOCOLS"), data=(32, values + [0] * (5 - len(values))))
    window.send_event(event, event_mask=X.NoEventMask)
    d.flush()


def main():
    what, window_id = sys.argv[1], int(sys.argv[2], 0)
    d = display.Display()
    window = d.create_resource_object("window", window_id)
    if what == "close":
        client_message(d, window, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime])
        return 0
    limit = float(sys.argv[3])
    root = d.screen().root
    root.change_attributes(event_mask=X.StructureNotifyMask)
    d.sync()
    ping = d.intern_atom("_NET_WM_PING")
    stamp = int(time.monotonic() * 1000) & 0xFFFFFFF
    start = time.monotonic()
    client_message(d, window, [ping, stamp, window_id])
    while time.monotonic() - start < limit:
        while d.pending_events():
            e = d.next_event()
            if e.type == X.ClientMessage and e.data[1][0] == ping and e.data[1][1] == stamp:
                print(round((time.monotonic() - start) * 1000))
                return 0
        time.sleep(0.005)
    return 1


sys.exit(main())
