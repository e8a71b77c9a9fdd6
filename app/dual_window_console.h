// The console object: owns the line interpreter (core/) and both windows (ui/) for the
// whole run, and is the interpreter's host. The state of the run is read through the
// field accessors below; each part that holds a field is the only one that changes it.
//
// Threads: the UI thread (the one that makes the console) alone calls it and touches its
// windows; what the interpreter thread asks of the host is carried over to the UI thread
// (run_on_ui_thread), except output_pending(), which any thread may call. Debug builds
// assert it.
#pragma once

#include "core/build_profile.h"
#include "core/console_core.h"
#include "core/output_log.h"
#include "core/output_sources.h"
#include "core/owner_thread.h"
#include "core/python.h"
#include "core/snapshot_list.h"
#include "ui/completion_popup.h"
#include "ui/input_line.h"
#include "ui/line_wait.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QEvent;
class QEventLoop;
class QKeyEvent;
class QMouseEvent;
class QPlainTextEdit;
class QTimer;
class QWidget;
class QWindow;

namespace corvane {

class OutputView;
class ConsoleView;
class FindBar;
class LineAnnouncer;
class CompletionPopup;
class HistorySearch;

// Knobs that the programs never change but tests and benchmarks need.
struct ConsoleOptions {
    // The folder the start-up scan reads; the program always uses its executable's folder.
    std::optional<std::filesystem::path> program_folder;
    std::chrono::milliseconds snapshot_period{5000};
    // The snapshot list keeps the newest entries within both bounds; undo reads only those.
    // The character bound counts only text that the output log and the other entries do
    // not share, so while the output only grows no entry is dropped for it.
    size_t snapshot_max_entries = 1000;
    quint64 snapshot_max_chars = 64ull * 1024 * 1024;
    bool show_windows = true;
};

class DualWindowConsole : private ConsoleHost {
    // First of all members: everything else refers into them.
    ConsoleCore core_;
    InputLine input_line_;
    SnapshotList snapshots_;

public:
    DualWindowConsole(const BuildProfile& profile, const std::optional<std::filesystem::path>& startup_file,
                      ConsoleOptions options = {});
    ~DualWindowConsole() override;
    DualWindowConsole(const DualWindowConsole&) = delete;
    DualWindowConsole& operator=(const DualWindowConsole&) = delete;

    // ---- lifecycle (app/) ----
    void run();
    bool closed() const { return core_.closed(); }

    // ---- line interpreter (core/) ----
    void run_line(const QString& line) { core_.run_line(line); }
    // Ctrl+C while a line runs: KeyboardInterrupt in it (core/console_core.h); false when
    // none runs.
    bool interrupt_line() { return core_.interrupt(); }
    void run_script_file(const std::filesystem::path& path) { core_.run_script_file(path); }
    void load_plugins_and_bootup() { core_.load_plugins_and_bootup(); }
    // The plugin registry: a name registered again is replaced.
    void set_plugin(const QString& name, const QString& code) { core_.set_plugin(name, code); }
    void set_plugin_help(const QString& name, const QString& text) { core_.set_plugin_help(name, text); }

    // ---- windows and views (ui/) ----
    void print_output(const QString& text, const QString& type = QStringLiteral("normal")) {
        core_.print_output(text, type);
    }
    void print_output(const QString& text, LineTag tag) { core_.print_output(text, tag); }
    void print_prompt() {
        if (!closed()) input_line_.print_prompt();
    }
    bool check_cursor(QKeyEvent* event) {  // null for text committed by an input method
        // The key goes on to its usual effect, unless it could only have removed the
        // program's text.
        return input_line_.guard_cursor(event);
    }
    bool execute_command(QKeyEvent* event);
    bool prev_history(QKeyEvent*) {
        if (!closed()) input_line_.history_back();
        return true;
    }
    bool next_history(QKeyEvent*) {
        if (!closed()) input_line_.history_forward();
        return true;
    }
    void replace_input(const QString& text) {
        if (!closed()) input_line_.replace_input(text);
    }
    void set_colors(const QString& foreground, const QString& background) override;
    void start_move(QMouseEvent* event);
    void stop_move(QMouseEvent* event);
    void do_move(QMouseEvent* event);
    void do_move_console(QMouseEvent* event);
    void autosave_snapshots();
    bool restore_snapshot() override;
    // One tick of the snapshot task, as the UI thread carries it out.
    void take_snapshot();

    // ---- fields, read-only: each part owns and changes its own state ----
    // The interpreter's (core/console_core.h).
    const PythonNamespace& vars() const { return core_.variables(); }
    const QMap<QString, QString>& plugins() const { return core_.plugin_code(); }
    const QMap<QString, QString>& plugin_help() const { return core_.plugin_help_texts(); }
    bool stop_autosave() const { return core_.autosave_stopped(); }
    const QStringList& notes() const { return core_.saved_notes(); }
    const std::optional<QString>& linked_lang() const { return core_.linked_language(); }
    bool quit_flag() const { return core_.quit_requested(); }
    const QMap<QString, QString>& help_docs() const { return core_.help_catalogue(); }  // fixed once made
    // The output view's text. The view paints it; snapshots hold versions of it.
    const OutputLog& output_log() const { return core_.log(); }
    // Which entered line printed which output lines (core/output_sources.h), by the
    // entries' order of entry.
    const OutputSources& output_sources() const { return sources_; }
    // The input line's (ui/input_line.h): changed only by its own operations (Enter, Up,
    // Down, each prompt), which keep the index within the history.
    QStringList history() const { return input_line_.history().texts(); }
    int history_index() const { return input_line_.history_index(); }
    const QString& prompt() const { return input_line_.prompt(); }
    const TextPosition& input_start() const { return input_line_.input_start(); }
    // The snapshot list's (core/snapshot_list.h), changed only by its own operations, which
    // keep its count of unshared characters in step with it.
    const std::deque<Snapshot>& snapshot_history() const { return snapshots_.entries(); }
    // The console's own: the windows and views (null once gone), and the press position of a
    // drag on a frame (empty outside a drag).
    QPointer<QWidget> output_window() const { return output_window_; }
    QPointer<OutputView> output_text() const { return output_text_; }
    // The find bar at the foot of the output window (ui/find_bar.h).
    QPointer<FindBar> find_bar() const { return find_bar_; }
    QPointer<QWidget> console_window() const { return console_window_; }
    QPointer<ConsoleView> console_text() const { return console_text_; }
    // Tab completion's list and the call tip in the console view (ui/completion_popup.h).
    QPointer<CompletionPopup> completion_popup() const { return completion_popup_; }
    QPointer<HistorySearch> history_search() const { return history_search_; }
    std::optional<int> _x() const { return drag_x_; }
    std::optional<int> _y() const { return drag_y_; }

