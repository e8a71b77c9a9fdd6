// Python as python3 runs it, inside the console: lines run on Python's main thread, the
// user's waits and signal table are the user's own, forked children end as python3's do
// and their output shows in the parent, sys.stdout and sys.stderr write into the output
// view, standard input is empty and sys.executable names a python3.
#include "support/fixtures.h"

#include "core/descriptor_output.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace corvane::testing {
namespace {

// Lines run on Python's main thread, with the user's own signal table.
TEST(PythonMainThread, UsersSignalTable) {
    ConsoleHarness h;
    run_steps(h, {
        {"import threading, signal, time, os, ctypes, select", {}},
        {"threading.current_thread() is threading.main_thread()", {normal("True")}},
        // Nothing of the console's own sits in the signal table.
        {"signal.getsignal(signal.SIGURG) == signal.SIG_DFL", {normal("True")}},
        // SIGINT raises KeyboardInterrupt, as in python3.
        {"signal.getsignal(signal.SIGINT) is signal.default_int_handler", {normal("True")}},
        // A handler of the user's own is installed and called on this thread.
        {"hits = []; signal.signal(signal.SIGUSR1, lambda *a, hits=hits: hits.append(1)); os.kill(os.getpid(), signal.SIGUSR1); time.sleep(0.05)", {}},
        {"hits", {normal("[1]")}},
        {"signal.signal(signal.SIGUSR1, signal.SIG_DFL) is not None", {normal("True")}},
    });
}

// Output shown while a line waits must not cut the user's waits short: each wait below
// follows two quick prints, whose painting falls due while it waits.
TEST(PythonMainThread, UsersWaitsAreNotCutShort) {
    ConsoleHarness h;
    h.run("import signal, time, os, ctypes, select");
    run_steps(h, {
        {"print('a'); print('b'); t0 = time.monotonic(); r = ctypes.CDLL(None).usleep(1500000); "
         "el = time.monotonic() - t0",
         {normal("a"), normal("b")}},
        {"(r, el >= 1.45)", {normal("(0, True)")}},
        {"print('a'); print('b'); left = ctypes.CDLL(None).sleep(2)", {normal("a"), normal("b")}},
        {"left", {normal("0")}},
        {"signal.signal(signal.SIGALRM, lambda *a: None); signal.setitimer(signal.ITIMER_REAL, 1.5); "
         "print('a'); print('b'); t0 = time.monotonic(); signal.pause(); el = time.monotonic() - t0",
         {normal("a"), normal("b")}},
        {"el >= 1.45", {normal("True")}},
        {"signal.signal(signal.SIGALRM, signal.SIG_DFL) is not None", {normal("True")}},
        // A wake-up fd hears of the signals the process takes, and of nothing else.
        {"rfd, wfd = os.pipe(); os.set_blocking(wfd, False); old = signal.set_wakeup_fd(wfd)", {}},
        {"print('a'); print('b'); time.sleep(0.5); print('c')", {normal("a"), normal("b"), normal("c")}},
        {"select.select([rfd], [], [], 0)[0]", {normal("[]")}},
        {"signal.set_wakeup_fd(old) == wfd", {normal("True")}},
    });
}

// A forked child ends as python3's does, and its output shows in the parent.
TEST(PythonForks, ChildEndsAndItsOutputShows) {
    capture_descriptors();
    ConsoleHarness h;
    h.run("import os, sys, multiprocessing as mp");
    run_steps(h, {
        // The child's print shows in the parent's window; its own status is its own.
        {"pid = os.fork(); pid == 0 and print('from child'); pid == 0 and sys.exit(3); r = os.waitpid(pid, 0)",
         {normal("from child")}},
        {"os.waitstatus_to_exitcode(r[1])", {normal("3")}},
        // A child whose line simply ends ends with it, with status 0, as a script's end.
        {"pid = os.fork(); r = pid and os.waitpid(pid, 0)", {}},
        {"os.waitstatus_to_exitcode(r[1])", {normal("0")}},
        // An error in the child is its own; it reaches the parent's window through the
        // terminal, which does not tell 1 from 2.
        {"pid = os.fork(); pid == 0 and 1 / 0; r = os.waitpid(pid, 0)",
         {normal("Error: division by zero")}},
        {"os.waitstatus_to_exitcode(r[1])", {normal("1")}},
        // The child's streams too, line by line.
        {"pid = os.fork(); pid == 0 and sys.stdout.write('out '); pid == 0 and print('x'); "
         "pid == 0 and sys.stderr.write('err\\n'); r = pid and os.waitpid(pid, 0)",
         {normal("out "), normal("x"), normal("err")}},
        // multiprocessing's fork start method, with the console's `print` as its target.
        {"p = mp.get_context('fork').Process(target=print, args=('from child',)); p.start(); p.join()",
         {normal("from child")}},
        {"p.exitcode", {normal("0")}},
    });
    // A child that crashes with faulthandler on: its report shows in the parent's window,
    // as python3's child's shows in the terminal, and it ends by the signal.
    const std::vector<Line> crash = h.run(
        "import faulthandler, ctypes, signal; faulthandler.enable(); pid = os.fork()\n"
        "if pid == 0: ctypes.string_at(0)\n"
        "r = os.waitpid(pid, 0); faulthandler.disable()");
    EXPECT_NE(std::find(crash.begin(), crash.end(), normal("Fatal Python error: Segmentation fault")), crash.end())
        << ::testing::PrintToString(crash);
    EXPECT_EQ(h.run("os.WTERMSIG(r[1]) == signal.SIGSEGV"), std::vector<Line>{normal("True")});
    EXPECT_FALSE(h->closed());
    EXPECT_TRUE(h->output_window() && h->output_window()->isVisible());
    EXPECT_EQ(h.run("6 * 7"), std::vector<Line>{normal("42")});
}

// Waits, serving events, until the output holds the line; false after 10 s.
bool output_shows(ConsoleHarness& h, const Line& line) {
    return QTest::qWaitFor(
        [&] {
            const std::vector<Line> all = h.lines();
            return std::find(all.begin(), all.end(), line) != all.end();
        },
        10000);
}

// Reaps a child within 10 s, or says it is still running, without hanging the test.
constexpr const char* kReap =
    "def reap(pid, os=os, time=time):\n"
    "    for _ in range(1000):\n"
    "        p, s = os.waitpid(pid, os.WNOHANG)\n"
    "        if p: return os.waitstatus_to_exitcode(s)\n"
    "        time.sleep(0.01)\n"
    "    return 'still running'";

// Children of every kind end as python3's do and their output arrives whole: a child
// forked from a thread, a grandchild, two children writing at once, a line longer than a
// pipe takes at once, and output that comes after the parent's line has ended.
TEST(PythonForks, ChildrenOfEveryKind) {
    capture_descriptors();
    ConsoleHarness h;
    h.run("import os, sys, time, threading");
    h.run(kReap);
    run_steps(h, {
        // The child has only the forking thread; when it ends, so does the child, with 0,
        // without running the parent's teardown.
        {"st = []; t = threading.Thread(target=lambda os=os, st=st: st.append(os.fork())); t.start(); t.join()", {}},
        {"reap(st[0])", {normal("0")}},
        {"pid = os.fork()\n"
         "if pid == 0:\n"
         "    g = os.fork()\n"
         "    if g == 0: print('grandchild'); os._exit(0)\n"
         "    os.waitpid(g, 0); print('child')\n"
         "else:\n"
         "    r = reap(pid)",
         {normal("grandchild"), normal("child")}},
        {"r", {normal("0")}},
        {"pid = os.fork()\n"
         "if pid == 0: print('x' * 100000)\n"
         "else: r = reap(pid)",
         {normal(QString(100000, QLatin1Char('x')))}},
    });
    // Two children at once: every line arrives whole, each child's in its order.
    const std::vector<Line> both = h.run("a = os.fork()\n"
          "if a == 0:\n"
          "    for i in range(2000): print(f'a{i}')\n"
          "b = a and os.fork()\n"
          "if b == 0 and a:\n"
          "    for i in range(2000): print(f'b{i}')\n"
          "if a and b: ra, rb = reap(a), reap(b)");
    std::vector<QString> a_lines, b_lines;
    for (const Line& line : both) {
        if (line.text.startsWith(QLatin1Char('a'))) a_lines.push_back(line.text);
        else if (line.text.startsWith(QLatin1Char('b'))) b_lines.push_back(line.text);
        else ADD_FAILURE() << "a line cut or mixed: " << line.text.toStdString();
    }
    ASSERT_EQ(a_lines.size(), 2000u);
    ASSERT_EQ(b_lines.size(), 2000u);
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(a_lines[i], QStringLiteral("a%1").arg(i));
        EXPECT_EQ(b_lines[i], QStringLiteral("b%1").arg(i));
    }
    EXPECT_EQ(h.run("(ra, rb)"), std::vector<Line>{normal("(0, 0)")});
    // Output that comes after the parent's line has ended still shows.
    EXPECT_EQ(h.run("late = os.fork()\nif late == 0: time.sleep(0.3); print('late')"), std::vector<Line>{});
    EXPECT_TRUE(output_shows(h, normal("late")));
    EXPECT_EQ(h.run("reap(late)"), std::vector<Line>{normal("0")});
}

// What a line writes to descriptors 1 and 2 shows as normal text, as a terminal shows it, in
// order with its prints, by whatever way it gets there.
TEST(PythonDescriptors, WritesShowInOrderWithPrints) {
    capture_descriptors();
    ConsoleHarness h;
    h.run("import os, sys, subprocess, ctypes, faulthandler, multiprocessing as mp");
    run_steps(h, {
        {"n = os.write(1, b'one\\n'); print('two'); n = os.write(2, b'three\\n'); print('four')",
         {normal("one"), normal("two"), normal("three"), normal("four")}},
        {"r = os.system('echo hi'); print('after')", {normal("hi"), normal("after")}},
        {"r = subprocess.run(['echo', 'sub']); print('after')", {normal("sub"), normal("after")}},
        {"r = subprocess.run(['sh', '-c', 'echo to err >&2'], stdout=sys.stdout, stderr=sys.stderr)",
         {normal("to err")}},
        {"r = ctypes.CDLL(None).dprintf(1, b'c code %d\\n', 7); print('after')",
         {normal("c code 7"), normal("after")}},
        // C code called again through the function it looked up, in the same line.
        {"f = ctypes.CDLL(None).dprintf\nfor i in range(3): r = f(1, b'c %d\\n', i); print(i)",
         {normal("c 0"), normal("0"), normal("c 1"), normal("1"), normal("c 2"), normal("2")}},
        {"sys.stdout.fileno(), sys.stderr.fileno(), sys.stdout.buffer.fileno()", {normal("(1, 2, 1)")}},
        // The bytes side: UTF-8, a character split across writes joined, bad bytes replaced.
        {"n = sys.stdout.buffer.write(b'\\xc3'); n = sys.stdout.buffer.write(b'\\xa9 split\\n')",
         {normal(QStringLiteral("\u00e9 split"))}},
        {"n = sys.stderr.buffer.write(b'bad \\xff\\n')", {error(QStringLiteral("bad \ufffd"))}},
        // Pythons started from a line write as to a terminal: a pool's workers, ended by
        // a signal as the pool closes, have shown what they printed.
        {"import builtins\nwith mp.get_context('spawn').Pool(1) as p: r = p.map(builtins.print, ['from a worker'])",
         {normal("from a worker")}},
        // A write without a line break shows when the line ends.
        {"n = os.write(1, b'no break'); x = 1", {normal("no break")}},
        {"faulthandler.enable()", {}},
        {"faulthandler.is_enabled()", {normal("True")}},
    });
    const std::vector<Line> dump = h.run("faulthandler.dump_traceback(all_threads=False)");
    ASSERT_FALSE(dump.empty());
    EXPECT_EQ(dump.front().tag, LineTag::None);
    EXPECT_EQ(dump.front().text, QStringLiteral("Stack (most recent call first):"));
    // A subprocess's flood arrives whole.
    const std::vector<Line> flood = h.run("r = subprocess.run(['seq', '30000'])");
    ASSERT_EQ(flood.size(), 30000u);
    EXPECT_EQ(flood.front(), normal("1"));
    EXPECT_EQ(flood.back(), normal("30000"));
}

// Descriptors 1 and 2 are one terminal: a child's writes to both keep their order, and
// children see a terminal of the view's size with line-buffered C stdio.
TEST(PythonDescriptors, OneTerminalBehindBoth) {
    capture_descriptors();
    ConsoleHarness h;
    h.run("import os, sys, subprocess");
    run_steps(h, {
        {"r = subprocess.run(['sh', '-c', 'echo 1; echo 2 >&2; echo 3; echo 4 >&2; echo 5; echo 6 >&2'])",
         {normal("1"), normal("2"), normal("3"), normal("4"), normal("5"), normal("6")}},
        {"r = subprocess.run([sys.executable, '-c', 'import warnings; warnings.warn(\"careful\"); print(\"result\")'])",
         {normal("<string>:1: UserWarning: careful"), normal("result")}},
        {"r = os.system('ls -d /nonexistent-corvane /tmp')",
         {normal("ls: cannot access '/nonexistent-corvane': No such file or directory"), normal("/tmp")}},
        {"r = subprocess.run([sys.executable, '-c', 'import os; print(os.isatty(1), os.isatty(2))'])",
         {normal("True True")}},
        // The console's own streams are the terminal's too.
        {"sys.stdout.isatty(), sys.stderr.isatty()", {normal("(True, True)")}},
        // C stdio of a child writes each line at once: the parent reads it while the
        // child still runs.
        {"import time\np = subprocess.Popen(['sh', '-c', '(echo early; sleep 2) | sed s/e/E/']); time.sleep(0.5); "
         "print('meanwhile'); r = p.wait()",
         {normal("Early"), normal("meanwhile")}},
    });
    // The terminal is as large as the view shows, in characters.
    const auto [columns, rows] = descriptor_output::terminal_size();
    EXPECT_GT(columns, 20);
    const QString size = QStringLiteral("(%1, %2)").arg(columns).arg(rows);
    EXPECT_EQ(h.run("r = subprocess.run([sys.executable, '-c', 'import os; print(tuple(os.get_terminal_size()))'])"),
              std::vector<Line>{normal(size)});
    EXPECT_EQ(h.run("tuple(os.get_terminal_size(2))"), std::vector<Line>{normal(size)});
    // The children's pagers print.
    EXPECT_EQ(h.run("r = os.system('echo $PAGER $GIT_PAGER $MANPAGER')"),
              std::vector<Line>{normal("cat cat cat")});
}

// Text without a line break shows at once as the open last line; "\r" rewrites it, so a
// progress bar stays one row; a line printed while it is open starts a row of its own;
// colours become spans and no escape shows. From Python's streams and the terminal alike.
TEST(PythonStreams, TheOpenLineAsATerminalShowsIt) {
    capture_descriptors();
    ConsoleHarness h;
    h.run("import os, sys, time");
    QString during;
    QTimer::singleShot(400, [&] { during = h->output_log().text(); });
    EXPECT_EQ(h.run("n = sys.stdout.write('waiting...'); time.sleep(1); n = sys.stdout.write(' done\\n')"),
              std::vector<Line>{normal("waiting... done")});
    EXPECT_TRUE(during.endsWith(QStringLiteral("waiting..."))) << during.right(40).toStdString();
    run_steps(h, {
                     {"for i in range(2001): n = sys.stdout.write(f'\\r{i / 20:.0f}%')", {normal("100%")}},
                     {"n = sys.stdout.write('50%\\r'); print('printed'); n = sys.stdout.write('next\\n')",
                      {normal("50%"), normal("printed"), normal("next")}},
                     {"n = sys.stdout.write('abc\\b\\bX\\n')", {normal("aXc")}},
                     {"r = os.system(\"printf 'through the terminal\\\\r0%%\\\\r100%%\\\\033[K\\\\n'\")",
                      {normal("100%")}},
                     {"n = sys.stdout.write('\\x1b[31mred\\x1b[0m \\x1b]0;a title\\x07plain\\x1b[2J\\n')",
                      {normal("red plain")}},
                     {"r = os.system(\"printf '\\\\033[1;32mgreen\\\\033[0m\\\\n'\")", {normal("green")}},
                     {"print('\\x1b[34mblue\\x1b[0m', 'info')", {info("blue")}},
                 });
    const OutputLog& log = h->output_log();
    auto spans_of = [&](const QString& text) {
        for (qsizetype i = log.line_count() - 1; i >= 0; --i)
            if (log.line(i) == text) return log.spans(i);
        ADD_FAILURE() << "no line " << text.toStdString();
        return StyleSpans{};
    };
    TextStyle red, green, blue;
    red.foreground = 0xcd0000, red.has_foreground = true;
    // (Bold shows the basic colours bright, as terminals do.)
    green.foreground = 0x00ff00, green.has_foreground = true, green.bold = true;
    blue.foreground = 0x0000ee, blue.has_foreground = true;
    EXPECT_EQ(spans_of(QStringLiteral("red plain")), (StyleSpans{{0, style_id(red)}, {3, plain_style}}));
    EXPECT_EQ(spans_of(QStringLiteral("green")), (StyleSpans{{0, style_id(green)}}));
    EXPECT_EQ(spans_of(QStringLiteral("blue")), (StyleSpans{{0, style_id(blue)}}));
    EXPECT_TRUE(spans_of(QStringLiteral("100%")).empty());
    // A line left open stays the last row until the line ends, and then is a line.
    EXPECT_EQ(h.run("n = sys.stdout.write('left open')"), std::vector<Line>{normal("left open")});
    EXPECT_EQ(h.run("6 * 7"), std::vector<Line>{normal("42")});
}

