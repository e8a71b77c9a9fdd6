// What a Python user finds at python3's prompt, inside the console: lines run as __main__
// with the working folder importable, `_` and the last error kept, the streams are
// python3's text streams, and the console's own wake-up descriptor stays out of sight.
#include "support/console_input.h"
#include "support/fixtures.h"
#include "ui/views.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <optional>

#include <vector>

namespace corvane::testing {
namespace {

// Each attempt's fresh global namespace is python3's __main__ as it starts: `__name__` and
// the builtins, and nothing else.
TEST(PythonPrompt, LinesRunAsMain) {
    ConsoleHarness h;
    run_steps(h, {
                     {"__name__", {normal("__main__")}},
                     {"if __name__ == '__main__': print('main ran')", {normal("main ran")}},
                     {"sorted(globals())", {normal("['__builtins__', '__name__']")}},
                     {"def f(): return __name__", {}},
                     {"f(), f.__module__", {normal("('__main__', '__main__')")}},
                     {"class C: pass", {}},
                     {"C.__module__", {normal("__main__")}},
                     // Still no stored globals: a function sees the stored names only as arguments.
                     {"x = 1", {}},
                     {"def g(): return x", {}},
                     {"g()", {error("Error: name 'x' is not defined")}},
                 });
}

// `_` is the last value shown, kept in builtins (no stored variable); a stored `_` wins.
TEST(PythonPrompt, UnderscoreIsTheLastValueShown) {
    ConsoleHarness h;
    run_steps(h, {
                     {"6 * 7", {normal("42")}},
                     {"_ + 1", {normal("43")}},
                     {"_", {normal("43")}},
                     // None is not shown and leaves `_` alone, as does a statement.
                     {"None", {}},
                     {"y = 5", {}},
                     {"_", {normal("43")}},
                     {"'_' in globals() or '_' in locals()", {normal("False")}},
                     {"__import__('builtins')._", {normal("False")}},
                 });
    EXPECT_FALSE(h->vars().contains(QStringLiteral("_")));
}

// After an error line, the whole traceback is one call away, as at python3's prompt.
TEST(PythonPrompt, LastErrorIsKept) {
    ConsoleHarness h;
    h.run("import sys, traceback");
    run_steps(h, {
                     {"1 / 0", {error("Error: division by zero")}},
                     {"sys.last_type.__name__, str(sys.last_value), sys.last_exc is sys.last_value",
                      {normal("('ZeroDivisionError', 'division by zero', True)")}},
                     {"sys.last_traceback is sys.last_value.__traceback__", {normal("True")}},
                     {"traceback.print_last()",
                      {error("Traceback (most recent call last):"),
                       error("  File \"<console>\", line 1, in <module>"),
                       error("ZeroDivisionError: division by zero")}},
                     // A syntax error of the statement attempt is the last error too.
                     {"def (", {error("Error: invalid syntax (<console>, line 1)")}},
                     {"sys.last_type.__name__", {normal("SyntaxError")}},
                     // An error inside a function shows its frames.
                     {"def h(): return {}['k']", {}},
                     {"h()", {error("Error: 'k'")}},
                     {"[l.strip() for l in traceback.format_exception(sys.last_value)][-2:]",
                      {normal("['File \"<console>\", line 1, in h', \"KeyError: 'k'\"]")}},
                 });
}

// The working folder is importable: sys.path starts with '' as at python3's prompt.
TEST(PythonPrompt, ModuleBesideTheUserImports) {
    ScratchDir dir;
    dir.write("corvane_localmod.py", "answer = 42\n");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.path().string())));
    ConsoleHarness h;
    run_steps(h, {
                     {"import sys, corvane_localmod", {}},
                     {"sys.path[0], corvane_localmod.answer", {normal("('', 42)")}},
                 });
    QDir::setCurrent(before);
}

// sys.stdout and sys.stderr are python3's kind of text stream, over raw writers into the
// view, and everything written still shows in the order written.
TEST(PythonPrompt, StreamsAreTextStreams) {
    ConsoleHarness h;
    h.run("import io, sys, os");
    run_steps(
        h, {
               {"type(sys.stdout) is io.TextIOWrapper, type(sys.stderr) is io.TextIOWrapper",
                {normal("(True, True)")}},
               {"sys.stdout.line_buffering, sys.stdout.mode, sys.stdout.encoding, sys.stdout.errors",
                {normal("(True, 'w', 'utf-8', 'strict')")}},
               {"sys.stderr.errors, sys.stdout.name, sys.stderr.name",
                {normal("('backslashreplace', '<stdout>', '<stderr>')")}},
               {"sys.stdout.fileno(), sys.stderr.fileno(), sys.stdout.buffer.raw.fileno()",
                {normal("(1, 2, 1)")}},
               {"sys.stdout.isatty(), sys.stderr.isatty(), isinstance(sys.stdout.buffer.raw, io.RawIOBase)",
                {normal("(True, True, True)")}},
               {"sys.__stdout__ is sys.stdout and sys.__stderr__ is sys.stderr", {normal("True")}},
               {"sys.stdout.reconfigure(line_buffering=True)", {}},
               // A stream the user made buffered shows what it holds when the line ends.
               {"sys.stdout.reconfigure(write_through=False); n = sys.stdout.write('held'); print('first')",
                {normal("first"), normal("held")}},
               {"sys.stdout.reconfigure(write_through=True)", {}},
               {"sys.stdout.write_through", {normal("True")}},
               {"sys.stderr.reconfigure(errors='replace'); n = sys.stderr.write('\\udc80\\n')", {error("?")}},
               {"n = sys.stdout.write('\\udc80')",
                {error("Error: 'utf-8' codec can't encode character '\\udc80' in "
                       "position 0: surrogates not allowed")}},
               // A rewrapped stream writes into the view too.
               {"w = io.TextIOWrapper(sys.stdout.buffer, encoding='utf-8'); n = w.write('re\\n'); b = "
                "w.detach()",
                {normal("re")}},
               // The streams belong to the process: put back as they were for the tests after.
               {"sys.stderr.reconfigure(errors='backslashreplace')", {}},
           });
}

// What the console sets up for signals needs only the C module: `signal`, and the `enum`
// it brings (a quarter of a megabyte), wait until a line imports them.
TEST(PythonPrompt, StartImportsNeitherSignalNorEnum) {
    ConsoleHarness h;
    h.run("import sys");
    run_steps(h, {{"'signal' in sys.modules, 'enum' in sys.modules", {normal("(False, False)")}},
                  {"import signal", {}},
                  {"signal.set_wakeup_fd is sys.modules['_signal'].set_wakeup_fd", {normal("True")}}});
}

// The console wakes its idle thread through Python's wake-up descriptor, which is not the
// user's: they find none set, and one of their own works as under python3.
TEST(PythonPrompt, WakeupDescriptorIsTheUsers) {
    ConsoleHarness h;
    h.run("import signal, os");
    run_steps(h, {
                     {"signal.set_wakeup_fd(-1)", {normal("-1")}},
                     {"signal.set_wakeup_fd(-1)", {normal("-1")}},
                     {"r, w = os.pipe(); os.set_blocking(w, False)", {}},
                     {"signal.set_wakeup_fd(w)", {normal("-1")}},
                     {"signal.set_wakeup_fd(-1) == w", {normal("True")}},
                     {"signal.set_wakeup_fd(-1)", {normal("-1")}},
                 });
    // The console's own is back: a handler runs while idle.
    h.run("old = signal.signal(signal.SIGUSR1, lambda *a: print('usr1'))");
    h.run("import threading; t = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGUSR1)); t.start()");
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (const Line& l : h.lines())
            if (l == normal("usr1")) return true;
        return false;
    }));
}

}  // namespace
}  // namespace corvane::testing
namespace corvane::testing {
namespace {

// Sets an environment variable for one scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() { ::unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
};

// PYTHONSTARTUP runs once, before the start-up scan, by the rules of a line: its names are
// stored, its output shows, an error is one error line and start-up goes on.
TEST(PythonPrompt, StartupFileRunsBeforeTheScan) {
    ScratchDir dir;
    const auto startup = dir.write("startup.py", "import math\nstarted = 'yes'\nprint('from startup')\n");
    ScratchDir program;
    program.write("scan.cvn", "exec_line = 1\nstarted\n");
    {
        ScopedVariable variable("PYTHONSTARTUP", startup.string());
        ConsoleHarness h(console_profile(), std::nullopt, program.path());
        EXPECT_EQ(h.take(), (std::vector<Line>{normal("from startup"), normal("yes")}));
        run_steps(h, {{"started, math.floor(2.5)", {normal("('yes', 2)")}}});
    }
    const auto failing = dir.write("failing.py", "kept = 1\nnot_kept = 2\n1 / 0\n");
    for (const auto& [path, expected] :
         {std::pair{failing.string(), error("Error: division by zero")},
          std::pair{dir.file("missing.py").string(),
                    error(QStringLiteral("Error: [Errno 2] No such file or directory: '%1'")
                              .arg(QString::fromStdString(dir.file("missing.py").string())))},
          std::pair{dir.write("bad.py", "def (\n").string(),
                    error("Error: invalid syntax (bad.py, line 1)")}}) {
        SCOPED_TRACE(path);
        ScopedVariable variable("PYTHONSTARTUP", path);
        ConsoleHarness h(console_profile(), std::nullopt, program.path());
        EXPECT_EQ(h.take(), (std::vector<Line>{expected, error("Error: name 'started' is not defined")}));
        EXPECT_FALSE(h->vars().contains(QStringLiteral("kept")));
    }
}

}  // namespace
}  // namespace corvane::testing
namespace corvane::testing {
namespace {

// Runs a line; each reply it waits for is typed, then Enter (a null reply is Ctrl+D). One
// more than the table has is the end of input, so that a line that asks again cannot hang.
std::vector<Line> run_answering(ConsoleHarness& h, const QString& line,
                                const std::vector<std::optional<QString>>& replies) {
    std::size_t next = 0;
    QTimer timer;
    timer.setInterval(2);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!h->reply_open()) return;
        const std::optional<QString> reply = next < replies.size() ? replies[next] : std::nullopt;
        ++next;
        if (reply) {
            type(h, *reply);
            press(h, Qt::Key_Return);
        } else {
            press(h, Qt::Key_D, Qt::ControlModifier);
        }
    });
    timer.start();
    std::vector<Line> out = h.run(line);
    EXPECT_EQ(next, replies.size()) << "replies asked for";
    return out;
}

struct ReplyCase {
    const char* line;
    std::vector<std::optional<QString>> replies;
    std::vector<Line> writes;
};

// Standard input is the console view while a line reads it: the prompt shows in front of
// the reply, the reply goes to the line (not run, not in the history) and shows in the
// output behind its prompt, Ctrl+D is the end of input, and Python's readers all read so.
TEST(PythonPrompt, StandardInputIsTheConsoleView) {
    ConsoleHarness h;
    h.run("import sys, getpass, code, pdb");
    const std::vector<ReplyCase> cases = {
        {"input('name? ')", {QStringLiteral("Ann")}, {normal("name? Ann"), normal("Ann")}},
        {"repr(sys.stdin.readline())", {QStringLiteral("x y")}, {normal("x y"), normal("'x y\\n'")}},
        {"input('q? ')", {std::nullopt}, {normal("q? "), error("Error: EOF when reading a line")}},
        {"a = input('a? '); b = input('b? '); print(a + b)",
         {QStringLiteral("1"), QStringLiteral("2")},
         {normal("a? 1"), normal("b? 2"), normal("12")}},
        // A password shows no echo, in the console view or the output.
        {"getpass.getpass('pw: ')", {QStringLiteral("secret")}, {normal("pw: "), normal("secret")}},
        {"code.interact(banner='', exitmsg='')",
         {QStringLiteral("6 * 7"), std::nullopt},
         {normal(">>> 6 * 7"), normal("42"), normal(">>> "), error("")}},
        {"x = 5\nbreakpoint()\ny = x * 2\nz = y + 1",
         {QStringLiteral("p x"), QStringLiteral("n"), QStringLiteral("p y"), QStringLiteral("c")},
         {normal("> <console>(3)<module>()"), normal("(Pdb) p x"), normal("5"), normal("(Pdb) n"),
          normal("> <console>(4)<module>()"), normal("(Pdb) p y"), normal("10"), normal("(Pdb) c")}},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.line);
        const QStringList history_before = h->history();
        EXPECT_EQ(run_answering(h, QString::fromUtf8(c.line), c.replies), c.writes);
        EXPECT_EQ(h->history(), history_before);
        EXPECT_FALSE(h->reply_open());
    }
    EXPECT_EQ(h.run("y"), std::vector<Line>{normal("10")});
    // The console view shows each reply behind its prompt; the password is not there.
    const QString view = h->console_plain_text();
    EXPECT_TRUE(view.contains(QStringLiteral("name? Ann\n"))) << view.toStdString();
    EXPECT_TRUE(view.contains(QStringLiteral("(Pdb) p x\n"))) << view.toStdString();
    EXPECT_FALSE(view.contains(QStringLiteral("secret"))) << view.toStdString();
    // After an error line, pdb.pm() reaches its frames; help() is entered and left.
    h.run("def f(): return 1 / 0");
    h.run("f()");
    const std::vector<Line> pm =
        run_answering(h, "pdb.pm()", {QStringLiteral("p 2 + 3"), QStringLiteral("q")});
    EXPECT_NE(std::find(pm.begin(), pm.end(), normal("(Pdb) p 2 + 3")), pm.end());
    EXPECT_NE(std::find(pm.begin(), pm.end(), normal("5")), pm.end());
    const std::vector<Line> helped = run_answering(h, "help()", {QStringLiteral("q")});
    EXPECT_NE(std::find(helped.begin(), helped.end(), normal("help> q")), helped.end());
}

// Up and Down in a reply walk the replies given so far, not the history of lines.
TEST(PythonPrompt, UpInAReplyRecallsReplies) {
    ConsoleHarness h;
    h.run("1 + 1");
    std::size_t asked = 0;
    QTimer timer;
    timer.setInterval(2);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!h->reply_open()) return;
        if (asked++ == 0) {
            type(h, QStringLiteral("first"));
        } else {
            press(h, Qt::Key_Up);
            EXPECT_EQ(h->input_region(), QStringLiteral("first"));
        }
        press(h, Qt::Key_Return);
    });
    timer.start();
    EXPECT_EQ(h.run("input('1? ') + input('2? ')"),
              (std::vector<Line>{normal("1? first"), normal("2? first"), normal("firstfirst")}));
}

}  // namespace
}  // namespace corvane::testing
namespace corvane::testing {
namespace {

// Ctrl+C while a line waits for a reply raises KeyboardInterrupt in it, and the reply line
// is over; with no console window to answer in, input is at its end.
TEST(PythonPrompt, InterruptAndNoWindowEndTheWait) {
    ConsoleHarness h;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!h->reply_open()) return;
        if (QWindow* window = h->console_window()->windowHandle())
            QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    });
    timer.start();
    EXPECT_EQ(h.run("input('wait? ')"), (std::vector<Line>{normal("wait? "), error("KeyboardInterrupt")}));
    timer.stop();
    EXPECT_FALSE(h->reply_open());
    EXPECT_EQ(h.run("6 * 7"), std::vector<Line>{normal("42")});
    h->console_window()->hide();
    EXPECT_EQ(h.run("input('gone? ')"),
              (std::vector<Line>{normal("gone? "), error("Error: EOF when reading a line")}));
}

}  // namespace
}  // namespace corvane::testing
namespace corvane::testing {
namespace {

// A start-up script's line reads standard input as a typed line does.
TEST(PythonPrompt, ScriptLinesReadTheConsoleView) {
    ScratchDir dir;
    const auto script = dir.write("ask.cvn", "who = input('who? ')\nprint('hello ' + who)\n");
    int answered = 0;
    QTimer timer;
    timer.setInterval(2);
    // The console is still being made while its start-up script runs: its view is found
    // among the widgets, and the reply line by its prompt.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* view = dynamic_cast<ConsoleView*>(widget);
            if (!view || !view->toPlainText().endsWith(QStringLiteral("who? "))) continue;
            ++answered;
            QTest::keyClicks(view, QStringLiteral("Bo"));
            QTest::keyClick(view, Qt::Key_Return);
        }
    });
    timer.start();
    ConsoleHarness h(console_profile(), script);
    timer.stop();
    EXPECT_EQ(h.take(), (std::vector<Line>{normal("who? Bo"), normal("hello Bo")}));
    EXPECT_EQ(answered, 1);
}

}  // namespace
}  // namespace corvane::testing
