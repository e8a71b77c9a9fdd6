// The real programs, started as child processes: how a run ends during start-up (the
// start-up script, a scanned file, exit requests of Python code) and what happens with
// no display at all. Each child gets a working folder of its own.
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

#include <signal.h>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString err;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "finished=" << o.finished << " crashed=" << (o.status == QProcess::CrashExit)
              << " code=" << o.code << " stderr=\"" << o.err.toStdString() << "\"";
}

QProcessEnvironment offscreen_environment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Starts the program and waits for it to end by itself. The deadline is generous: the
// cases here never enter the main loop, so a child still running then never would end.
Outcome run_program(const fs::path& program, const QStringList& args, const fs::path& working_folder,
                    const QProcessEnvironment& env = offscreen_environment()) {
    QProcess process;
    process.setProgram(QString::fromStdString(program.native()));
    process.setArguments(args);
    process.setWorkingDirectory(QString::fromStdString(working_folder.native()));
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    Outcome out;
    if (!process.waitForStarted(30000)) return out;
    out.finished = process.waitForFinished(30000);
    if (!out.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    out.status = process.exitStatus();
    out.code = process.exitCode();
    out.err = QString::fromLocal8Bit(process.readAllStandardError());
    return out;
}

struct Program {
    const char* name;
    fs::path binary;
};
const Program kConsole{"console", CORVANE_CONSOLE_BIN};
const Program kConsolePlain{"console-plain", CORVANE_CONSOLE_PLAIN_BIN};

// The start-up scan reads the executable's own folder, so a program that should find
// scanned files runs as a copy inside a scratch folder.
fs::path copy_into(const Program& program, const ScratchDir& folder) {
    const fs::path copy = folder.file(program.binary.filename().native());
    fs::copy_file(program.binary, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all, fs::perm_options::add);
    return copy;
}

// ---------------------------------------------------------------------------------------

TEST(ProgramTest, StartupScriptEndsTheRunWithTheRightStatus) {
    struct Case {
        const Program* program;
        const char* what;
        std::string script;
        int code;
        const char* on_stderr;  // text that must appear on stderr, or nullptr
    };
    // Every script first leaves a mark, so that a run that ended for some other reason
    // (a failed start) does not pass; whatever follows the ending line must never run.
    const std::string mark = "open('before', 'w').write('x')\n";
    const std::string later = "open('after', 'w').write('x')\n";
    const Case cases[] = {
        {&kConsole, "exit command", mark + "exit\n" + later, 0, nullptr},
        {&kConsole, "exit()", mark + "exit()\n" + later, 0, nullptr},
        {&kConsole, "sys.exit(3)", mark + "import sys; sys.exit(3)\n" + later, 3, nullptr},
        {&kConsole, "sys.exit('bye')", mark + "import sys; sys.exit('bye')\n" + later, 1, "bye"},
        {&kConsole, "exit request inside a nested script", mark + "run inner.cvn\n" + later, 3, nullptr},
        {&kConsolePlain, "exit()", mark + "exit()\n" + later, 0, nullptr},
        {&kConsolePlain, "sys.exit(3)", mark + "import sys; sys.exit(3)\n" + later, 3, nullptr},
        {&kConsolePlain, "sys.exit('bye')", mark + "import sys; sys.exit('bye')\n" + later, 1, "bye"},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.program->name) + ", " + c.what;
        ScratchDir work;
        work.write("startup.cvn", c.script);
        work.write("inner.cvn", "import sys; sys.exit(3)\n" + later);
        const Outcome out = run_program(c.program->binary, {QStringLiteral("startup.cvn")}, work.path());
        ASSERT_TRUE(out.finished) << label << ": still running, so the main loop was entered";
        EXPECT_EQ(out.status, QProcess::NormalExit) << label << ": " << out;
        EXPECT_EQ(out.code, c.code) << label << ": " << out;
        if (c.on_stderr)
            EXPECT_TRUE(out.err.contains(QString::fromUtf8(c.on_stderr))) << label << ": " << out;
        EXPECT_TRUE(fs::exists(work.file("before"))) << label;
        EXPECT_FALSE(fs::exists(work.file("after"))) << label;
    }
}

