// Ctrl+C while a line runs: KeyboardInterrupt in the line, at once, on Python's main thread.
// The line ends with the one line "KeyboardInterrupt" and the console goes on; a line that
// catches it goes on; a script stops with every script that ran it; the keys typed ahead
// are dropped; the user's own SIGINT handler runs instead where there is one. The key is
// sent as the window system sends it, to the window it was typed into.
#include "support/console_input.h"
#include "support/fixtures.h"
#include "ui/line_announcer.h"
#include "ui/views.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include <vector>

namespace corvane::testing {
namespace {

QWindow* window_of(ConsoleHarness& h, bool output) {
    QWidget* window = output ? h->output_window().data() : h->console_window().data();
    return window ? window->windowHandle() : nullptr;
}

// Text typed into a window, key by key, as the window system sends it.
void type_into(QWindow* window, const QString& text) {
    for (QChar c : text) QTest::keyClick(window, c.toLatin1());
}

// Ctrl+C into a window once the line has run for `ms`, as the window system sends it.
void ctrl_c_after(ConsoleHarness& h, int ms, bool output = false) {
    QTimer::singleShot(ms, h->console_text().data(), [&h, output] {
        if (QWindow* window = window_of(h, output)) QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    });
}

const Line interrupted = error("KeyboardInterrupt");

struct StopCase {
    const char* name;
    const char* line;
    std::vector<Line> writes;
    bool output_window = false;
};

// What Ctrl+C stops, in which window, and what the line wrote: every wait returns at once.
const StopCase stop_cases[] = {
    {"Sleep", "time.sleep(60)", {interrupted}},
    {"SleepInOutput", "time.sleep(60)", {interrupted}, true},
    {"BusyLoop", "while True: pass", {interrupted}},
    {"BusyLoopInOutput", "while True: pass", {interrupted}, true},
    {"Select", "select.select([], [], [], 60)", {interrupted}},
    {"SocketRead", "a, b = socket.socketpair(); a.recv(1)", {interrupted}},
    {"SubprocessWait", "subprocess.run(['sleep', '60'])", {interrupted}},
    // The child gets SIGINT too, as from a terminal; system() itself ignores it while it
    // waits, so the line goes on, as under python3.
    {"SystemsChild", "print(os.system('sleep 60') != 0)", {normal("True")}},
    {"ThreadJoin",
     "t = threading.Thread(target=time.sleep, args=(3,), daemon=True); t.start(); t.join()",
     {interrupted}},
    {"PrintedBefore", "print('before'); time.sleep(60)", {normal("before"), interrupted}},
    {"PartialStreamLine", "sys.stdout.write('part'); time.sleep(60)", {normal("part"), interrupted}},
    {"CaughtGoesOn",
     "try:\n    time.sleep(60)\nexcept KeyboardInterrupt:\n    print('caught')\nprint('on')",
     {normal("caught"), normal("on")}},
    {"LinkedModeToo", "link python", {info("Linked to Python. You can now run Python code directly.")}},
};

class InterruptLine : public ::testing::TestWithParam<StopCase> {};

TEST_P(InterruptLine, EndsAlone) {
    ConsoleHarness h;
    h.run("import time, select, socket, subprocess, threading, sys, os");
    h.run("kept = 41");
    const StopCase& c = GetParam();
    ctrl_c_after(h, 300, c.output_window);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(h.run(QString::fromUtf8(c.line)), c.writes);
    EXPECT_LT(clock.elapsed(), 5000) << "the interrupt came at once";
    // The console, its variables and its next lines live on; nothing more was sent.
    EXPECT_FALSE(h->closed());
    EXPECT_EQ(h.run("kept + 1"), std::vector<Line>{normal("42")});

    EXPECT_FALSE(h->interrupt_line()) << "no line runs: nothing to interrupt";
    QTest::qWait(50);
    EXPECT_EQ(h.take(), std::vector<Line>{});
    if (std::string_view(c.name) == "LinkedModeToo") {
        ctrl_c_after(h, 300);
        EXPECT_EQ(h.run("time.sleep(60)"), std::vector<Line>{interrupted}) << "no \"Python error: \"";
    }
}

INSTANTIATE_TEST_SUITE_P(CtrlC, InterruptLine, ::testing::ValuesIn(stop_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The processes the lines started get SIGINT too, as a terminal's foreground job does; one
// started in a session of its own does not, as from a terminal.
TEST(Interrupt, ReachesTheChildrenOfTheJob) {
    ConsoleHarness h;
    h.run("import subprocess, time");
    h.run(
        "job = subprocess.Popen(['sleep', '60']); apart = subprocess.Popen(['sleep', '60'], "
        "start_new_session=True)");
    ctrl_c_after(h, 300);
    EXPECT_EQ(h.run("time.sleep(60)"), std::vector<Line>{interrupted});
    EXPECT_EQ(h.run("job.wait(10)"), std::vector<Line>{normal("-2")}) << "ended by SIGINT";
    EXPECT_EQ(h.run("apart.poll() is None"), std::vector<Line>{normal("True")});
    h.run("apart.kill(); r = apart.wait()");
}

// A second Ctrl+C interrupts again; a burst of them piles nothing up after the line: the
// console neither ends nor writes more.
TEST(Interrupt, AgainAndInBursts) {
    ConsoleHarness h;
    h.run("import time");
    ctrl_c_after(h, 300);
    ctrl_c_after(h, 900);
    EXPECT_EQ(
        h.run("try:\n    time.sleep(60)\nexcept KeyboardInterrupt:\n    print('first')\n    time.sleep(60)"),
        (std::vector<Line>{normal("first"), interrupted}));
    for (int i = 0; i < 30; ++i) ctrl_c_after(h, 200 + i);
    EXPECT_EQ(h.run("time.sleep(60)"), std::vector<Line>{interrupted});
    QTest::qWait(300);
    EXPECT_FALSE(h->closed());
    EXPECT_EQ(h.run("6 * 7"), std::vector<Line>{normal("42")});
}

// The user's own SIGINT handler runs, as under python3 in a terminal; a line it lets go on
// goes on (the sleep resumes), and one it raises KeyboardInterrupt in ends as usual.
TEST(Interrupt, UsersHandlerRuns) {
    ConsoleHarness h;
    h.run("import time, signal");
    h.run("old = signal.signal(signal.SIGINT, lambda *a: print('handled'))");
    ctrl_c_after(h, 300);
    EXPECT_EQ(h.run("t0 = time.monotonic(); time.sleep(1); print('slept', time.monotonic() - t0 >= 0.95)"),
              (std::vector<Line>{normal("handled"), normal("slept")}));
    h.run("def stop(*a):\n    print('stopping')\n    raise KeyboardInterrupt");
    h.run("old = signal.signal(signal.SIGINT, stop)");
    ctrl_c_after(h, 300);
    EXPECT_EQ(h.run("time.sleep(60)"), (std::vector<Line>{normal("stopping"), interrupted}));
    h.run("old = signal.signal(signal.SIGINT, signal.default_int_handler)");
    EXPECT_FALSE(h->closed());
}

// A script stops at once, and so does every script that ran it: nothing more of them runs.
TEST(Interrupt, StopsEveryScript) {
    ConsoleHarness h;
    h.folder.write("inner.cvn", "print('inner')\nimport time; time.sleep(60)\nprint('inner after')\n");
    const std::string inner = h.folder.file("inner.cvn").native();
    h.folder.write("outer.cvn", "print('outer')\nrun " + inner + "\nprint('outer after')\n");
    ctrl_c_after(h, 500);
    EXPECT_EQ(h.run(QString::fromStdString("run " + h.folder.file("outer.cvn").native())),
              (std::vector<Line>{normal("outer"), normal("inner"), interrupted}));
    EXPECT_EQ(h->script_depth(), 0);
}

// The start-up script too, and the console comes up for typing after it.
TEST(Interrupt, StopsTheStartupScript) {
    ScratchDir scripts;
    scripts.write("startup.cvn", "print('start')\nimport time; time.sleep(60)\nprint('after')\n");
    QTimer::singleShot(500, [] {
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->title() == "Corvane Console") QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    });
    ConsoleHarness h(console_profile(), scripts.file("startup.cvn"));
    EXPECT_EQ(h.take(), (std::vector<Line>{normal("start"), interrupted}));
    EXPECT_EQ(h.run("6 * 7"), std::vector<Line>{normal("42")});
}

// Keys typed ahead before the Ctrl+C are dropped; keys after it are kept.
TEST(Interrupt, DropsTypeAhead) {
    ConsoleHarness h;
    h.run("import time");
    QTimer::singleShot(150, h->console_text().data(), [&h] { type_into(window_of(h, false), "lost"); });
    ctrl_c_after(h, 300);
    QTimer::singleShot(310, h->console_text().data(), [&h] { type_into(window_of(h, false), "kept"); });
    enter(h, "time.sleep(60)");
    QTest::qWait(400);
    EXPECT_EQ(h.take(), std::vector<Line>{interrupted});
    EXPECT_EQ(h->input_region(), "kept");
    EXPECT_EQ(h->history().back(), "time.sleep(60)");
}

// With a selection in the window the key is left to copy it, once the line has ended; with
// none in that window, a selection in the other does not hold it back.
TEST(Interrupt, SelectionKeepsCopying) {
    ConsoleHarness h;
    h.run("import time");
    h.run("print('some output')");
    h->console_text()->selectAll();
    ctrl_c_after(h, 200);
    EXPECT_EQ(h.run("time.sleep(0.8); print('ran to its end')"), std::vector<Line>{normal("ran to its end")});
    ctrl_c_after(h, 200, true);
    EXPECT_EQ(h.run("time.sleep(60)"), std::vector<Line>{interrupted})
        << "nothing is selected in the output view";
}

// A typed line: the screen reader hears "KeyboardInterrupt" after the line's read-out, however
// much the line printed before.
TEST(Interrupt, ReadOutSaysIt) {
    ConsoleHarness h;
    h.run("import time");
    ctrl_c_after(h, 300);
    enter(h, "[print(i) for i in range(10)]; time.sleep(60)");
    EXPECT_EQ(h->console_text()->announcer()->text(), "0\n1\n2\nand 7 more lines\nKeyboardInterrupt");
    ctrl_c_after(h, 300);
    enter(h, "time.sleep(60)");
    EXPECT_EQ(h->console_text()->announcer()->text(), "KeyboardInterrupt");
}

}  // namespace
}  // namespace corvane::testing
