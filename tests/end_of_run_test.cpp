// The end of the run: a typed exit, exit in the start-up script, the window manager closing
// either window, and run() serving events until the output window is gone, in either
// program.
#include "support/console_input.h"
#include "support/fixtures.h"
#include "ui/views.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace corvane {
namespace {

using testing::both_profiles;
using testing::ConsoleHarness;
using testing::enter;
using testing::error;
using testing::info;
using testing::Line;
using testing::normal;
using testing::press;
using testing::ProfileCase;

void process_deferred_deletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Guards a run() call that would otherwise hang the whole test binary; it only fires on a
// fault. It first takes the output window away, which ends a run() that honours it; if
// even that does not help, it ends every event loop, which also ends the test binary's
// later loops, but reports rather than hangs.
class RunWatchdog {
public:
    explicit RunWatchdog(ConsoleHarness& h) {
        rescue_.setSingleShot(true);
        QObject::connect(&rescue_, &QTimer::timeout, [&h] {
            ADD_FAILURE() << "run() did not return";
            delete h->output_window().data();
        });
        rescue_.start(20000);
        last_resort_.setSingleShot(true);
        QObject::connect(&last_resort_, &QTimer::timeout, [] {
            ADD_FAILURE() << "run() did not return even after the output window was destroyed";
            QCoreApplication::exit(1);
        });
        last_resort_.start(30000);
    }

private:
    QTimer rescue_;
    QTimer last_resort_;
};

// ---- the end of the run ------------------------------------------------------------------

TEST(Exit, TypedExitClosesWithoutANewPrompt) {
    ConsoleHarness h;
    enter(h, "6*7");
    enter(h, "exit");
    EXPECT_EQ(h.lines(), (std::vector<Line>{normal("42"), info("Exiting Corvane...")}));
    EXPECT_EQ(h->console_plain_text(), "> 6*7\n> exit\n");
    EXPECT_TRUE(h->closed());
    EXPECT_TRUE(h->stop_autosave());
    EXPECT_EQ(h->history(), (QStringList{"6*7", "exit"}));

    // Closed: nothing more is written to either view.
    h->run_line("1+1");
    h->print_output("late");
    h->print_prompt();
    h->replace_input("late");
    if (h->console_text()) {
        enter(h, "2+2");
        press(h, Qt::Key_Up);
    }
    EXPECT_EQ(h.lines(), (std::vector<Line>{normal("42"), info("Exiting Corvane...")}));
    EXPECT_TRUE(h->console_plain_text() == "> 6*7\n> exit\n" ||
                h->console_plain_text() == "> 6*7\n> exit\n2+2")
        << h->console_plain_text().toStdString();

    process_deferred_deletes();
    EXPECT_TRUE(h->output_window().isNull());
    EXPECT_TRUE(h->console_window().isNull());
    EXPECT_TRUE(h->output_text().isNull());
    EXPECT_TRUE(h->console_text().isNull());
    h->run_line("3+3");  // must not touch the destroyed views

    RunWatchdog watchdog(h);
    h->run();  // already closed: returns at once
    EXPECT_TRUE(h->stop_autosave());
}

// exit in the start-up script closes before the main loop.
TEST(Exit, StartupScriptExitClosesBeforeTheMainLoop) {
    testing::ScratchDir work;
    testing::ScratchDir program;
    const std::filesystem::path startup = work.write("startup.cvn", "print('first')\nexit\nprint('never')\n");
    ConsoleHarness h(console_profile(), startup, program.path());
    EXPECT_EQ(h.lines(), (std::vector<Line>{normal("first"), info("Exiting Corvane...")}));
    ASSERT_TRUE(h->closed());
    RunWatchdog watchdog(h);
    h->run();  // returns at once: the main loop is never entered
    EXPECT_TRUE(h->stop_autosave());
}

TEST(Exit, ExitWithBlanksAndCapitalsStillCloses) {
    ConsoleHarness h;
    enter(h, "  EXIT  ");
    EXPECT_TRUE(h->closed());
    EXPECT_EQ(h.lines().back(), info("Exiting Corvane..."));
    EXPECT_EQ(h->console_plain_text(), ">   EXIT  \n");
}

class WindowClose : public ::testing::TestWithParam<ProfileCase> {};

// Closing the output window closes the console window with it, silently.
TEST_P(WindowClose, ClosingOutputClosesAll) {
    ConsoleHarness h(GetParam().profile());
    enter(h, "6*7");
    const auto before = h.lines();
    ASSERT_TRUE(h->output_window()->close());
    EXPECT_EQ(h.lines(), before);  // no farewell line
    process_deferred_deletes();
    EXPECT_TRUE(h->closed());
    EXPECT_TRUE(h->output_window().isNull());
    EXPECT_TRUE(h->console_window().isNull());
    EXPECT_TRUE(h->output_text().isNull());
    EXPECT_TRUE(h->console_text().isNull());
    h->run_line("print('late')");
    h->print_output("late");

    RunWatchdog watchdog(h);
    h->run();
    EXPECT_TRUE(h->stop_autosave());
}

// Closing the console window alone leaves the output window.
TEST_P(WindowClose, ClosingConsoleLeavesOutput) {
    ConsoleHarness h(GetParam().profile());
    ASSERT_TRUE(h->console_window()->close());
    process_deferred_deletes();
    EXPECT_TRUE(h->console_window().isNull());
    EXPECT_TRUE(h->console_text().isNull());
    ASSERT_FALSE(h->output_window().isNull());
    EXPECT_FALSE(h->closed());
    EXPECT_TRUE(h->output_window()->isVisible());
    EXPECT_EQ(h.run("6*7"), std::vector<Line>{normal("42")});
    h->print_prompt();  // no console view to write to
    h->replace_input("x");
    EXPECT_FALSE(h->closed());
}

INSTANTIATE_TEST_SUITE_P(, WindowClose, ::testing::ValuesIn(both_profiles),
                         [](const auto& p) { return std::string(p.param.name); });

// run() serves events until the output window is gone, however it goes.
struct CloserCase {
    const char* name;
    std::function<void(ConsoleHarness&)> close;
};

class RunUntilClosed : public ::testing::TestWithParam<CloserCase> {};

TEST_P(RunUntilClosed, RunReturns) {
    ConsoleHarness h;
    QTimer::singleShot(0, h->output_window().data(), [&h] { GetParam().close(h); });
    RunWatchdog watchdog(h);
    h->run();
    EXPECT_TRUE(h->closed());
    EXPECT_TRUE(h->stop_autosave());
    process_deferred_deletes();
    EXPECT_TRUE(h->output_window().isNull());
    EXPECT_TRUE(h->console_window().isNull());
}

INSTANTIATE_TEST_SUITE_P(, RunUntilClosed,
                         ::testing::Values(CloserCase{"WindowManagerClose",
                                                      [](ConsoleHarness& h) { h->output_window()->close(); }},
                                           CloserCase{"TypedExit",
                                                      [](ConsoleHarness& h) { enter(h, "exit"); }}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(RunLoop, TypedLinesAreServedWhileRunning) {
    ConsoleHarness h;
    std::vector<Line> seen;
    QTimer::singleShot(0, h->output_window().data(), [&] {
        enter(h, "6*7");
        seen = h.lines();
        h->output_window()->close();
    });
    RunWatchdog watchdog(h);
    h->run();
    EXPECT_EQ(seen, std::vector<Line>{normal("42")});
    EXPECT_TRUE(h->closed());
}

}  // namespace
}  // namespace corvane