// Endings whose status python3 decides for itself: a flush that fails at the end (120),
// and a daemon thread caught in the console's `print` while the interpreter is finalised,
// which must neither abort nor change the status the ending asked for.
TEST(ProgramTest, EndingsEndWithPython3sStatus) {
    struct Case {
        const char* what;
        std::string script;
        int runs;
        int status;  // python3's, checked too, so that the comparison means something
    };
    const std::string daemon =
        "import threading, time\n"
        "S = type('S', (), {'__str__': lambda s, t=time: (t.sleep(0.01), 'x')[1]})\n"
        "threading.Thread(target=lambda p=print, S=S: [p(S()) for _ in iter(int, 1)], daemon=True).start()\n"
        "time.sleep(0.3)\n";
    const Case cases[] = {
        {"failed final flush",
         "import sys; sys.stdout = open('/dev/full', 'w'); n = sys.stdout.write('hello')\n"
         "import sys; sys.exit(0)\n",
         1, 120},
        {"daemon thread printing, exit()", daemon + "exit()\n", 3, 0},
        {"daemon thread printing, sys.exit(3)", daemon + "import sys; sys.exit(3)\n", 3, 3},
    };
    for (const Case& c : cases) {
        ScratchDir work;
        work.write("startup.cvn", c.script);
        // python3 runs the same lines as a script; the console's `print` is builtins.print
        // there, which takes the same one argument.
        work.write("same.py", c.script);
        const Outcome python3 = run_program("/usr/bin/python3", {QStringLiteral("same.py")}, work.path());
        ASSERT_TRUE(python3.finished) << c.what;
        EXPECT_EQ(python3.code, c.status) << c.what << ": " << python3;
        for (int run = 0; run < c.runs; ++run) {
            const Outcome out = run_program(kConsole.binary, {QStringLiteral("startup.cvn")}, work.path());
            ASSERT_TRUE(out.finished) << c.what;
            EXPECT_EQ(out.status, QProcess::NormalExit) << c.what << ": " << out;
            EXPECT_EQ(out.code, python3.code)
                << c.what << ", run " << run << ": " << out << " python3: " << python3;
        }
    }
}

TEST(ProgramTest, ArgumentsBehindTheFirstAreIgnored) {
    // Options that the windowing toolkit would take for itself, were it shown them.
    ScratchDir work;
    work.write("startup.cvn", "import sys; sys.exit(3)\n");
    for (const Program* program : {&kConsole, &kConsolePlain}) {
        const Outcome out = run_program(
            program->binary,
            {QStringLiteral("startup.cvn"), QStringLiteral("-platform"), QStringLiteral("no-such-platform")},
            work.path());
        ASSERT_TRUE(out.finished) << program->name;
        EXPECT_EQ(out.status, QProcess::NormalExit) << program->name << ": " << out;
        EXPECT_EQ(out.code, 3) << program->name << ": " << out;
    }
}

// A crash in C code leaves on the standard error the program was started with what the
// crashing line printed, whether the window had already shown it or not, then what it
// wrote to descriptor 2, then faulthandler's report, in that order, as python3 leaves them
// on its terminal; and the program ends by the signal.
TEST(ProgramTest, CrashLeavesTheLinesOutputBehind) {
    struct Case {
        const char* what;
        const char* pause;  // between the writes: time for the window to take them in
    };
    const Case cases[] = {{"taken into the window", "time.sleep(0.5)"}, {"still on their way", "pass"}};
    for (const Case& c : cases) {
        ScratchDir work;
        const std::string pause = c.pause;
        work.write("startup.cvn",
                   "import faulthandler, os, ctypes, time; faulthandler.enable()\n"
                   "print('an earlier line')\n"
                   "n = os.write(2, b'an earlier write\\n'); " +
                       pause +
                       "\n"
                       "print('printed before the crash'); " +
                       pause +
                       "; "
                       "n = os.write(2, b'written before the crash\\n'); " +
                       pause + "; ctypes.string_at(0)\n");
        const Outcome out = run_program(kConsole.binary, {QStringLiteral("startup.cvn")}, work.path());
        ASSERT_TRUE(out.finished) << c.what;
        EXPECT_EQ(out.status, QProcess::CrashExit) << c.what << ": " << out;
        const qsizetype printed = out.err.indexOf(QStringLiteral("printed before the crash\n"));
        const qsizetype written = out.err.indexOf(QStringLiteral("written before the crash\n"));
        const qsizetype report = out.err.indexOf(QStringLiteral("Fatal Python error: Segmentation fault"));
        EXPECT_GE(printed, 0) << c.what << ": " << out;
        EXPECT_GT(written, printed) << c.what << ": " << out;
        EXPECT_GT(report, written) << c.what << ": " << out;
        EXPECT_EQ(out.err.count(QStringLiteral("printed before the crash")), 1) << c.what << ": " << out;
    }
}

