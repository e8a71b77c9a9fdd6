// The line interpreter with everything it keeps for the run: stored variables, notes,
// plugins and their help, the help catalogue, linked mode, the quit flag, script depth and
// the output log. It knows no window: what it cannot do itself (show the log's new line,
// recolour, close, undo) it asks of its host, which the windows implement.
#pragma once

#include "core/build_profile.h"
#include "core/output_log.h"
#include "core/python.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

namespace corvane {

// What the interpreter asks of the program around it. Called on the UI thread only.
class ConsoleHost {
public:
    virtual ~ConsoleHost() = default;
    // A line went onto the end of the output log.
    virtual void output_appended() = 0;
    // Both views take the colours; throws std::runtime_error for a name that is no colour,
    // before anything changes.
    virtual void set_colors(const QString& foreground, const QString& background) = 0;
    // The interpreter is closed already; the windows go.
    virtual void close_windows() = 0;
    // The output goes back to the newest snapshot; false when there is none.
    virtual bool restore_snapshot() = 0;
    // The folder the start-up scan reads.
    virtual std::filesystem::path program_folder() const = 0;
};

class ConsoleCore {
public:
    // The host must outlive the core.
    ConsoleCore(const BuildProfile& profile, ConsoleHost& host);
    ~ConsoleCore();
    ConsoleCore(const ConsoleCore&) = delete;
    ConsoleCore& operator=(const ConsoleCore&) = delete;

    void run_line(const QString& line);
    void run_script_file(const std::filesystem::path& path);
    void load_plugins_and_bootup();
    // The script named on the command line, when its name ends in ".cvn" and it exists.
    void run_startup_file(const std::filesystem::path& path);
    // Appends a line of the kind ("normal", "info" or "error") to the output log.
    void print_output(const QString& text, const QString& type = QStringLiteral("normal"));
    // Writes the lines that Python threads printed and the UI thread has not written yet.
    void write_pending_lines();

    bool closed() const { return closed_; }
    // From now on nothing runs and nothing is written.
    void mark_closed() { closed_ = true; }
    int script_depth() const { return script_depth_; }
    const BuildProfile& profile() const { return profile_; }
    static constexpr int max_script_depth = 64;

    PythonNamespace vars;
    QMap<QString, QString> plugins;
    QMap<QString, QString> plugin_help;
    QStringList notes;
    std::optional<QString> linked_lang;
    bool quit_flag = false;
    // Set when the run is ending (exit): no snapshot is taken from then on.
    std::atomic<bool> stop_autosave{false};
    QMap<QString, QString> help_docs;
    // The output view's text. The view paints it; snapshots hold versions of it.
    OutputLog output_log;

private:
    // Runs the lines of a script already read whole (the part of run_script_file after
    // its checks).
    void run_script_text(const QString& text);
    bool handle_command(const QString& command, const QStringList& args, const QString& line);
    void help_command(const QStringList& args);
    void fill_help_catalogue();
    void close();
    void deliver_line(const QString& text, const QString& kind);
    // Lines from Python threads wait here, in call order, until the UI thread writes them.
    struct PendingLines;

    const BuildProfile& profile_;
    ConsoleHost& host_;
    bool closed_ = false;
    int script_depth_ = 0;
    std::shared_ptr<ConsoleCore*> self_;  // cleared on destruction; guards posted work
    std::shared_ptr<PendingLines> pending_lines_;
};

}  // namespace corvane
