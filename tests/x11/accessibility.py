#!/usr/bin/python3
"""One program, already showing its windows, read through the accessibility bus as a screen
reader's client library reads it, with real keys and clicks: the views' names, the window
a screen reader takes for each view, attribute runs, the output view's reading position,
the announcement of a typed line's output, `undo` (console-plain) and one huge print, with
event listeners registered throughout."""

import os

import pyatspi

from atspi_lib import (Events, fail, find_app, focus, nearest_frame, program_on_bus, states, text_view,
                       type_line, wait_for, whole_text, window, xdotool)

args, app = program_on_bus(with_plain=True)
out_window = wait_for("the output window", lambda: window(app, "Corvane Output"))
con_window = wait_for("the console window", lambda: window(app, "Corvane Console"))
out_view = wait_for("the output view", lambda: text_view(out_window))
con_view = wait_for("the console view", lambda: text_view(con_window))
# The start-up script's forty lines.
wait_for("the start-up output", lambda: "line 39\n" in whole_text(out_view))
events = Events("object:text-changed", "object:text-caret-moved")


def alive(what):
    try:
        os.kill(args.pid, 0)
    except OSError:
        fail("the program ended " + what)
    if find_app(args.pid) is None:
        fail("the program left the accessibility bus " + what)


def lines_of(view):
    text = whole_text(view)
    starts = [0] + [i + 1 for i, c in enumerate(text) if c == "\n"]
    return text, starts


# ---- names ------------------------------------------------------------------------------
for view, name in ((out_view, "Output"), (con_view, "Console")):
    if view.name != name:
        fail("a view is named %r, not %r" % (view.name, name))
    if len(view.description) < 20:
        fail("the %s view's description says too little: %r" % (name, view.description))
print("names: ok")

# ---- the window a screen reader takes for each view ----------------------------------
for window_id, view, title, other in ((args.con, con_view, "Corvane Console", out_view),
                                      (args.out, out_view, "Corvane Output", con_view)):
    focus(window_id)

    def frame_active(view=view, title=title):
        frame = nearest_frame(view)
        return frame is not None and frame.name == title and states(frame).contains(pyatspi.STATE_ACTIVE)

    wait_for("the nearest frame of the view in %s, active" % title, frame_active)
    other_frame = nearest_frame(other)
    if other_frame is None or states(other_frame).contains(pyatspi.STATE_ACTIVE):
        fail("with %s focused, the other view's frame is %s" % (title, other_frame))
print("frames: ok")

# ---- attribute runs hold their offset ---------------------------------------------------
text, starts = lines_of(out_view)
line20 = starts[text.count("\n", 0, text.index("line 20\n"))]
for offset in (line20 + 3, line20 + len("line 20") - 1):
    _attrs, start, end = out_view.queryText().getAttributeRun(offset, False)
    if not start <= offset < end:
        fail("the attribute run at %d is %d..%d" % (offset, start, end))
print("attribute runs: ok")

# ---- the reading position -----------------------------------------------------------------
out_text = out_view.queryText()
focus(args.out)
xdotool("key", "ctrl+End")
wait_for("Ctrl+End at the end", lambda: out_text.caretOffset == out_text.characterCount)
events.take()
xdotool("key", "ctrl+Home")
wait_for("Ctrl+Home at the start", lambda: out_text.caretOffset == 0)
text, starts = lines_of(out_view)
for step in range(1, 4):
    xdotool("key", "Down")
    wait_for("Down onto line %d" % step, lambda: out_text.caretOffset == starts[step])
    line, start, _end = out_text.getTextAtOffset(out_text.caretOffset, pyatspi.TEXT_BOUNDARY_LINE_START)
    if start != starts[step] or line != text[starts[step]:starts[step + 1]]:
        fail("at the reading position a reader finds %r at %d" % (line, start))


def caret_moves():
    return [e for e in events.seen if e[0] == "object:text-caret-moved" and e[1] == out_view.path]


wait_for("a caret move told for each key", lambda: [e[2] for e in caret_moves()][-4:] == starts[0:4])
xdotool("key", "Up")
wait_for("Up back onto line 2", lambda: out_text.caretOffset == starts[2])
# A click sets it: on the start of line 30, at the view's left edge.
target = starts[30]
xdotool("key", "Page_Down")
view_x, view_y, view_w, view_h = out_view.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def on_screen(offset):
    x, y, w, h = out_text.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)
    return w > 0 and view_y <= y and y + h <= view_y + view_h