    // ---- read access for tests and tools ----
    const BuildProfile& profile() const { return profile_; }
    QString output_plain_text() const;   // the output log's text; empty once the view is gone
    QStringList output_lines() const;    // lines of the view, without the last empty one
    QList<LineTag> output_tags() const;  // tag of each of those lines
    QString console_plain_text() const { return input_line_.plain_text(); }
    QString input_region() const { return input_line_.input_region(); }
    // A line waits for a reply on standard input, typed in the console view.
    bool reply_open() const { return input_line_.replying(); }
    // A position resolved against the console text.
    TextPosition resolve(TextPosition p) const { return input_line_.resolve(p); }
    QColor console_cursor_color() const;  // the color the console view draws its cursor in
    std::filesystem::path program_folder() const override;
    // Has the output view take in what was appended now (its scroll range, following the
    // end) rather than in the next event-loop pass; writes nothing into the log.
    void sync_output_view() const;
    int script_depth() const { return core_.script_depth(); }
    static constexpr int max_script_depth = ConsoleCore::max_script_depth;

private:
    void build_windows();
    void mark_closed();
    void start_up(const std::optional<std::filesystem::path>& startup_file);
    void end_of_run();  // closed, stopped, windows hidden, Python's output cut off
    // ---- what the interpreter asks of its host ----
    bool output_pending() override;
    void output_appended() override;
    void close_windows() override;
    QStringList color_names() const override;
    InterpreterWaiter* interpreter_waiter() override { return &line_wait_; }
    // Writes the queued output into the log, at most once a frame.
    void write_output_soon();
    // Once a line has ended: what was held for it.
    void line_ended();
    // The key gate's row for Ctrl+C while a line runs: with nothing selected in the window
    // it was typed into, it interrupts the line and drops the keys typed ahead.
    WhileRunning interrupt_key(QWindow* window, QEvent* event);
    // ---- which line printed this (app/printed_by.cpp) ----
    void connect_printed_by();
    void line_begins(int first_block, int last_block);
    void line_ends();
    void console_cursor_moved();
    void output_reading_moved();
    void clear_printed_marks();
    void sources_after_undo();
    // The entered line whose text stands in the console view's block, or none.
    int entry_at_block(int block) const;
    // ---- standard input: the reply of a line that reads it (app/console_reply.cpp) ----
    std::function<void()> ask_reply(const QString& prompt, bool hidden, ReplyAnswer answer) override;
    void open_reply(std::uint64_t id, const QString& prompt, bool hidden, ReplyAnswer answer);
    void withdraw_reply(std::uint64_t id);
    // The line has ended: a reply it asked for is over with it (Ctrl+C ended the wait), though
    // the word that opens or withdraws it may still be on its way.
    void end_replies_of_ended_line();
    // Gives the waiting line its reply (nullopt: the end of input) and ends the reply line.
    void answer_reply(std::optional<QString> reply);
    // Ctrl+D on an empty reply: the end of input.
    bool end_of_input(QKeyEvent*);
    struct PendingReply {
        std::uint64_t id;
        ReplyAnswer answer;
    };
    std::optional<PendingReply> reply_;
    std::atomic<std::uint64_t> reply_ids_{0};
    std::uint64_t ended_reply_ids_ = 0;  // those of lines that have ended
    // The find bar's row: Ctrl+F opens it at once, and keys typed into it act at once.
    WhileRunning find_key(QWindow* window, QEvent* event);

    QPointer<QWidget> output_window_;
    QPointer<OutputView> output_text_;
    QPointer<FindBar> find_bar_;
    // Each entered line: the console view's lines it was typed in. Its text is the
    // history's entry of the same place.
    struct EnteredLine {
        int first_block;
        int last_block;
    };
    std::vector<EnteredLine> entered_;
    OutputSources sources_;
    int running_entry_ = OutputSources::none;
    QPointer<LineAnnouncer> printed_by_;  // says "printed by: ..." in the output view
    qsizetype printed_by_line_ = -1;      // the output line it was said for last
    QPointer<QWidget> console_window_;
    QPointer<ConsoleView> console_text_;
    QPointer<CompletionPopup> completion_popup_;
    QPointer<HistorySearch> history_search_;  // the Ctrl+R bar below the console view
    std::optional<int> drag_x_;
    std::optional<int> drag_y_;

    OwnerThread ui_thread_;  // the thread that made the console

    const BuildProfile& profile_;
    ConsoleOptions options_;
    LineWait line_wait_;
    std::atomic<bool> output_write_posted_{false};
    qint64 last_output_write_ms_ = -1'000'000;
    bool snapshot_owed_ = false;                // a tick fell while a line ran
    bool windows_delete_owed_ = false;          // `exit` ran in a line: the windows go after it
    QPointer<QTimer> snapshot_timer_;           // goes with the output view
    QEventLoop* main_loop_ = nullptr;           // while run() serves events; closing ends it
    std::shared_ptr<DualWindowConsole*> self_;  // cleared on destruction; guards posted work
};

}  // namespace corvane
