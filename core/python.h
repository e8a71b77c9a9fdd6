// The embedded Python interpreter, as the rest of the console sees it. It runs on a thread
// of its own (core/interpreter_thread.h), which starts it and is its main thread. Nothing
// here touches a widget; output leaves through the functions the console hands in.
#pragma once

#include "core/output_log.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

// Python code asked to end the program (SystemExit, KeyboardInterrupt or anything else
// outside the Exception family). Deliberately not a std::exception, so that no ordinary
// catch takes it; it is caught only where the program can end at once.
struct ExitRequest {
    // Below zero: the process ends by that signal (an unhandled KeyboardInterrupt ends
    // python3 by SIGINT).
    int status;
};

// The console's own interrupt (Ctrl+C) raised KeyboardInterrupt in the work that runs: it
// ends that work alone (a line, and every script that ran it), not the program. Not a
// std::exception either, so that it passes every ordinary catch on its way.
struct LineInterrupted {};

// Ctrl+C: interrupts the work that runs on the interpreter thread as Ctrl+C in a terminal
// interrupts python3, through SIGINT and the user's own handler for it; the KeyboardInterrupt
// that follows is the console's (LineInterrupted). Where SIGINT was ignored from the start
// (a program started in the background by a shell), KeyboardInterrupt is raised at Python's
// next check instead, which a blocking call does not reach. Any thread; false when no work
// runs.
bool interrupt_python();
// On the interpreter thread, between the lines of a script: the handlers that an interrupt
// of the console's made due run now, so that the script stops at once (LineInterrupted).
void check_console_interrupt();

// Said once in the output window at start: a virtual environment was found and not used.
const QString& python_environment_notice();

// Ends the process with the status, leaving files and handlers as a stand-alone python3
// leaves them at its end: first the ending hooks run on the calling thread (the windows
// go, so the user sees the end at once), then, on the interpreter thread, every namespace
// hands its stored variables to the main module, as a script's globals, and lets go of the
// rest, and the interpreter is finalised (non-daemon threads joined, atexit handlers run,
// cycles collected, files flushed and closed). A failed flush ends with 120, as in python3.
// Call it without the interpreter lock, off the interpreter thread; it never returns.
[[noreturn]] void end_process(int status);

// Steps that end_process runs first, in the order they were added. `owner` names the entry
// for removal; an owner that goes away before the end removes its hook.
void add_ending_hook(const void* owner, std::function<void()> hook);
void remove_ending_hook(const void* owner);

// The answer to a line that reads standard input: the reply with its line break, or
// nullopt at the end of input. Called once, from any thread.
using ReplyAnswer = std::function<void(std::optional<QString> reply)>;
// Asks for a reply; returns what withdraws the question.
using ReplyAsk = std::function<std::function<void()>(bool hidden, ReplyAnswer answer)>;

// Where a namespace's output goes; either may be called from any thread that holds the
// interpreter lock.
struct PythonOutput {
    // `print` and the evaluator's own lines (values, errors).
    std::function<void(const QString& text, LineTag tag)> line;
    // Pieces of sys.stdout (tag None) and sys.stderr (tag Error), not yet cut into lines.
    std::function<void(QStringView text, LineTag tag)> stream;
    // Standard input: the running line waits for a reply (see ReplyAsk).
    ReplyAsk ask_reply;
};

// Starts the interpreter thread and the interpreter on it, once for the whole process, and
// leaves the interpreter lock free, so that Python threads run between lines. Returns when
// the interpreter is ready.
void ensure_python();
// The same, returning at once: the interpreter starts on its thread while the caller goes
// on (the windows are built and painted meanwhile), and work handed to the thread waits
// until it is ready.
void start_python();

// The stored variables and everything evaluated against them. Evaluation runs on the
// interpreter thread, whichever thread asks for it. Made without waiting for the
// interpreter: its Python side is made there, with the first work that needs it.
class PythonNamespace {
public:
    explicit PythonNamespace(PythonOutput output);
    ~PythonNamespace();
    PythonNamespace(const PythonNamespace&) = delete;
    PythonNamespace& operator=(const PythonNamespace&) = delete;

    // Later output of `print` and of the streams, from any thread, goes nowhere here.
    void detach();

    // Evaluation of one console line: expression first, statements on a syntax error,
    // write-back on success. Ordinary errors become one error line with the prefix.
    void evaluate_line(const QString& line, const QString& error_prefix);
    // The file PYTHONSTARTUP names, as python3 runs it before its first prompt (not with -E
    // or -I): its statements by the rules of a line, so the names it binds are stored; an
    // error is one error line with the prefix.
    void run_python_startup(const QString& error_prefix);
    // Plugin code with exactly `args` and `print` in its namespace.
    void run_plugin(const QString& code, const QStringList& args);
    // Decimal text read as Python's int() reads it, then a uniform draw between the bounds.
    // nullopt for every ordinary failure.
    std::optional<QString> draw_random(const QString& low, const QString& high);

    void store_text(const QString& name, const QString& value);

    // Read access for callers that only look (tests, benchmarks).
    bool contains(const QString& name) const;
    std::optional<QString> str_of(const QString& name) const;
    std::optional<QString> repr_of(const QString& name) const;
    qsizetype size() const;

private:
    friend struct PythonLookup;  // completion reads the stored variables (core/python_completion.h)
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvane
