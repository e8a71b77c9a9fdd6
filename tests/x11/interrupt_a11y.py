#!/usr/bin/python3
"""What a screen reader hears of Ctrl+C and Ctrl+R, read on the accessibility bus: the
read-out of a line that Ctrl+C ended says "KeyboardInterrupt" after the line's output, and
each entry that the history search finds is read out."""


from atspi_lib import Events, fail, focus, program_on_bus, text_view, type_line, wait_for, window, xdotool

args, app = program_on_bus()
con_window = wait_for("the console window", lambda: window(app, "Corvane Console"))
con_view = wait_for("the console view", lambda: text_view(con_window))
bar = wait_for("the status bar inside the console view",
               lambda: next(c for c in (con_view.getChildAtIndex(i) for i in range(con_view.childCount))
                            if c is not None and c.name == "Line output"))
notice = bar.getChildAtIndex(0)
events = Events("object:state-changed:showing")


def heard(what, expected):
    wait_for("%s read out as %r (last: %r)" % (what, expected, notice.name),
             lambda: any(e[0] == "object:state-changed:showing" and e[1] == notice.path and e[2] == 1
                         for e in events.seen) and notice.name == expected)
    events.take()


type_line(args.con, "import time")
events.take()
type_line(args.con, "[print('row %d' % i) for i in range(5)]; time.sleep(60)")
xdotool("sleep", "0.7")
xdotool("key", "ctrl+c")
heard("a line that Ctrl+C ended", "row 0\nrow 1\nrow 2\nand 2 more lines\nKeyboardInterrupt")

type_line(args.con, "print('alpha one')")
type_line(args.con, "print('beta')")
events.take()
focus(args.con)
xdotool("key", "ctrl+r")
xdotool("type", "--delay", "30", "alpha")
heard("the entry found", "print('alpha one')")
xdotool("key", "ctrl+r")
heard("no older entry", "no match")
xdotool("key", "Escape")
print("heard: ok")
