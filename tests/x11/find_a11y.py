#!/usr/bin/python3
"""What a screen reader hears of the find bar, read on the accessibility bus: its field is
known as "Find", each match found is read out with its row and the count, and, as the
reading position moves to the match, which entered line printed that row."""


import pyatspi

from atspi_lib import (Events, descendants, fail, focus, program_on_bus, role, type_line, wait_for, window,
                       xdotool)

args, app = program_on_bus()
out_window = wait_for("the output window", lambda: window(app, "Corvane Output"))

type_line(args.con, "print('the first row')")
type_line(args.con, "print('a second row')")
events = Events("object:state-changed:showing")
focus(args.con)
xdotool("key", "ctrl+f")
field = wait_for("a field named Find in the output window",
                 lambda: next((o for o in descendants(out_window) if o.name == "Find"
                               and role(o) in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)), None))


def heard(*expected):
    def said():
        if not any(e[0] == "object:state-changed:showing" and e[2] == 1 for e in events.seen):
            return False
        names = {o.name for o in descendants(out_window) if role(o) == pyatspi.ROLE_NOTIFICATION}
        return all(name in names for name in expected)
    wait_for("%r read out" % (expected,), said)
    events.take()


events.take()
xdotool("type", "--delay", "30", "row")
heard("a second row, 1 of 2")
xdotool("key", "Return")
heard("the first row, 2 of 2", "printed by: print('the first row')")
xdotool("key", "Escape")
print("heard: ok")
