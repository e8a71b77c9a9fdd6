#include "ui/line_wait.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QThread>

#include <exception>

namespace corvane {

void LineWait::wait(const std::atomic<bool>& done) {
    ++depth_;
    while (!done.load(std::memory_order_acquire))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    --depth_;
    if (depth_ == 0 && end_handler_) end_handler_();
    if (depth_ == 0 && !line_end_posted_) {
        // The handler that started the line (Enter, a start-up step) finishes first.
        line_end_posted_ = true;
        QMetaObject::invokeMethod(this, [this] { line_ended(); }, Qt::QueuedConnection);
    }
}

void LineWait::wake() {
    // Any posted event ends the wait for more events.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}

void LineWait::hold_closes(QWidget* window) {
    window->installEventFilter(this);
}

bool LineWait::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && busy() && event->spontaneous()) {
        event->ignore();
        auto* window = static_cast<QWidget*>(watched);
        if (std::find(held_closes_.begin(), held_closes_.end(), window) == held_closes_.end())
            held_closes_.emplace_back(window);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void LineWait::line_ended() {
    line_end_posted_ = false;
    if (busy()) return;  // another line began meanwhile; its end comes back here
    if (idle_handler_) idle_handler_();
    for (const QPointer<QWidget>& window : std::exchange(held_closes_, {}))
        if (window) window->close();
}

bool on_ui_thread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

void run_on_ui_thread(const std::function<void()>& work) {
    if (on_ui_thread()) {
        work();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
}

}  // namespace corvane