// Python reads its environment as python3 started from the same shell does: PYTHONPATH,
// and the active virtual environment (its packages, sys.prefix, sys.executable), unless that
// was made from another Python version, which is left alone.
TEST(ProgramTest, PythonEnvironmentIsPython3s) {
    ScratchDir modules;
    modules.write("corvane_probe.py", "value = 1\n");
    ScratchDir work;
    work.write("startup.cvn",
               "import sys, importlib.util\n"
               "sys.exit(4 if importlib.util.find_spec('corvane_probe') else 5)\n");
    QProcessEnvironment env = offscreen_environment();
    env.insert(QStringLiteral("PYTHONPATH"), QString::fromStdString(modules.path().native()));
    Outcome out = run_program(kConsole.binary, {QStringLiteral("startup.cvn")}, work.path(), env);
    ASSERT_TRUE(out.finished) << out;
    EXPECT_EQ(out.code, 4) << out;

    ScratchDir venvs;
    const fs::path venv = venvs.file("venv");
    QProcess make;
    make.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-m"), QStringLiteral("venv"), QStringLiteral("--without-pip"),
                QString::fromStdString(venv.native())});
    ASSERT_TRUE(make.waitForFinished(60000) && make.exitCode() == 0)
        << make.readAllStandardError().toStdString();
    // lib/python3.N/site-packages, N the embedded Python's, as python3 made it.
    fs::path site;
    for (const auto& entry : fs::directory_iterator(venv / "lib")) site = entry.path() / "site-packages";
    ASSERT_TRUE(fs::is_directory(site)) << site;
    const std::string version = site.parent_path().filename().string().substr(6);
    {
        QFile probe(QString::fromStdString((site / "corvane_venv_probe.py").native()));
        ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
        probe.write("value = 1\n");
    }
    work.write("startup.cvn",
               "import sys, importlib.util\n"
               "found = importlib.util.find_spec('corvane_venv_probe') is not None\n"
               "sys.exit(7 if found and sys.prefix == '" +
                   venv.native() + "' and sys.executable.startswith('" + venv.native() +
                   "/') else 8 if found else 9)\n");
    env = offscreen_environment();
    env.insert(QStringLiteral("VIRTUAL_ENV"), QString::fromStdString(venv.native()));
    env.insert(QStringLiteral("PATH"), QString::fromStdString((venv / "bin").native()) + QLatin1Char(':') +
                                           env.value(QStringLiteral("PATH")));
    out = run_program(kConsole.binary, {QStringLiteral("startup.cvn")}, work.path(), env);
    ASSERT_TRUE(out.finished) << out;
    EXPECT_EQ(out.code, 7) << "7: the venv is used; 8: its packages but not its prefix; 9: not used. " << out;

    // The same environment said to come from another Python: not used, and the run goes on.
    {
        QFile cfg(QString::fromStdString((venv / "pyvenv.cfg").native()));
        ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
        QByteArray text = cfg.readAll();
        cfg.close();
        text.replace("version = " + QByteArray::fromStdString(version), "version = 2.7");
        text.replace("version_info = " + QByteArray::fromStdString(version), "version_info = 2.7");
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cfg.write(text);
    }
    out = run_program(kConsole.binary, {QStringLiteral("startup.cvn")}, work.path(), env);
    ASSERT_TRUE(out.finished) << out;
    EXPECT_EQ(out.code, 9) << out;
}

