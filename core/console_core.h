// The line interpreter with everything it keeps for the run: stored variables, notes,
// plugins and their help, the help catalogue, linked mode, the quit flag, script depth and
// the output log. It knows no window: what it cannot do itself (show the log's new line,
// recolor, close, undo) it asks of its host, which the windows implement.
#pragma once

#include "core/build_profile.h"
#include "core/command_table.h"
#include "core/completion.h"
#include "core/interpreter_thread.h"
#include "core/output_log.h"
#include "core/output_queue.h"
#include "core/python.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>

namespace corvane {

// What the interpreter asks of the program around it. The interpreter runs its lines on the
// interpreter thread; the host carries what it is asked over to the thread of its windows.
class ConsoleHost {
public:
    virtual ~ConsoleHost() = default;
    // Lines wait to go into the output log. Called from any thread, and must not block: the
    // host has write_pending_lines() called on the log's thread soon. False leaves that to
    // the core, which has it done in the next pass of the log thread's event loop.
    virtual bool output_pending() { return false; }
    // Lines went onto the end of the output log (on the log's thread).
    virtual void output_appended() = 0;
    // Both views take the colors; throws std::runtime_error for a name that is no color,
    // before anything changes.
    virtual void set_colors(const QString& foreground, const QString& background) = 0;
    // The colour names `colors` takes, for completion.
    virtual QStringList color_names() const { return {}; }
    // The interpreter is closed already; the windows go.
    virtual void close_windows() = 0;
    // The output goes back to the newest snapshot; false when there is none.
    virtual bool restore_snapshot() = 0;
    // The folder the start-up scan reads.
    virtual std::filesystem::path program_folder() const = 0;
    // How the log's thread waits while its work runs on the interpreter thread; null blocks.
    virtual InterpreterWaiter* interpreter_waiter() { return nullptr; }
    // The running line reads standard input: the user is asked for a reply behind `prompt`
    // (what the line wrote since its last line break), without echo when `hidden`.
    // Called on the interpreter thread, and must not block: `answer` comes later, once,
    // from any thread. Returns what withdraws the question (the line was interrupted);
    // after it, `answer` is not called. Without windows to answer, input is at its end.
    virtual std::function<void()> ask_reply(const QString& prompt, bool hidden, ReplyAnswer answer) {
        (void)prompt;
        (void)hidden;
        answer(std::nullopt);
        return {};
    }
};

class ConsoleCore {
public:
    // The host must outlive the core. The thread that makes the core owns its output log;
    // the lines, scripts and the scan run on the interpreter thread, and the calls below
    // return when they are done, with their output in the log.
    ConsoleCore(const BuildProfile& profile, ConsoleHost& host);
    ~ConsoleCore();
    ConsoleCore(const ConsoleCore&) = delete;
    ConsoleCore& operator=(const ConsoleCore&) = delete;

    // ---- what the UI thread asks (the log's thread, never the interpreter thread) ----
    // Each hands its work to the interpreter thread, waits (as the host's waiter says) and
    // returns when it is done, with its output in the log. Debug builds assert the thread.
    // Submits a typed line.
    void run_line(const QString& line);
    // Ctrl+C while a line, script or scan runs: KeyboardInterrupt in it, at once (blocking
    // calls return), as python3 takes Ctrl+C; the work ends with the one line
    // "KeyboardInterrupt" unless it catches it. Any thread; false when nothing runs.
    bool interrupt() { return interrupt_python(); }
    // The work that ended last was ended by interrupt() (read it once that work is done).
    bool last_work_interrupted() const { return work_interrupted_; }
    void run_script_file(const std::filesystem::path& path);
    void load_plugins_and_bootup();
    // The file PYTHONSTARTUP names, run once before the scan as python3 runs it before its
    // first prompt.
    void run_python_startup();
    // The script named on the command line, when its name ends in ".cvn" and it exists.
    void run_startup_file(const std::filesystem::path& path);
    // The interpreter's part of the start-up order: the scan of the program folder, then
    // `after_scan` (the program starts its snapshot task there), then the start-up script;
    // an `exit` on the way ends it.
    void start(const std::optional<std::filesystem::path>& startup_file,
               const std::function<void()>& after_scan = {});
    // The candidates for the word before the cursor, and the call tip of the call the
    // cursor stands in, for the input before the cursor (core/completion.h). Worked out on
    // the interpreter thread, never while a line runs (empty then), with no output, no
    // history and none of the user's code run.
    Completion complete(const QString& text_before_cursor);
    // A line, script or the scan is under way (the UI thread waits for it); a completion
    // is not one.
    bool line_running() const { return lines_running_ > 0; }
    std::optional<CallTip> call_tip(const QString& text_before_cursor);
    // Appends a line of the kind ("normal", "info" or "error") to the output log: at once on
    // the log's thread, else through the queue, in the order of the calls.
    void print_output(const QString& text, const QString& type = QStringLiteral("normal"));
    void print_output(const QString& text, LineTag tag);
    // On the log's thread: writes the lines that wait in the queue, at most `max` of them;
    // true when more wait.
    bool write_pending_lines(std::size_t max = SIZE_MAX);

    bool closed() const { return closed_.load(std::memory_order_relaxed); }
    // From now on nothing runs and nothing is written.
    void mark_closed() { closed_ = true; }
    int script_depth() const { return script_depth_; }
    const BuildProfile& profile() const { return profile_; }
    static constexpr int max_script_depth = 64;
    // The built-in commands and help rows, in the order the commands are tried
    // (core/command_table.h).
    static std::span<const CommandRow> command_table();