// The user's signal handlers run while no line runs, as at python3's prompt.
TEST(PythonSignals, HandlersRunWhileIdle) {
    ConsoleHarness h;
    h.run("import signal");
    h.run("old = signal.signal(signal.SIGALRM, lambda *a: print('alarm')); r = signal.setitimer(signal.ITIMER_REAL, 0.2)");
    EXPECT_TRUE(output_shows(h, normal("alarm")));
    // A handler that fails is reported as python3 reports it, and the console goes on.
    h.run("old = signal.signal(signal.SIGALRM, lambda *a: 1 / 0); r = signal.setitimer(signal.ITIMER_REAL, 0.2)");
    EXPECT_TRUE(output_shows(h, error("ZeroDivisionError: division by zero")));
    h.run("old = signal.signal(signal.SIGALRM, signal.SIG_DFL)");
    EXPECT_EQ(h.run("6 * 7"), std::vector<Line>{normal("42")});
}

// sys.executable runs code, and children of the spawn start method.
TEST(PythonProcess, SysExecutableRunsChildren) {
    ConsoleHarness h;
    h.run("import subprocess, sys, multiprocessing as mp, time");
    run_steps(h, {
        {"subprocess.run([sys.executable, '-c', 'print(6*7)'], capture_output=True, text=True).stdout",
         {normal("42"), normal("")}},
        {"p = mp.get_context('spawn').Process(target=time.sleep, args=(0,)); p.start(); p.join()", {}},
        {"p.exitcode", {normal("0")}},
    });
}

// What Python writes shows in the output, in order.
TEST(PythonStreams, WritesShowInOrder) {
    ConsoleHarness h;
    h.run("import os, sys, pprint, warnings, logging");
    run_steps(h, {
        {"n = sys.stdout.write('out\\n')", {normal("out")}},
        {"n = sys.stderr.write('err\\n')", {error("err")}},
        // print inside a function is Python's own print, whose file is sys.stdout.
        {"f = lambda: print('in f'); f()", {normal("in f")}},
        {"pprint.pprint({'a': 1})", {normal("{'a': 1}")}},
        // A line left open is closed before any other line, and when the line ends.
        {"n = sys.stdout.write('ab'); print('x'); n = sys.stdout.write('c'); n = sys.stdout.write('d')",
         {normal("ab"), normal("x"), normal("cd")}},
        {"n = sys.stdout.write('o'); n = sys.stderr.write('e\\n')", {normal("o"), error("e")}},
        {"warnings.warn('careful')", {error("<console>:1: UserWarning: careful")}},
        {"logging.getLogger('t').error('logged')", {error("logged")}},
        // Standard input is the console view (tests/python_prompt_test.cpp), no terminal.
        {"sys.stdin.isatty(), sys.stdin.fileno(), sys.stdin.name", {normal("(False, 0, '<stdin>')")}},
        // Whatever the program was started from (a terminal nobody types into): a child
        // process that reads its input meets the end too.
        {"os.readlink('/proc/self/fd/0')", {normal("/dev/null")}},
    });
}

}  // namespace
}  // namespace corvane::testing
