// Exit requests raised by evaluated Python end the process at once, with the status Python
// itself would have ended with. The lines are typed and sent with Enter, so the request
// takes the real road: key filter, Enter handler, line interpreter, evaluator.
#include "support/fixtures.h"
#include "ui/views.h"

#include <gtest/gtest.h>

#include <csignal>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;

void type_line(ConsoleHarness& h, const QString& line) {
    QTest::keyClicks(h->console_text().data(), line);
    QTest::keyClick(h->console_text().data(), Qt::Key_Return);
}

struct ExitCase {
    std::string name;
    QString line;
    int status;
    std::string stderr_pattern = "";
    std::vector<QString> setup = {};
    std::map<QString, QString> plugins = {};
};

std::ostream& operator<<(std::ostream& os, const ExitCase& c) {
    return os << c.name;
}

// Builds a console, prepares it, and types the line. Returns only if the process survived.
void type_into_console(const ExitCase& c) {
    ConsoleHarness h;
    for (const auto& [name, code] : c.plugins) h->set_plugin(name, code);
    for (const QString& setup : c.setup) h->run_line(setup);
    // The process ends without unwinding, so its scratch folder is removed beforehand.
    std::filesystem::remove_all(h.folder.path());
    type_line(h, c.line);
}

class ExitRequestDeathTest : public ::testing::TestWithParam<ExitCase> {
protected:
    void SetUp() override {
        // Qt and Python have threads of their own by now; a forked child must start afresh.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

// An exit request ends the process with the status Python gives it.
TEST_P(ExitRequestDeathTest, EndsWithStatus) {
    const ExitCase& c = GetParam();
    EXPECT_EXIT(type_into_console(c), ::testing::ExitedWithCode(c.status), c.stderr_pattern);
}

std::vector<ExitCase> exit_cases() {
    return {
        {"ExitCall", "exit()", 0},
        {"QuitCall", "quit()", 0},
        {"ExitCallWithStatus", "exit(5)", 5},
        {"SysExitWithStatus", "import sys; sys.exit(3)", 3},
        {"SysExitWithText", "import sys; sys.exit('bye')", 1, "bye"},
        {"SysExitWithNone", "import sys; sys.exit(None)", 0},
        {"BareSystemExit", "raise SystemExit", 0},
        {"RaisedWithStatus", "raise SystemExit(2)", 2},
        {"InsidePlugin", "boom", 4, "", {}, {{"boom", "import sys; sys.exit(4)"}}},
        {"InLinkedMode", "import sys; sys.exit(5)", 5, "", {"link python"}},
        // The request is raised while the evaluator shows a value or an error message; it
        // must not be mistaken for a failure to show them.
        {"WhileShowingValue", "type('Q', (), {'__str__': lambda s: exit(9)})()", 9},
        {"WhileShowingError", "raise type('E', (Exception,), {'__str__': lambda s: exit(8)})()", 8},
        {"FromCalledFunction", "(lambda: exit(7))()", 7},
    };
}

std::string case_name(const ::testing::TestParamInfo<ExitCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(, ExitRequestDeathTest, ::testing::ValuesIn(exit_cases()), case_name);

bool ended_unsuccessfully(int status) {
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(InterruptDeathTest, KeyboardInterruptIsNoOrdinaryError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(type_into_console({"Interrupt", "raise KeyboardInterrupt", 0}), ended_unsuccessfully, "");
}

TEST(InterruptDeathTest, BaseExceptionIsNoOrdinaryError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(type_into_console({"Base", "raise BaseException('z')", 0}), ended_unsuccessfully, "");
}

TEST(ExitRequestScriptDeathTest, InScriptRunByRunLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ConsoleHarness h;
            // The script is read whole before it runs, so its first line may remove its folder,
            // which the ending process would otherwise leave behind.
            const auto script =
                h.folder.write("stop.cvn", "import shutil; shutil.rmtree(r'" + h.folder.path().string() +
                                               "')\nimport sys; sys.exit(6)\nprint('after')\n");
            type_line(h, QStringLiteral("run ") + QString::fromStdString(script.string()));
        },
        ::testing::ExitedWithCode(6), "");
}

// ---- what Python left to do is done before the process ends ---------------------------

// A folder that the death test's child (which runs the test body again from the start) and
// the parent both find: named after the case and the build, so runs in parallel keep apart.
fs::path ending_folder(const std::string& name) {
    return fs::temp_directory_path() /
           ("corvane-ending-" + std::to_string(std::hash<std::string>{}(CORVANE_CONSOLE_BIN)) + "-" + name);
}

std::string read_file(const fs::path& path) {
    QFile f(QString::fromStdString(path.native()));
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
}

// Buffered data of a file held by a stored variable and of one held only by a reference
// cycle, an atexit handler and a non-daemon thread still asleep: a proper ending of the
// interpreter completes each.
void leave_pending_work(ConsoleHarness& h, const fs::path& folder) {
    h.run(QStringLiteral("import os; os.chdir(r'%1')").arg(QString::fromStdString(folder.native())));
    h.run(QStringLiteral("held = open('held', 'w'); held.write('data')"));
    h.run(QStringLiteral("c = type('C', (), {})(); c.me = c; c.f = open('cycle', 'w'); c.f.write('data')"));
    h.run(
        QStringLiteral("import atexit, pathlib; atexit.register(pathlib.Path('atexit').write_text, 'ran')"));
    h.run(
        QStringLiteral("import threading, time; threading.Thread(target=lambda t=time: (t.sleep(0.5), "
                       "open('thread', 'w').write('done'))).start()"));
}

class EndingDeathTest : public ::testing::TestWithParam<ExitCase> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Open files, atexit handlers and threads that are not daemons are completed.
TEST_P(EndingDeathTest, CompletesPythonsWork) {
    const ExitCase& c = GetParam();
    const fs::path folder = ending_folder(c.name);
    if (!::testing::internal::InDeathTestChild()) {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    EXPECT_EXIT(
        {
            ConsoleHarness h;
            for (const auto& [name, code] : c.plugins) h->set_plugin(name, code);
            leave_pending_work(h, folder);
            for (const QString& setup : c.setup) h->run_line(setup);
            std::filesystem::remove_all(h.folder.path());
            type_line(h, c.line);
        },
        [&c](int status) {
            // Below zero: ended by that signal, as python3 ends after an unhandled interrupt.
            return c.status < 0 ? ::testing::KilledBySignal(-c.status)(status)
                                : ::testing::ExitedWithCode(c.status)(status);
        },
        c.stderr_pattern);
    EXPECT_EQ(read_file(folder / "held"), "data") << "file held by a stored variable";
    EXPECT_EQ(read_file(folder / "cycle"), "data") << "file held by a reference cycle";
    EXPECT_EQ(read_file(folder / "atexit"), "ran") << "atexit handler";
    EXPECT_EQ(read_file(folder / "thread"), "done") << "non-daemon thread";
    fs::remove_all(folder);
}

std::vector<ExitCase> ending_cases() {
    return {
        {"ExitCall", "exit()", 0},
        {"SysExitWithStatus", "import sys; sys.exit(5)", 5},
        {"SysExitWithText", "import sys; sys.exit('bye')", 1, "bye"},
        {"KeyboardInterrupt", "raise KeyboardInterrupt", -SIGINT},
        {"InsidePlugin", "boom", 4, "", {}, {{"boom", "import sys; sys.exit(4)"}}},
        {"InLinkedMode", "import sys; sys.exit(6)", 6, "", {"link python"}},
        {"InScript", "run stop.cvn", 2, "", {"open('stop.cvn', 'w').write('import sys; sys.exit(2)')"}},
    };
}

INSTANTIATE_TEST_SUITE_P(, EndingDeathTest, ::testing::ValuesIn(ending_cases()), case_name);

// The output window takes the views and the snapshot timer with it when it goes (the window
// manager's close). The end of the run that follows closes the console once more and must
// touch nothing that went with the window (the sanitizer build reports any such use).
TEST(EndingAfterCloseDeathTest, TouchesNothingGone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ConsoleHarness h;
            delete h->output_window().data();
            if (!h->closed() || h->output_text() || h->console_window()) std::_Exit(3);
            end_process(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- ordinary errors and handled requests stay inside the console ----------------------

// A raised exception is one error line, and the console goes on.
TEST(ExitRequestOrdinary, RaisedExceptionIsOneErrorLine) {
    ConsoleHarness h;
    h.take();
    type_line(h, QStringLiteral("raise Exception('x')"));
    EXPECT_EQ(h.take(), std::vector<Line>{error("Error: x")});
    EXPECT_FALSE(h->closed());
    EXPECT_TRUE(h->console_plain_text().endsWith(QStringLiteral("\n> ")));
    type_line(h, QStringLiteral("6 * 7"));
    EXPECT_EQ(h.take(), std::vector<Line>{normal("42")});
}

TEST(ExitRequestOrdinary, CaughtByTheCodeItselfIsNoRequest) {
    ConsoleHarness h;
    h.take();
    type_line(h, QStringLiteral("exec('try:\\n import sys; sys.exit(3)\\nexcept SystemExit as e:\\n "
                                "print(\"caught\", \"info\")')"));
    EXPECT_EQ(h.take(), std::vector<Line>{info("caught")});
    EXPECT_FALSE(h->closed());
}

// ---- the whole program ------------------------------------------------------------------

// A start-up script that asks to end: the request leaves the constructor and the entry
// uncaught, and the script's later lines never run. Marker files show how far it got.
TEST(ExitRequestProgram, StartupScriptExitRequestStopsAtOnce) {
    ScratchDir dir;
    const QString before = QString::fromStdString(dir.file("before").string());
    const QString after = QString::fromStdString(dir.file("after").string());
    const auto script = dir.write("start.cvn", "open(r'" + before.toStdString() + "', 'w').close()\n" +
                                                   "import sys; sys.exit(7)\n" + "open(r'" +
                                                   after.toStdString() + "', 'w').close()\n");

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QString::fromStdString(dir.path().string()));
    program.start(QStringLiteral(CORVANE_CONSOLE_BIN), {QString::fromStdString(script.string())});
    ASSERT_TRUE(program.waitForStarted(20000));
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished(5000);
        FAIL() << "the program did not end on the exit request";
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 7);
    EXPECT_TRUE(QFile::exists(before)) << "the script did not run";
    EXPECT_FALSE(QFile::exists(after)) << "a line after the exit request ran";
}

}  // namespace
}  // namespace corvane::testing
