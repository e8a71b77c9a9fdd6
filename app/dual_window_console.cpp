#include "app/dual_window_console.h"

#include "core/loader_pages.h"
#include "ui/find_bar.h"

#include "ui/line_announcer.h"
#include "ui/snapshot_timer.h"
#include "ui/views.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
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
      profile_(profile),
      options_(std::move(options)),
      self_(std::make_shared<DualWindowConsole*>(this)) {
    // Whatever ends the run while this console lives closes it first: the windows go at
    // once, before the interpreter waits for threads and runs its handlers.
    add_ending_hook(this, [this] { end_of_run(); });
    line_wait_.set_idle_handler([this] { line_ended(); });
    line_wait_.set_end_handler([this] {
        if (std::exchange(windows_delete_owed_, false) && output_window_) output_window_->deleteLater();
    });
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
    input_line_.set_prompt(QStringLiteral("> "));
    print_prompt();
    core_.start(startup_file, [this] { autosave_snapshots(); });
    // Every library the start needed is loaded and relocated now; what only the loader
    // read goes back once the main loop has drawn what was pending.
    QTimer::singleShot(0, [] { loader_pages::release_relocation_tables(); });
}

void DualWindowConsole::end_of_run() {
    core_.stop_snapshots();
    mark_closed();
    core_.detach_output();
    if (console_window_) console_window_->hide();
    if (output_window_) output_window_->hide();
}

DualWindowConsole::~DualWindowConsole() {
    remove_ending_hook(this);
    *self_ = nullptr;
    core_.detach_output();
    core_.mark_closed();
    delete output_window_.data();  // takes the console window and both views with it
}

void DualWindowConsole::run() {
    ui_thread_.check();
    if (!closed()) {
        QEventLoop loop;
        main_loop_ = &loop;
        loop.exec();
        main_loop_ = nullptr;
    }
    core_.stop_snapshots();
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
    // Asked from the interpreter thread: the windows are the UI thread's.
    run_on_ui_thread([this] {
        // The handler that runs this line is still on the stack inside the console view, so
        // the windows go once control is back in the event loop; the console is closed now.
        mark_closed();
        if (!output_window_) return;
        output_window_->hide();
        // Deleted once control is back in the main loop; deleting it from within the wait
        // for the line would take the windows away under the handler that runs the line.
        if (line_wait_.busy())
            windows_delete_owed_ = true;
        else
            output_window_->deleteLater();
    });
}

// ---- output from the interpreter thread -----------------------------------------------

namespace {
// A frame: output that keeps coming is written into the log and painted at most this often.
constexpr qint64 frame_ms = 16;
// About 2 ms of work for the log and the view.
constexpr std::size_t max_lines_per_write = 25'000;
qint64 now_ms() {
    return QDeadlineTimer::current().deadline();
}
}  // namespace

bool DualWindowConsole::output_pending() {
    // Any thread. One call at a time is on its way to the UI thread.
    if (output_write_posted_.exchange(true)) return true;
    QMetaObject::invokeMethod(
        &line_wait_,
        [cell = self_] {
            if (*cell) (*cell)->write_output_soon();
        },
        Qt::QueuedConnection);
    return true;
}

void DualWindowConsole::write_output_soon() {
    ui_thread_.check();
    const qint64 wait = last_output_write_ms_ + frame_ms - now_ms();
    if (wait > 0) {
        QTimer::singleShot(wait, &line_wait_, [cell = self_] {
            if (*cell) (*cell)->write_output_soon();
        });
        return;
    }
    // Cleared before the queue is taken: what comes after the take asks again.
    output_write_posted_ = false;
    last_output_write_ms_ = now_ms();
    // A bounded batch, so that the windows never wait long for their turn; a backlog goes
    // on in the next pass of the event loop, not a frame later.
    if (core_.write_pending_lines(max_lines_per_write)) {
        last_output_write_ms_ -= frame_ms;
        output_pending();
    }
}

