#!/usr/bin/python3
"""How long the program takes to answer the accessibility bus while one huge line is printed
and shown: asks the output view for its length, one question after another, from the Enter
of the line until the view has shown the line's end for a while, and reports the slowest
answer. Run by bench/a11y_bus.sh inside a session bus and an X server of its own."""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "x11"))
from atspi_lib import fail, find_app, text_view, type_line, wait_for, whole_text, window  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--pid", type=int, required=True)
parser.add_argument("--con", required=True, help="X id of the console window")
parser.add_argument("--chars", type=int, default=140_000_000)
parser.add_argument("--after", type=float, default=15.0, help="seconds asked after the line shows (it is broken into rows meanwhile)")
args = parser.parse_args()

app = wait_for("the program on the accessibility bus", lambda: find_app(args.pid))
out_view = wait_for("the output view", lambda: text_view(wait_for("the output window",
                                                                    lambda: window(app, "Corvane Output"))))
wait_for("the start-up output", lambda: whole_text(out_view).endswith("ready\n"))
text = out_view.queryText()
size = text.characterCount
type_line(args.con, "print('x' * %d)" % args.chars)
start = time.monotonic()
worst = 0.0
answers = 0
shown_at = None
while True:
    asked = time.monotonic()
    count = text.characterCount
    took = time.monotonic() - asked
    answers += 1
    worst = max(worst, took)
    if shown_at is None and count >= size + args.chars:
        shown_at = time.monotonic()
    if shown_at is not None and time.monotonic() - shown_at > args.after:
        break
    if time.monotonic() - start > 600:
        fail("the line was not in the view after 600 s")
    time.sleep(0.01)
print("%.3f %.1f %d" % (worst, shown_at - start, answers))
