// The console object: owns every piece of state and both windows for the whole run.
// Its operations are defined in the files of their subsystems (app/, interpreter/, ui/).
#pragma once

#include "builds/profile.h"
#include "core/output_log.h"
#include "interpreter/python.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>

class QEvent;
class QEventLoop;
class QKeyEvent;
class QMouseEvent;
class QPlainTextEdit;
class QTimer;
class QWidget;

namespace corvane {

class OutputView;
class ConsoleView;

// A position in a view: line from 1, column from 0 (in UTF-16 units of the line).
struct TextPosition {
    int line = 1;
    int column = 0;
    bool operator==(const TextPosition&) const = default;
};

// One entry of the snapshot list: a version of the output log. It shares its text with the
// log and the other entries, so a tick costs the same at any size of output, and entries
// taken while nothing changed share everything.
struct Snapshot {
    OutputLog::Version version;  // the snapshot is its text plus one line break
    // Characters of it that neither the entry before it nor the output log shares: what the
    // list's character bound counts.
    qsizetype unshared = 0;
    QString text() const { return version.text() + QLatin1Char('\n'); }
};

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

class DualWindowConsole {
public:
    DualWindowConsole(const BuildProfile& profile, std::optional<std::filesystem::path> startup_file,
                      ConsoleOptions options = {});
    ~DualWindowConsole();
    DualWindowConsole(const DualWindowConsole&) = delete;
    DualWindowConsole& operator=(const DualWindowConsole&) = delete;

    // ---- lifecycle (app/) ----
    void run();
    bool closed() const { return closed_; }

    // ---- line interpreter (interpreter/) ----
    void run_line(const QString& line);
    void run_script_file(const std::filesystem::path& path);
    void load_plugins_and_bootup();

    // ---- windows and views (ui/) ----
    void print_output(const QString& text, const QString& type = QStringLiteral("normal"));
    void print_prompt();
    bool check_cursor(QKeyEvent* event);  // null for text committed by an input method
    bool execute_command(QKeyEvent* event);
    bool prev_history(QKeyEvent* event);
    bool next_history(QKeyEvent* event);
    void replace_input(const QString& text);
    void set_colors(const QString& foreground, const QString& background);
    void start_move(QMouseEvent* event);
    void stop_move(QMouseEvent* event);
    void do_move(QMouseEvent* event);
    void do_move_console(QMouseEvent* event);
    void autosave_snapshots();
    bool restore_snapshot();
    // One tick of the snapshot task, as the UI thread carries it out.
    void take_snapshot();

    // ---- fields, in the order the constructor sets them ----
    PythonNamespace vars;
    QStringList history;
    int history_index = -1;
    QMap<QString, QString> plugins;
    QMap<QString, QString> plugin_help;
    std::deque<Snapshot> snapshot_history;
    std::atomic<bool> stop_autosave{false};
    QStringList notes;
    std::optional<QString> linked_lang;
    bool quit_flag = false;
    QMap<QString, QString> help_docs;
    // The output view's text. The view paints it; snapshots hold versions of it; whoever
    // changes it other than through print_output tells the view (OutputView::text_replaced).
    OutputLog output_log;
    QPointer<QWidget> output_window;
    QPointer<OutputView> output_text;
    QPointer<QWidget> console_window;
    QPointer<ConsoleView> console_text;
    QString prompt;
    TextPosition input_start;
    // Press position of a drag on a frame; empty outside a drag.
    std::optional<int> _x;
    std::optional<int> _y;

    // ---- read access for tests and tools ----
    const BuildProfile& profile() const { return profile_; }
    QString output_plain_text() const;   // flushes pending output first
    QStringList output_lines() const;    // lines of the view, without the last empty one
    QList<LineTag> output_tags() const;  // tag of each of those lines
    QString console_plain_text() const;
    QString input_region() const;
    TextPosition resolve(TextPosition p) const;  // position resolved against the console text
    QColor console_cursor_color() const;         // the colour the console view draws its cursor in
    std::filesystem::path program_folder() const;
    void flush_output() const;
    int script_depth() const { return script_depth_; }
    static constexpr int max_script_depth = 64;

private:
    friend class OutputView;
    void build_windows();
    QWidget* build_window(const QString& title, QWidget* owner, QWidget* view, bool output);
    void mark_closed();
    void start_up(const std::optional<std::filesystem::path>& startup_file);
    void end_of_run();  // closed, stopped, windows hidden, Python's output cut off
    // Runs the lines of a script already read whole (the part of run_script_file after
    // its checks).
    void run_script_text(const QString& text);
    void close_windows();
    bool handle_command(const QString& command, const QStringList& args, const QString& line);
    void help_command(const QStringList& args);
    void fill_help_catalogue();
    void schedule_snapshot();
    void count_unshared_snapshot_text();
    void drop_oldest_snapshot();
    void deliver_line(const QString& text, const QString& kind);
    // Lines from Python threads wait here, in call order, until the UI thread writes them.
    struct PendingLines;
    void write_pending_lines();

    const BuildProfile& profile_;
    ConsoleOptions options_;
    bool closed_ = false;
    int script_depth_ = 0;
    QTimer* snapshot_timer_ = nullptr;
    QEventLoop* main_loop_ = nullptr;           // while run() serves events; closing ends it
    quint64 snapshot_chars_ = 0;                // sum of the entries' unshared characters
    std::uint64_t snapshot_lineage_ = 0;        // output_log.lineage() when they were counted
    std::shared_ptr<DualWindowConsole*> self_;  // cleared on destruction; guards posted work
    std::shared_ptr<PendingLines> pending_lines_;
};

}  // namespace corvane