TEST(ProgramTest, ExitRequestInAScannedFileEndsTheProgram) {
    for (const Program* program : {&kConsole, &kConsolePlain}) {
        ScratchDir folder;
        const fs::path copy = copy_into(*program, folder);
        folder.write("boot.cvn", "exec\nimport sys; sys.exit(5)\n");
        ScratchDir work;  // the current working folder plays no part in the scan
        const Outcome out = run_program(copy, {}, work.path());
        ASSERT_TRUE(out.finished) << program->name;
        EXPECT_EQ(out.status, QProcess::NormalExit) << program->name << ": " << out;
        EXPECT_EQ(out.code, 5) << program->name << ": " << out;
    }
}

TEST(ProgramTest, ExitInAScannedFileSkipsTheStartupScript) {
    ScratchDir folder;
    const fs::path copy = copy_into(kConsole, folder);
    ScratchDir work;
    work.write("startup.cvn", "open('marker', 'w').write('x')\nexit\n");

    // Without the scanned exit the start-up script leaves its marker and ends the run.
    Outcome out = run_program(copy, {QStringLiteral("startup.cvn")}, work.path());
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.code, 0) << out;
    ASSERT_TRUE(fs::exists(work.file("marker")));
    fs::remove(work.file("marker"));

    folder.write("stop.cvn", "exec\nexit\nopen('scan_after_exit', 'w').write('x')\n");
    out = run_program(copy, {QStringLiteral("startup.cvn")}, work.path());
    ASSERT_TRUE(out.finished) << "still running, so the main loop was entered";
    EXPECT_EQ(out.status, QProcess::NormalExit) << out;
    EXPECT_EQ(out.code, 0) << out;
    EXPECT_FALSE(fs::exists(work.file("marker")));
    EXPECT_FALSE(fs::exists(work.file("scan_after_exit")));
}

// Without a display the program says so in one line and fails.
TEST(ProgramTest, NoDisplaySaysSoInOneLineAndFails) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const Program* program : {&kConsole, &kConsolePlain}) {
        ScratchDir work;
        // A start-up script must not even be reached: the windows come first.
        work.write("startup.cvn", "open('marker', 'w').write('x')\n");
        const Outcome out = run_program(program->binary, {QStringLiteral("startup.cvn")}, work.path(), env);
        ASSERT_TRUE(out.finished) << program->name;
        EXPECT_EQ(out.status, QProcess::NormalExit) << program->name << ": no abort expected; " << out;
        EXPECT_EQ(out.code, 1) << program->name << ": " << out;
        EXPECT_TRUE(out.err.endsWith(QLatin1Char('\n'))) << program->name << ": " << out;
        EXPECT_EQ(out.err.count(QLatin1Char('\n')), 1) << program->name << ": exactly one line; " << out;
        EXPECT_GT(out.err.trimmed().size(), 0) << program->name;
        EXPECT_FALSE(fs::exists(work.file("marker"))) << program->name;
    }
}

// ---- every ending leaves Python's files and handlers as python3 would ---------------------

// Lines that leave work for the end of the run, each of a kind that only a proper ending of
// the interpreter completes: buffered data of a file held by a stored variable and of one
// held only by a reference cycle, an atexit handler, and a non-daemon thread still asleep.
const std::string kPendingWork =
    "held = open('held', 'w'); held.write('data')\n"
    "c = type('C', (), {})(); c.me = c; c.f = open('cycle', 'w'); c.f.write('data')\n"
    "import atexit, pathlib; atexit.register(pathlib.Path('atexit').write_text, 'ran')\n"
    "import threading, time; threading.Thread(target=lambda t=time: (t.sleep(0.5), "
    "open('thread', 'w').write('done'))).start()\n";

std::string file_text(const fs::path& path) {
    QFile f(QString::fromStdString(path.native()));
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
}

void expect_work_completed(const ScratchDir& work, const std::string& label) {
    EXPECT_EQ(file_text(work.file("held")), "data") << label << ": file held by a stored variable";
    EXPECT_EQ(file_text(work.file("cycle")), "data") << label << ": file held by a reference cycle";
    EXPECT_EQ(file_text(work.file("atexit")), "ran") << label << ": atexit handler";
    EXPECT_EQ(file_text(work.file("thread")), "done") << label << ": non-daemon thread";
    EXPECT_FALSE(fs::exists(work.file("after"))) << label << ": a line after the ending ran";
}

