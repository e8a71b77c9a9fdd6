#!/usr/bin/python3
"""Puts a selection (CLIPBOARD or PRIMARY) in a state that no ordinary program leaves.

  clipboard_owner.py clear SELECTION    nobody owns the selection afterwards
  clipboard_owner.py refuse SELECTION   owns it until killed and refuses every request,
                                        even the one for its list of targets

Prints "ready" once the state holds, so that a test can wait for it.
"""
import sys

from Xlib import X, display
from Xlib.protocol import request
from Xlib.protocol import event as xevent


def main():
    what, name = sys.argv[1], sys.argv[2]
    d = display.Display()
    selection = d.intern_atom(name)
    if what == "clear":
        request.SetSelectionOwner(display=d.display, window=X.NONE, selection=selection, time=X.CurrentTime)
        d.sync()
        print("ready", flush=True)
        return 0
    window = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    window.set_selection_owner(selection, X.CurrentTime)
    d.sync()
    if d.get_selection_owner(selection) != window:
        print("could not own the selection", file=sys.stderr)
        return 1
    print("ready", flush=True)
    while True:
        e = d.next_event()
        if e.type == X.SelectionRequest:
            # A refusal is a notify with no property.
            reply = xevent.SelectionNotify(time=e.time, requestor=e.requestor, selection=e.selection,
                                           target=e.target, property=X.NONE)
            e.requestor.send_event(reply)
            d.flush()
        elif e.type == X.SelectionClear:
            return 0


if __name__ == "__main__":
    sys.exit(main())
