#include "app/dual_window_console.h"

#include "ui/line_announcer.h"
#include "ui/snapshot_timer.h"
#include "ui/views.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <system_error>
#include <utility>

namespace corvane {

DualWindowConsole::DualWindowConsole(const BuildProfile& profile,
                                     const std::optional<std::filesystem::path>& startup_file,
                                     ConsoleOptions options)
    : core_(profile, *this),
      snapshots_(options.snapshot_max_entries, options.snapshot_max_chars),
      vars(core_.vars),
      history(input_line_.history),
      history_index(input_line_.history_index),
      plugins(core_.plugins),
      plugin_help(core_.plugin_help),
      snapshot_history(snapshots_.entries),
      stop_autosave(core_.stop_autosave),
      notes(core_.notes),
      linked_lang(core_.linked_lang),
      quit_flag(core_.quit_flag),
      help_docs(core_.help_docs),
      output_log(core_.output_log),
      prompt(input_line_.prompt),
      input_start(input_line_.input_start),
      profile_(profile),
      options_(std::move(options)),
      self_(std::make_shared<DualWindowConsole*>(this)) {
    // Whatever ends the run while this console lives closes it first: the windows go at
    // once, before the interpreter waits for threads and runs its handlers.
    add_ending_hook(this, [this] { end_of_run(); });
    try {
        start_up(startup_file);
    } catch (const ExitRequest& request) {
        // Python code asked to end during start-up: the run ends here, with the console
        // still whole, as it would from a typed line.
        end_process(request.status);
    } catch (...) {
        remove_ending_hook(this);
        end_of_run();
        throw;
    }
}

void DualWindowConsole::start_up(const std::optional<std::filesystem::path>& startup_file) {
    build_windows();
    prompt = QStringLiteral("> ");
    print_prompt();
    load_plugins_and_bootup();
    if (closed()) return;
    autosave_snapshots();
    if (startup_file) core_.run_startup_file(*startup_file);
}

void DualWindowConsole::end_of_run() {
    stop_autosave = true;
    mark_closed();
    vars.detach();
    if (console_window) console_window->hide();
    if (output_window) output_window->hide();
}

DualWindowConsole::~DualWindowConsole() {
    remove_ending_hook(this);
    *self_ = nullptr;
    vars.detach();
    core_.mark_closed();
    delete output_window.data();  // takes the console window and both views with it
}

void DualWindowConsole::run() {
    if (!closed()) {
        QEventLoop loop;
        main_loop_ = &loop;
        loop.exec();
        main_loop_ = nullptr;
    }
    stop_autosave = true;
}

void DualWindowConsole::mark_closed() {
    // The interpreter may have closed itself already (exit); the rest follows here either way,
    // also more than once (the windows going and the end of the run both call it), so the
    // timer is only stopped while it still exists.
    core_.mark_closed();
    if (snapshot_timer_) snapshot_timer_->stop();
    if (main_loop_) main_loop_->quit();
}

void DualWindowConsole::close_windows() {
    // The handler that runs this line is still on the stack inside the console view, so the
    // windows go once control is back in the event loop; the console is closed right now.
    mark_closed();
    if (output_window) {
        output_window->hide();
        output_window->deleteLater();
    }
}

bool DualWindowConsole::execute_command(QKeyEvent*) {
    if (closed() || !console_text) return true;
    const QString line = input_line_.take_line();
    const OutputLog::Version output_before = output_log.version();
    if (!line.isEmpty()) run_line(line);
    if (!closed()) print_prompt();
    // A screen reader reads out what the line printed.
    if (!closed()) announce_line_output(console_text, output_log, output_before);
    return true;
}

// ---- snapshots ------------------------------------------------------------------------

void DualWindowConsole::autosave_snapshots() {
    snapshot_timer_ = start_snapshot_timer(output_text, options_.snapshot_period, [this] {
        if (stop_autosave || closed()) return false;
        take_snapshot();
        return !stop_autosave && !closed();
    });
}

void DualWindowConsole::take_snapshot() {
    if (closed() || !output_text) return;
    snapshots_.take(output_log);
}

bool DualWindowConsole::restore_snapshot() {
    if (!output_text || !snapshots_.restore(output_log)) return false;
    output_text->text_replaced();
    return true;
}

std::filesystem::path DualWindowConsole::program_folder() const {
    if (options_.program_folder) return *options_.program_folder;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.parent_path();
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
}

}  // namespace corvane
