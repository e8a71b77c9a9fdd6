// The embedded Python interpreter: the one place that speaks to CPython. Nothing here
// touches a widget; output leaves through the deliver function the console hands in.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

// Python code asked to end the program (SystemExit, KeyboardInterrupt or anything else
// outside the Exception family). Deliberately not a std::exception, so that no ordinary
// catch takes it; it is caught only where the program can end at once.
struct ExitRequest {
    int status;
};

// Ends the process with the status, leaving files and handlers as a stand-alone python3
// leaves them at its end: first the ending hooks run (the windows go, so the user sees the
// end at once), then every namespace hands its stored variables to the main module, as a
// script's globals, and lets go of the rest, then the interpreter is
// finalised (non-daemon threads joined, atexit handlers run, cycles collected, files
// flushed and closed). Call it on the UI thread without the interpreter lock; it never
// returns.
[[noreturn]] void end_process(int status);

// Steps that end_process runs first, in the order they were added. `owner` names the entry
// for removal; an owner that goes away before the end removes its hook.
void add_ending_hook(const void* owner, std::function<void()> hook);
void remove_ending_hook(const void* owner);

// Where `print` and the evaluator's own lines go. May be called from any thread that
// holds the interpreter lock; the function decides how the line reaches the UI.
using DeliverLine = std::function<void(const QString& text, const QString& kind)>;

// Starts the interpreter once for the whole process and leaves the interpreter lock free,
// so that Python threads run between lines.
void ensure_python();

// Work for the main thread while it is busy inside Python code. A checkpoint asked for
// from any thread comes, if the main thread is running a console line or a plugin then, at
// the next point where Python checks for signals: between two bytecodes, or in a sleep, a
// lock or a select, which Python resumes after a signal has woken it. Otherwise it is
// dropped. Waits that the system resumes by itself (reading a pipe, waiting for a child)
// are not broken into. The tasks run there with the interpreter lock held: each must be
// quick and run no Python code. Tasks are added and removed on the main thread.
int add_checkpoint_task(std::function<void()> task);
void remove_checkpoint_task(int id);
// Asks for one checkpoint `delay` from now; an earlier request that is still pending stands.
void request_checkpoint(std::chrono::milliseconds delay);

// The stored variables and everything evaluated against them.
class PythonNamespace {
public:
    explicit PythonNamespace(DeliverLine deliver);
    ~PythonNamespace();
    PythonNamespace(const PythonNamespace&) = delete;
    PythonNamespace& operator=(const PythonNamespace&) = delete;

    // Later calls of `print`, from any thread, write nothing.
    void detach();

    // Evaluation of one console line: expression first, statements on a syntax error,
    // write-back on success. Ordinary errors become one error line with the prefix.
    void evaluate_line(const QString& line, const QString& error_prefix);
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
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvane
