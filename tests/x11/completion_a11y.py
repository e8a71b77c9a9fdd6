#!/usr/bin/python3
"""Completion read through the accessibility bus, with real keys: the list of candidates is
an accessible list, its selected entry is said with its place as it moves, a call tip is
said once, and the focus stays in the console view throughout."""


import pyatspi

from atspi_lib import fail, focus, program_on_bus, text_view, type_line, wait_for, window, xdotool

args, app = program_on_bus(with_out=False)
con_window = wait_for("the console window", lambda: window(app, "Corvane Console"))
con_view = wait_for("the console view", lambda: text_view(con_window))


def child_named(obj, name):
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None and child.name == name:
            return child
    return None


bar = wait_for("the status bar inside the console view", lambda: child_named(con_view, "Line output"))
echo = bar.getChildAtIndex(1)  # what is said once


def said():
    return echo.name


def focused_in_console():
    return con_view.getState().contains(pyatspi.STATE_FOCUSED)


type_line(args.con, "import json")
focus(args.con)
xdotool("type", "--delay", "20", "json.du")
xdotool("key", "Tab")
listed = wait_for("the list of candidates", lambda: child_named(con_view, "Completions"))
if listed.getRole() != pyatspi.ROLE_LIST:
    fail("the candidates are shown in a %s" % listed.getRoleName())
wait_for("the list's showing entries", lambda: listed.getState().contains(pyatspi.STATE_SHOWING))
entries = [listed.getChildAtIndex(i).name for i in range(listed.childCount)]
if entries != ["dump", "dumps"]:
    fail("the list holds %r" % entries)
wait_for("the first entry said", lambda: said() == "dump, 1 of 2")
xdotool("key", "Down")
wait_for("the second entry said", lambda: said() == "dumps, 2 of 2")

def selected():
    return [listed.getChildAtIndex(i).name for i in range(listed.childCount)
            if listed.getChildAtIndex(i).getState().contains(pyatspi.STATE_SELECTED)]


wait_for("the second entry selected", lambda: selected() == ["dumps"])
if not focused_in_console():
    fail("the focus left the console view for the list")
xdotool("key", "Return")
wait_for("the list gone", lambda: not listed.getState().contains(pyatspi.STATE_SHOWING))
print("list: ok")

xdotool("type", "--delay", "20", "(")
wait_for("the call tip said", lambda: said().startswith("dumps(obj, *, skipkeys=False"))
tip = wait_for("the call tip", lambda: child_named(con_view, "Call tip"))
wait_for("the call tip showing", lambda: tip.getState().contains(pyatspi.STATE_SHOWING))
if not focused_in_console():
    fail("the focus left the console view for the tip")
xdotool("key", "Escape")
wait_for("the call tip gone", lambda: not tip.getState().contains(pyatspi.STATE_SHOWING))
print("call tip: ok")