wait_for("line 30 on screen after Page Down", lambda: on_screen(target))
# Off screen, extents lie off screen, on the side the text is: above for line 0.
_x, y0, _w, _h = out_text.getCharacterExtents(0, pyatspi.DESKTOP_COORDS)
if y0 >= view_y:
    fail("line 0, scrolled away above, reports y %d inside the view (top %d)" % (y0, view_y))
x, y, _w, h = out_text.getCharacterExtents(target, pyatspi.DESKTOP_COORDS)
xdotool("mousemove", "--sync", str(x + 1), str(y + h // 2), "click", "1")
wait_for("a click on line 30 puts the reading position there",
         lambda: starts[30] <= out_text.caretOffset <= starts[30] + 1)
print("reading position: ok")

# ---- the output of a typed line is announced ----------------------------------------------
# A notification in a status bar inside the console view: renamed and shown for each line.
bar = wait_for("the status bar inside the console view",
               lambda: next(c for c in (con_view.getChildAtIndex(i) for i in range(con_view.childCount))
                            if c is not None and c.name == "Line output"))
# Two notifications: the read-out, the status bar's one item shown, and what is said only
# once (a recalled line), never shown to the status bar command.
if bar.getRole() != pyatspi.ROLE_STATUS_BAR or bar.childCount != 2:
    fail("the announcer is a %s with %d children" % (bar.getRoleName(), bar.childCount))
notice, echo = bar.getChildAtIndex(0), bar.getChildAtIndex(1)
if notice.getRole() != pyatspi.ROLE_NOTIFICATION or echo.getRole() != pyatspi.ROLE_NOTIFICATION:
    fail("the announcements are carried by a %s and a %s" % (notice.getRoleName(), echo.getRoleName()))
if not notice.getState().contains(pyatspi.STATE_SHOWING) or echo.getState().contains(pyatspi.STATE_SHOWING):
    fail("the read-out is not the status bar's one item shown")
extents = notice.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
if extents.width <= 0 or extents.height <= 0:
    fail("the read-out has no size (%s), which a screen reader passes over" % (tuple(extents),))
events.close()
events = Events("object:text-changed", "object:text-caret-moved", "object:state-changed:showing",
                "object:property-change:accessible-name")


def typed_ahead(line):
    """The line typed, not yet entered, and every event of its typing taken."""
    focus(args.con)
    xdotool("type", "--delay", "20", line)
    wait_for("%r typed" % line, lambda: whole_text(con_view).endswith("> " + line))
    events.take()


# What Enter brings to the bus, in order. A screen reader works through the events one after
# another, asking about each, before it speaks: the read-out is the notification shown once,
# not hidden or renamed before (its new name is told after the showing), and nothing of the
# line break or the prompt is told. Besides, only the output view tells of the output, as it
# comes, which may be before the line ends.
for line, expected in (("version", "Corvane v1.0.0"),
                       ("for i in range(10): print('row %d' % i)", "row 0\nrow 1\nrow 2\nand 7 more lines"),
                       ("version", "Corvane v1.0.0")):
    typed_ahead(line)
    xdotool("key", "Return")
    wait_for("%r announced as %r" % (line, expected),
             lambda: any(e[0] == "object:state-changed:showing" and e[1] == notice.path and e[2] == 1
                         for e in events.seen) and notice.name == expected)
    wait_for("the output of %r in the output view" % line, lambda: expected.split("\n")[0] in whole_text(out_view))
    seen = events.take()
    of_notice = [(e[0], e[2]) for e in seen if e[1] == notice.path]
    if of_notice[:1] != [("object:state-changed:showing", 1)] or \
            [e for e in of_notice[1:] if e[0] != "object:property-change:accessible-name"]:
        fail("Enter of %r told the read-out as %s, not shown once before its new name" % (line, of_notice))
    from_console = [e[:3] for e in seen if e[1] == con_view.path]
    if from_console:
        fail("Enter of %r told of the console view's edits: %s" % (line, from_console))
    others = [e[:3] for e in seen if e[1] not in (notice.path, out_view.path)]
    if others:
        fail("Enter of %r told of more than the read-out and the output: %s" % (line, others))
print("announcements: ok")

# ---- what the console view's edits remove is told as it was -------------------------------
focus(args.con)
xdotool("type", "--delay", "20", "abc")
wait_for("the typed text in the console view", lambda: whole_text(con_view).endswith("> abc"))
# Its characters are where they are shown, one after another along the row, inside the view.
con_text = con_view.queryText()
view_box = con_view.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
end = con_text.characterCount
boxes = [con_text.getCharacterExtents(i, pyatspi.DESKTOP_COORDS) for i in range(end - 3, end)]
for box in boxes:
    if box[2] <= 0 or box[3] <= 0 or not (view_box[0] <= box[0] < view_box[0] + view_box[2]
                                           and view_box[1] <= box[1] < view_box[1] + view_box[3]):
        fail("a console view character's extents are %s, the view's %s" % (tuple(box), tuple(view_box)))
if not (boxes[0][0] < boxes[1][0] < boxes[2][0]) or len({b[1] for b in boxes}) != 1:
    fail("the console view's characters 'abc' lie at %s" % [tuple(b) for b in boxes])
print("console view extents: ok")
events.take()
xdotool("key", "BackSpace")


def removed_from_console():
    return [e[4] for e in events.seen if e[0].startswith("object:text-changed:delete") and e[1] == con_view.path]


wait_for("Backspace telling of the 'c' it removed", lambda: removed_from_console() == ["c"])
# At its place in the whole text: the lines entered before come first (the view keeps them
# apart from the line being typed).
at = [e[2] for e in events.seen if e[0].startswith("object:text-changed:delete") and e[1] == con_view.path]
if at != [end - 1]:
    fail("Backspace told its removal at %s, not at offset %d of the whole text" % (at, end - 1))
events.take()
xdotool("key", "Up")  # the previous line replaces the input "ab"
wait_for("history recall telling of the 'ab' it replaced", lambda: "ab" in removed_from_console())
xdotool("key", "Return")
wait_for("a fresh prompt", lambda: whole_text(con_view).endswith("\n> "))
print("console view edits: ok")

# ---- undo with a listener registered ------------------------------------------------------
if args.plain:
    type_line(args.con, "print('after the snapshot')")
    # The first snapshot comes five seconds after the start.
    def undone():
        alive("while undo was asked for")
        type_line(args.con, "undo")
        text = wait_for("an answer to undo", lambda: (lambda t: t if t.endswith(
            ("Undo successful.\n", "Nothing to undo.\n")) else None)(whole_text(out_view)))
        return text.endswith("Undo successful.\n")
    wait_for("undo restoring a snapshot", undone, seconds=60)
    for _ in range(3):
        events.take()
        before = whole_text(out_view)
        type_line(args.con, "undo")
        wait_for("undo answered", lambda: whole_text(out_view) != before)
        alive("after undo")
        told = [e for e in events.take() if e[1] == out_view.path and e[0].startswith("object:text-changed")]
        if not told:
            fail("undo changed the output view without a word to the bus")
    print("undo with a listener: ok")

# ---- one huge print ---------------------------------------------------------------------------
huge = 140_000_000
events.take()
size = out_text.characterCount
type_line(args.con, "print('x' * %d)" % huge)
wait_for("the huge print in the output view", lambda: out_text.characterCount >= size + huge, seconds=180)
type_line(args.con, "version")
wait_for("the line after it", lambda: out_text.characterCount > size + huge + 10, seconds=60)
alive("after the huge print")
told = [e for e in events.take() if e[0].startswith("object:text-changed")]
if not told:
    fail("the huge print was not told")
largest = max(max(e[3], len(e[4]) if isinstance(e[4], str) else 0) for e in told)
if largest > 4096:
    fail("an event carried %d characters" % largest)
# Its length is told true, and read as rows: the first row at its start, and (once the line
# is broken into rows, between events) the row at its end, with its line break.
if out_text.characterCount < size + huge + 1:
    fail("the output is told as %d characters, short of the huge line" % out_text.characterCount)
line, start, end = out_text.getTextAtOffset(size + 10, pyatspi.TEXT_BOUNDARY_LINE_START)
if start != size or not line or line.strip("x") or end - start != len(line) or len(line) > 1000:
    fail("the huge line's first row read back as %d..%d (%d characters)" % (start, end, len(line)))
row = len(line)
last = size + huge - 1


def last_row():
    got, first, after = out_text.getTextAtOffset(last, pyatspi.TEXT_BOUNDARY_LINE_START)
    return (got, first, after) if got.endswith("x\n") and after - first <= row + 1 else None


got, first, after = wait_for("the huge line's last row, once it is broken into rows", last_row, seconds=120)
if after != size + huge + 1 or (huge - (first - size)) > row:
    fail("the huge line's last row read back as %d..%d" % (first, after))
alive("after the huge line was read")
print("huge print: ok")
events.close()
