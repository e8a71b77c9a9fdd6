#include "app/dual_window_console.h"

#include "ui/views.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace corvane {

struct DualWindowConsole::PendingLines {
    std::mutex mutex;
    std::vector<std::pair<QString, QString>> lines;
    bool write_posted = false;
};

DualWindowConsole::DualWindowConsole(const BuildProfile& profile,
                                     std::optional<std::filesystem::path> startup_file,
                                     ConsoleOptions options)
    : vars([this](const QString& text, const QString& kind) { deliver_line(text, kind); }),
      profile_(profile),
      options_(std::move(options)),
      self_(std::make_shared<DualWindowConsole*>(this)),
      pending_lines_(std::make_shared<PendingLines>()) {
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
    fill_help_catalogue();
    build_windows();
    prompt = QStringLiteral("> ");
    print_prompt();
    load_plugins_and_bootup();
    if (closed_) return;
    autosave_snapshots();
    if (startup_file && !startup_file->empty()) {
        const std::string& raw = startup_file->native();
        std::error_code ec;
        // Exactly ".cvn" at the end and something at the path (a folder counts too).
        if (raw.size() >= 4 && raw.compare(raw.size() - 4, 4, ".cvn") == 0 &&
            std::filesystem::exists(*startup_file, ec))
            run_script_file(*startup_file);
    }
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
    closed_ = true;
    delete output_window.data();  // takes the console window and both views with it
}

void DualWindowConsole::run() {
    if (!closed_) {
        QEventLoop loop;
        main_loop_ = &loop;
        loop.exec();
        main_loop_ = nullptr;
    }
    stop_autosave = true;
}

void DualWindowConsole::mark_closed() {
    if (closed_) return;
    closed_ = true;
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

// Every line of Python code, from whichever thread, takes this one path, so the view shows
// them in the order of the calls. Callers hold the interpreter lock, so while the UI thread
// delivers a line no other thread can add one.
void DualWindowConsole::deliver_line(const QString& text, const QString& kind) {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        write_pending_lines();  // what other threads printed before this call comes first
        print_output(text, kind);
        return;
    }
    bool post = false;
    {
        std::lock_guard lock(pending_lines_->mutex);
        pending_lines_->lines.emplace_back(text, kind);
        post = !std::exchange(pending_lines_->write_posted, true);
    }
    if (!post) return;
    // One call on the UI thread writes everything that has arrived by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [cell = self_] {
            if (!*cell) return;
            try {
                (*cell)->write_pending_lines();
            } catch (...) {
                // Nothing may unwind through the event loop; lines that do not fit are lost.
            }
        },
        Qt::QueuedConnection);
}

void DualWindowConsole::write_pending_lines() {
    std::vector<std::pair<QString, QString>> lines;
    {
        std::lock_guard lock(pending_lines_->mutex);
        if (pending_lines_->lines.empty()) return;
        lines.swap(pending_lines_->lines);
        pending_lines_->write_posted = false;
    }
    for (const auto& [text, kind] : lines) print_output(text, kind);
}

std::filesystem::path DualWindowConsole::program_folder() const {
    if (options_.program_folder) return *options_.program_folder;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.parent_path();
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
}

}  // namespace corvane
