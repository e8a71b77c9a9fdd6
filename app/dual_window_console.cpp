#include "app/dual_window_console.h"

#include "ui/views.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <system_error>

namespace corvane {

DualWindowConsole::DualWindowConsole(const BuildProfile& profile,
                                     std::optional<std::filesystem::path> startup_file,
                                     ConsoleOptions options)
    : vars([this](const QString& text, const QString& kind) { deliver_line(text, kind); }),
      profile_(profile),
      options_(std::move(options)),
      self_(std::make_shared<DualWindowConsole*>(this)) {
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

DualWindowConsole::~DualWindowConsole() {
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

void DualWindowConsole::deliver_line(const QString& text, const QString& kind) {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        print_output(text, kind);
        return;
    }
    // From another thread: hand the line to the UI thread; posted calls keep their order.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [cell = self_, text, kind] {
            if (*cell) (*cell)->print_output(text, kind);
        },
        Qt::QueuedConnection);
}

std::filesystem::path DualWindowConsole::program_folder() const {
    if (options_.program_folder) return *options_.program_folder;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.parent_path();
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
}

}  // namespace corvane
