// Python as python3 runs it, inside the console: lines run on Python's main thread, the
// user's waits and signal table are the user's own, forked children end as python3's do
// and their output shows in the parent, sys.stdout and sys.stderr write into the output
// view, standard input is empty and sys.executable names a python3.
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <QString>

#include <vector>

namespace corvane::testing {
namespace {

// A table of lines run in order; for each, the lines it must write.
struct Step {
    const char* line;
    std::vector<Line> writes;
};

void run_steps(ConsoleHarness& h, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        EXPECT_EQ(h.run(QString::fromUtf8(step.line)), step.writes);
    }
}

// Lines run on Python's main thread, with the user's own signal table.
TEST(PythonMainThread, UsersSignalTable) {
    ConsoleHarness h;
    run_steps(h, {
        {"import threading, signal, time, os, ctypes, select", {}},
        {"threading.current_thread() is threading.main_thread()", {normal("True")}},
        // Nothing of the console's own sits in the signal table.
        {"signal.getsignal(signal.SIGURG) == signal.SIG_DFL", {normal("True")}},
        {"signal.getsignal(signal.SIGINT) == signal.SIG_DFL", {normal("True")}},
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
        // An error in the child is its own; it reaches the parent's window as one.
        {"pid = os.fork(); pid == 0 and 1 / 0; r = os.waitpid(pid, 0)",
         {error("Error: division by zero")}},
        {"os.waitstatus_to_exitcode(r[1])", {normal("1")}},
        // The child's streams too, line by line.
        {"pid = os.fork(); pid == 0 and sys.stdout.write('out '); pid == 0 and print('x'); "
         "pid == 0 and sys.stderr.write('err\\n'); r = pid and os.waitpid(pid, 0)",
         {normal("out "), normal("x"), error("err")}},
        // multiprocessing's fork start method, with the console's `print` as its target.
        {"p = mp.get_context('fork').Process(target=print, args=('from child',)); p.start(); p.join()",
         {normal("from child")}},
        {"p.exitcode", {normal("0")}},
    });
    EXPECT_FALSE(h->closed());
    EXPECT_TRUE(h->output_window() && h->output_window()->isVisible());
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
        // Standard input is empty: input() meets its end at once.
        {"input('name? ')", {normal("name? "), error("Error: EOF when reading a line")}},
        {"sys.stdin.read()", {normal("")}},
        // Whatever the program was started from (a terminal nobody types into): a child
        // process that reads its input meets the end too.
        {"os.readlink('/proc/self/fd/0')", {normal("/dev/null")}},
    });
}

}  // namespace
}  // namespace corvane::testing
