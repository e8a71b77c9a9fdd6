#include "core/console_core.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>
#include <utility>
#include <vector>

namespace corvane {

struct ConsoleCore::PendingLines {
    std::mutex mutex;
    std::vector<std::pair<QString, QString>> lines;
    bool write_posted = false;
};

ConsoleCore::ConsoleCore(const BuildProfile& profile, ConsoleHost& host)
    : vars([this](const QString& text, const QString& kind) { deliver_line(text, kind); }),
      profile_(profile),
      host_(host),
      self_(std::make_shared<ConsoleCore*>(this)),
      pending_lines_(std::make_shared<PendingLines>()) {
    fill_help_catalogue();
}

ConsoleCore::~ConsoleCore() {
    *self_ = nullptr;
    vars.detach();
    closed_ = true;
}

void ConsoleCore::print_output(const QString& text, const QString& type) {
    if (closed_) return;
    const LineTag tag = type == QLatin1String("error")  ? LineTag::Error
                        : type == QLatin1String("info") ? LineTag::Info
                                                        : LineTag::None;
    output_log.append_line(text, tag);
    host_.output_appended();
}

void ConsoleCore::close() {
    // The handler that runs this line may still be on the stack inside a window, so the
    // host lets the windows go once control is back in the event loop.
    closed_ = true;
    host_.close_windows();
}

// Every line of Python code, from whichever thread, takes this one path, so the view shows
// them in the order of the calls. Callers hold the interpreter lock, so while the UI thread
// delivers a line no other thread can add one.
void ConsoleCore::deliver_line(const QString& text, const QString& kind) {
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

void ConsoleCore::write_pending_lines() {
    std::vector<std::pair<QString, QString>> lines;
    {
        std::lock_guard lock(pending_lines_->mutex);
        if (pending_lines_->lines.empty()) return;
        lines.swap(pending_lines_->lines);
        pending_lines_->write_posted = false;
    }
    for (const auto& [text, kind] : lines) print_output(text, kind);
}

}  // namespace corvane
