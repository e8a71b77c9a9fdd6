#include "ui/line_wait.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QWindow>

#include <exception>
#include <utility>

namespace corvane {

namespace {

// What a user does with keyboard, mouse, pen or touch. A move with no button held only
// follows the pointer, and is past when the line ends.
bool held_while_busy(const QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    case QEvent::MouseMove:
        return static_cast<const QMouseEvent*>(event)->buttons() != Qt::NoButton;
    default:
        return false;
    }
}

}  // namespace

void LineWait::wait(const std::atomic<bool>& done) {
    ++depth_;
    // Every event, input included: the windows' filters below keep the input for later.
    while (!done.load(std::memory_order_acquire)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    --depth_;
    if (depth_ == 0) end_reply();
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

void LineWait::hold_input(QWidget* window) {
    window->installEventFilter(this);
    watch_window_handle(window);
}

void LineWait::watch_window_handle(QWidget* window) {
    // Input reaches a window first at its window-system window, which passes it to the
    // widget that has the focus or lies under the pointer. Held there, it is known with the
    // window it was typed into, whatever has the focus by the time it is delivered; and a
    // filter on the object comes after the application's, so the screen reader's bridge
    // still sees every key at once. (Installing it again only moves it to the front.)
    if (QWindow* handle = window->windowHandle()) handle->installEventFilter(this);
}

void LineWait::drop_held_keys() {
    std::erase_if(held_input_, [](const HeldEvent& held) {
        const QEvent::Type type = held.event->type();
        return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::InputMethod;
    });
}

bool LineWait::eventFilter(QObject* watched, QEvent* event) {
    // The window-system window exists once the window is shown, and is made anew when its
    // flags change.
    if ((event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) && watched->isWidgetType())
        watch_window_handle(static_cast<QWidget*>(watched));
    if (busy() && watched->isWindowType() && held_while_busy(event)) {
        // The key gate's second stage: what may act while a line runs (ui/key_gate.h).
        switch (while_running_ ? while_running_(static_cast<QWindow*>(watched), event) : WhileRunning::hold) {
            case WhileRunning::pass:
                return QObject::eventFilter(watched, event);
            case WhileRunning::taken:
                return true;
            case WhileRunning::hold:
                break;
        }
        held_input_.push_back({watched, std::unique_ptr<QEvent>(event->clone())});
        return true;
    }
    // On the widget, where the window-system window hands the request on.
    if (event->type() == QEvent::Close && busy() && event->spontaneous() && watched->isWidgetType()) {
        event->ignore();
        if (replying_ && reply_close_) reply_close_();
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
    deliver_held_input();
    if (busy() || delivering_) return;
    for (const QPointer<QWidget>& window : std::exchange(held_closes_, {}))
        if (window) window->close();
}

void LineWait::begin_reply(std::function<void()> on_close) {
    replying_ = true;
    reply_close_ = std::move(on_close);
    deliver_held_input();
}

void LineWait::end_reply() {
    replying_ = false;
    reply_close_ = {};
}

void LineWait::deliver_held_input() {
    // A line started by held input ends inside this loop; only a reply that line waits for
    // takes the input held behind it meanwhile, in order.
    if (delivering_ && !replying_) return;
    const bool outer = std::exchange(delivering_, true);
    while (!held_input_.empty() && (!busy() || replying_)) {
        HeldEvent held = std::move(held_input_.front());
        held_input_.pop_front();
        if (held.target) QCoreApplication::sendEvent(held.target, held.event.get());
    }
    delivering_ = outer;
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