// Every ending during start-up completes Python's work.
TEST(ProgramEndings, DuringStartUpCompletePythonsWork) {
    struct Case {
        const Program* program;
        const char* what;
        std::string ending;  // the line that ends the run
        int code;
        bool scanned = false;  // in an exec-marked file of the program folder, not the start-up script
    };
    const Case cases[] = {
        {&kConsole, "exit command", "exit", 0},
        {&kConsole, "exit()", "exit()", 0},
        {&kConsole, "sys.exit(3)", "import sys; sys.exit(3)", 3},
        {&kConsole, "sys.exit('bye')", "import sys; sys.exit('bye')", 1},
        // python3 ends by the signal itself after an unhandled interrupt.
        {&kConsole, "KeyboardInterrupt", "raise KeyboardInterrupt", -SIGINT},
        {&kConsole, "exit after a subinterpreter",
         "import _xxsubinterpreters as i\nd = i.create(); i.run_string(d, 'x = 1'); i.destroy(d)\nexit", 0},
        {&kConsole, "exit request in a nested script", "run inner.cvn", 3},
        {&kConsole, "exit command in a nested script", "run inner_exit.cvn", 0},
        {&kConsole, "exit command in a scanned file", "exit", 0, true},
        {&kConsole, "sys.exit(6) in a scanned file", "import sys; sys.exit(6)", 6, true},
        {&kConsole, "linked mode sys.exit(5)", "link python\nimport sys; sys.exit(5)", 5},
        {&kConsolePlain, "exit()", "exit()", 0},
        {&kConsolePlain, "sys.exit(3)", "import sys; sys.exit(3)", 3},
        {&kConsolePlain, "sys.exit(6) in a scanned file", "import sys; sys.exit(6)", 6, true},
    };
    const std::string later = "open('after', 'w').write('x')\n";
    for (const Case& c : cases) {
        const std::string label = std::string(c.program->name) + ", " + c.what;
        ScratchDir work;
        work.write("inner.cvn", "import sys; sys.exit(3)\n" + later);
        work.write("inner_exit.cvn", "exit\n" + later);
        const std::string script = kPendingWork + c.ending + "\n" + later;
        ScratchDir folder;
        fs::path binary = c.program->binary;
        QStringList args;
        if (c.scanned) {
            binary = copy_into(*c.program, folder);
            folder.write("boot.cvn", "exec\n" + script);
        } else {
            work.write("startup.cvn", script);
            args << QStringLiteral("startup.cvn");
        }
        const Outcome out = run_program(binary, args, work.path());
        ASSERT_TRUE(out.finished) << label << ": still running, so the main loop was entered";
        if (c.code < 0) {
            EXPECT_EQ(out.status, QProcess::CrashExit) << label << ": ended by its signal; " << out;
        } else {
            EXPECT_EQ(out.status, QProcess::NormalExit) << label << ": " << out;
            EXPECT_EQ(out.code, c.code) << label << ": " << out;
        }
        expect_work_completed(work, label);
    }
}

// A program left running, started on a script; the test waits for the file it names.
struct RunningProgram {
    QProcess process;
    RunningProgram(const fs::path& binary, const ScratchDir& work, const QString& stdout_file = {}) {
        process.setProgram(QString::fromStdString(binary.native()));
        process.setArguments({QStringLiteral("startup.cvn")});
        process.setWorkingDirectory(QString::fromStdString(work.path().native()));
        process.setProcessEnvironment(offscreen_environment());
        process.setStandardInputFile(QProcess::nullDevice());
        if (!stdout_file.isEmpty()) process.setStandardOutputFile(stdout_file);
        process.start();
    }
    // Up to 30 s; the file may also come from a child that outlives the program.
    bool wait_for(const fs::path& file) {
        for (int i = 0; i < 600 && !fs::exists(file); ++i) {
            if (process.state() == QProcess::NotRunning)
                QTest::qWait(50);
            else
                process.waitForFinished(50);
        }
        return fs::exists(file);
    }
    void signal(int number) { ::kill(static_cast<pid_t>(process.processId()), number); }
};