void DualWindowConsole::line_ended() {
    ui_thread_.check();
    if (closed()) return;
    // A line that imported an extension module loaded a library of its own.
    if (loader_pages::loaded_objects_changed()) loader_pages::release_relocation_tables();
    if (snapshot_owed_) {
        snapshot_owed_ = false;
        take_snapshot();
        if (snapshot_timer_ && !stop_autosave()) snapshot_timer_->start();
    }
}

bool DualWindowConsole::execute_command(QKeyEvent*) {
    ui_thread_.check();
    if (closed() || !console_text_) return true;
    if (input_line_.replying()) {
        // The reply, with its line break, goes to the line that waits for it: it is not run.
        answer_reply(input_line_.take_reply() + QLatin1Char('\n'));
        return true;
    }
    // Where the line stands in the console view, for "which line printed this".
    const int first_block = input_line_.resolve(input_line_.input_start()).line - 1;
    const int last_block = console_text_->line_count() - 1;
    const QString line = input_line_.take_line();
    const OutputLog::Version output_before = core_.log().version();
    bool interrupted = false;
    if (!line.isEmpty()) {
        line_begins(first_block, last_block);
        run_line(line);
        // Before the prompt: a reply line still open would take the prompt for its own.
        end_replies_of_ended_line();
        interrupted = core_.last_work_interrupted();
        line_ends();
    }
    // A screen reader reads out what the line printed, and that Ctrl+C ended it, first:
    // the prompt after it is not told (ui/input_line.h).
    if (!closed()) announce_line_output(console_text_, core_.log(), output_before, interrupted);
    if (!closed()) print_prompt();
    return true;
}

WhileRunning DualWindowConsole::interrupt_key(QWindow* window, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !is_ctrl_c(*static_cast<QKeyEvent*>(event)))
        return WhileRunning::hold;
    // The wait may be for a completion, which is no line to interrupt.
    if (!core_.line_running()) return WhileRunning::hold;
    // With a selection in that window the key copies it, once the line has ended.
    const bool in_output = output_window_ && window == output_window_->windowHandle();
    const bool in_console = console_window_ && window == console_window_->windowHandle();
    if (in_output && output_text_ && output_text_->has_selection()) return WhileRunning::hold;
    if (in_console && console_text_ && console_text_->has_selection()) return WhileRunning::hold;
    if (!in_output && !in_console) return WhileRunning::hold;
    // Taken even when the line is just ending: a late Ctrl+C copies nothing either.
    line_wait_.drop_held_keys();
    interrupt_line();
    return WhileRunning::taken;
}

// ---- snapshots ------------------------------------------------------------------------

void DualWindowConsole::autosave_snapshots() {
    snapshot_timer_ = start_snapshot_timer(output_text_, options_.snapshot_period, [this] {
        if (stop_autosave() || closed()) return false;
        if (line_wait_.busy()) {
            // The output of a running line is not whole yet: the tick comes when it ends.
            snapshot_owed_ = true;
            return false;
        }
        take_snapshot();
        return !stop_autosave() && !closed();
    });
}

void DualWindowConsole::take_snapshot() {
    ui_thread_.check();
    if (closed() || !output_text_) return;
    core_.write_pending_lines();
    snapshots_.take(core_.log());
}

bool DualWindowConsole::restore_snapshot() {
    bool restored = false;
    run_on_ui_thread([&] {
        // What the line printed before `undo` goes into the log first, and back out with it.
        core_.write_pending_lines();
        if (!output_text_ || !snapshots_.restore(core_.writable_log())) return;
        output_text_->text_replaced();
        // The matches were of the text that went.
        if (find_bar_) find_bar_->close_bar();
        sources_after_undo();
        restored = true;
    });
    return restored;
}

std::filesystem::path DualWindowConsole::program_folder() const {
    if (options_.program_folder) return *options_.program_folder;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.parent_path();
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
}

}  // namespace corvane
