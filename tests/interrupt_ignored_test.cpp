// Ctrl+C in a program started with SIGINT ignored (from `&` in a script, nohup, a desktop
// autostart): the key is the console's own, so every wait of the line still returns at
// once, while the user's signal table stays as python3 would show it there: SIG_IGN for
// SIGINT, and a SIGINT from outside ignored.
#include "support/console_input.h"
#include "support/fixtures.h"
#include "ui/views.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <vector>

namespace corvane::testing {
namespace {

// Before main, so before Python starts: as the shell left it for a background job.
const bool sigint_ignored = std::signal(SIGINT, SIG_IGN) != SIG_ERR;

void ctrl_c_after(ConsoleHarness& h, int ms) {
    QTimer::singleShot(ms, h->console_text().data(), [&h] {
        if (QWidget* window = h->console_window().data())
            QTest::keyClick(window->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    });
}

const Line interrupted = error("KeyboardInterrupt");

struct IgnoredCase {
    const char* name;
    const char* line;
    std::vector<Line> writes;
};

// Blocking calls that look at signals only when one of Python's own is due.
const IgnoredCase ignored_cases[] = {
    {"Sleep", "time.sleep(60)", {interrupted}},
    {"Select", "select.select([], [], [], 60)", {interrupted}},
    {"SocketRead", "a, b = socket.socketpair(); a.recv(1)", {interrupted}},
    {"SubprocessWait", "subprocess.run(['sleep', '60'])", {interrupted}},
    {"BusyLoop", "while True: pass", {interrupted}},
    {"CaughtGoesOn",
     "try:\n    time.sleep(60)\nexcept KeyboardInterrupt:\n    print('caught')",
     {normal("caught")}},
};

class IgnoredAtStart : public ::testing::TestWithParam<IgnoredCase> {};

TEST_P(IgnoredAtStart, StopsAtOnce) {
    ASSERT_TRUE(sigint_ignored);
    ConsoleHarness h;
    h.run("import time, select, socket, subprocess");
    const IgnoredCase& c = GetParam();
    ctrl_c_after(h, 300);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(h.run(QString::fromUtf8(c.line)), c.writes);
    EXPECT_LT(clock.elapsed(), 5000) << "the interrupt came at once";
    EXPECT_EQ(h.run("6 * 7"), std::vector<Line>{normal("42")});
}

INSTANTIATE_TEST_SUITE_P(CtrlC, IgnoredAtStart, ::testing::ValuesIn(ignored_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The table as python3 shows it when started the same way, before and after a Ctrl+C: SIGINT
// ignored, and one sent from outside changes nothing.
TEST(IgnoredAtStart, TableAsPythonHasIt) {
    ASSERT_TRUE(sigint_ignored);
    ConsoleHarness h;
    h.run("import os, signal, time");
    const std::vector<Line> ignored{normal("True")};
    EXPECT_EQ(h.run("signal.getsignal(signal.SIGINT) is signal.SIG_IGN"), ignored);
    ctrl_c_after(h, 300);
    EXPECT_EQ(h.run("time.sleep(60)"), std::vector<Line>{interrupted});
    EXPECT_EQ(h.run("signal.getsignal(signal.SIGINT) is signal.SIG_IGN"), ignored);
    EXPECT_EQ(h.run("os.kill(os.getpid(), signal.SIGINT); time.sleep(0.3); print('alive')"),
              std::vector<Line>{normal("alive")});
    EXPECT_FALSE(h->closed());
}

}  // namespace
}  // namespace corvane::testing