// Signals are the user's, as in python3: SIGINT raises KeyboardInterrupt, which ends the
// program as it ends a script (the work of the run completed, the status the signal's),
// whether a line runs or the console waits for one; a broken pipe is an error of the line
// that wrote to it; a handler of the user's runs while the console waits, and the exit it
// asks for ends the program.
TEST(ProgramSignals, AreTheUsers) {
    struct Case {
        const char* what;
        std::string script;
        int signal;
        int code;  // below zero: ended by that signal
    };
    const std::string broken_pipe = "import os; r, w = os.pipe(); os.close(r)\nos.write(w, b'x')\n";
    const std::string ready = "open('ready', 'w').close()\n";
    const Case cases[] = {
        {"interrupt while idle", broken_pipe + kPendingWork + ready, SIGINT, -SIGINT},
        {"interrupt during a line", kPendingWork + ready + "import time; time.sleep(60)\n", SIGINT, -SIGINT},
        {"SIGTERM handler while idle",
         kPendingWork +
             "import signal, sys; h = signal.signal(signal.SIGTERM, lambda *a, sys=sys: sys.exit(5))\n" +
             ready,
         SIGTERM, 5},
    };
    for (const Case& c : cases) {
        ScratchDir work;
        work.write("startup.cvn", c.script);
        RunningProgram program(kConsole.binary, work);
        ASSERT_TRUE(program.wait_for(work.file("ready"))) << c.what << ": the script did not get there";
        ASSERT_EQ(program.process.state(), QProcess::Running) << c.what;
        // Idle means the script has ended and the main loop waits.
        if (c.script.find("sleep(60)") == std::string::npos) QTest::qWait(300);
        program.signal(c.signal);
        ASSERT_TRUE(program.process.waitForFinished(30000)) << c.what << ": the signal did not end it";
        if (c.code < 0) {
            EXPECT_EQ(program.process.exitStatus(), QProcess::CrashExit) << c.what;
        } else {
            EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit) << c.what;
            EXPECT_EQ(program.process.exitCode(), c.code) << c.what;
        }
        expect_work_completed(work, c.what);
    }
}

// A forked child that outlives the program finishes its work: what it prints after the
// program has gone goes to the output the program was started with.
TEST(ProgramChildren, OrphanFinishesItsWork) {
    ScratchDir work;
    work.write(
        "startup.cvn",
        "import os, time\n"
        "if os.fork() == 0: time.sleep(1); [print(i) for i in range(3000)]; open('child_done', 'w').close()\n"
        "exit\n");
    const QString out_file = QString::fromStdString(work.file("stdout").native());
    RunningProgram program(kConsole.binary, work, out_file);
    ASSERT_TRUE(program.process.waitForFinished(30000));
    EXPECT_EQ(program.process.exitCode(), 0);
    ASSERT_TRUE(program.wait_for(work.file("child_done"))) << "the child never finished";
    // What it printed reaches the terminal through the forwarding process, a moment after
    // the child wrote it.
    std::string printed;
    for (int i = 0; i < 200 && printed.find("\n2999\n") == std::string::npos; ++i) {
        if (i) QTest::qWait(25);
        printed = file_text(work.file("stdout"));
    }
    EXPECT_NE(printed.find("\n2999\n"), std::string::npos) << printed.substr(0, 200);
}

// Once the windows have gone, nothing writes into the output window's terminal any more:
// its reader ends instead of spinning on a hang-up while Python finishes its work (a thread
// that is not a daemon, waited for at the end).
TEST(ProgramChildren, NothingSpinsWhileTheEndWaits) {
    ScratchDir work;
    work.write("startup.cvn",
               "import threading, time\n"
               "def late(time=time):\n"
               "    time.sleep(0.5); c = time.process_time(); time.sleep(1.5)\n"
               "    open('cpu', 'w').write(str(time.process_time() - c))\n"
               "t = threading.Thread(target=late); t.start()\n"
               "exit\n");
    RunningProgram program(kConsole.binary, work);
    ASSERT_TRUE(program.process.waitForFinished(30000));
    ASSERT_TRUE(program.wait_for(work.file("cpu")));
    const double cpu = std::stod(file_text(work.file("cpu")));
    EXPECT_LT(cpu, 0.5) << "the program used " << cpu << " s of CPU in 1.5 s of waiting";
}

}  // namespace
}  // namespace corvane::testing