    // ---- what the interpreter keeps, for reading ----
    // Only the interpreter's own steps change these, on the interpreter thread while a line,
    // script or scan runs; read them from another thread only while none runs (the log
    // belongs to the log's thread; the stop of the snapshots is atomic).
    const PythonNamespace& variables() const { return vars_; }
    const QMap<QString, QString>& plugin_code() const { return plugins_; }
    const QMap<QString, QString>& plugin_help_texts() const { return plugin_help_; }
    const QStringList& saved_notes() const { return notes_; }
    const std::optional<QString>& linked_language() const { return linked_lang_; }
    bool quit_requested() const { return quit_flag_; }
    bool autosave_stopped() const { return stop_autosave_.load(std::memory_order_relaxed); }
    const QMap<QString, QString>& help_catalogue() const { return help_docs_; }
    const OutputLog& log() const { return output_log_; }

    // ---- for the program that owns the interpreter ----
    // The run is ending: no snapshot is taken from now on.
    void stop_snapshots() { stop_autosave_ = true; }
    // Later output of `print` and of the streams goes nowhere.
    void detach_output() { vars_.detach(); }
    // The output log, for the owner to hand to the view that paints it and the snapshot
    // list that restores it; on the log's thread, and nobody else writes it.
    OutputLog& writable_log() { return output_log_; }

    // The plugin registry: a name registered again is replaced. The code is Python, run with
    // the words after the plugin's name as `args`; `help` gives a plugin without a help text
    // of its own a stock line.
    void set_plugin(const QString& name, const QString& code) { plugins_.insert(name, code); }
    void set_plugin_help(const QString& name, const QString& text) { plugin_help_.insert(name, text); }

private:
    PythonNamespace vars_;
    QMap<QString, QString> plugins_;
    QMap<QString, QString> plugin_help_;
    QStringList notes_;
    std::optional<QString> linked_lang_;
    bool quit_flag_ = false;
    // Set when the run is ending (exit): no snapshot is taken from then on.
    std::atomic<bool> stop_autosave_{false};
    QMap<QString, QString> help_docs_;
    // The output view's text. The view paints it; snapshots hold versions of it.
    OutputLog output_log_;

    // ---- what runs on the interpreter thread (debug builds assert it) ----
    // One line from text to effect (core/run_line.cpp); a script's lines come here too.
    void interpret_line(const QString& line);
    // A script file from its checks to its last line (core/scripts.cpp); `run` comes here.
    void interpret_script_file(const std::filesystem::path& path);
    // The start-up scan of the program folder (core/startup_scan.cpp).
    void interpret_scan();
    Completion interpret_completion(const QString& text);
    // Runs the lines of a script already read whole (the part of interpret_script_file
    // after its checks).
    void run_script_text(const QString& text);
    bool handle_command(const QString& command, const QString& line);
    void help_command(const QStringList& args);
    void fill_help_catalogue();
    void close();
    static void check_ui_face();
    static void check_interpreter_face();
    // The UI thread's side of every request: runs `work` on the interpreter thread, with
    // the last words of handed-over work there, and writes its output into the log.
    template <typename Work>
    void submit(const Work& work) {
        check_ui_face();
        ++lines_running_;
        struct Done {
            int& running;
            ~Done() { --running; }
        } done{lines_running_};
        run_handed_over([this, work] {
            queue_.start_of_work();
            bool interrupted = false;
            try {
                work();
            } catch (const LineInterrupted&) {
                interrupted = true;  // the work and every script in it end here
            } catch (...) {
                end_handed_work(false);
                throw;
            }
            end_handed_work(interrupted);
        });
    }
    void run_handed_over(InterpreterWork work);
    // On the interpreter thread, as handed-over work ends: its last words, and
    // "KeyboardInterrupt" when the console's interrupt ended it (or came as it ended).
    void end_handed_work(bool interrupted);
    void queue_line(QString text, LineTag tag);
    void queue_stream(QStringView text, LineTag tag);
    // Standard input of the running line (ConsoleHost::ask_reply).
    std::function<void()> ask_reply(bool hidden, ReplyAnswer answer);
    // The queue has lines for the log: the host, or the core itself, has them written.
    void lines_queued();

    const BuildProfile& profile_;
    ConsoleHost& host_;
    std::atomic<bool> closed_{false};
    int script_depth_ = 0;
    // Requests of the UI thread under way (lines, scripts, the scan); the UI thread's own.
    int lines_running_ = 0;
    // Written on the interpreter thread as work ends, read once it has.
    bool work_interrupted_ = false;
    const std::thread::id log_thread_ = std::this_thread::get_id();
    // Lines on their way into the log, from every thread and from forked children.
    OutputQueue queue_;
    // Lines taken from the queue and not yet all written: a write stops after `max` lines.
    // Only the log's thread touches them.
    QueuedLines taken_;
    std::size_t taken_next_ = 0;
    // The log's last line is the open line of a stream, which the queue rewrites.
    bool log_shows_open_ = false;
    // Appends a whole line (print_output's, or a stream's closed one) on a row of its own.
    void append_whole_line(QStringView text, LineTag tag, const StyleSpans& spans = {});
    std::shared_ptr<ConsoleCore*> self_;  // cleared on destruction; guards posted work
};

}  // namespace corvane
