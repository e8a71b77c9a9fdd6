// How the UI thread waits while a line runs on the interpreter thread: its event loop keeps
// turning, so the windows paint, take resizes and uncovered areas, answer the window
// manager and serve the clipboard. Key and mouse input is taken in as it comes, so the
// screen reader hears each key at once and each key is known with the window it was typed
// into; it reaches the windows once the line has ended, in the order it came, each event
// to the window it was meant for. A window's close request is held the same way.
#pragma once

#include "core/interpreter_thread.h"
#include "ui/key_gate.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace corvane {

class LineWait : public QObject, public InterpreterWaiter {
public:
    LineWait() = default;
    void wait(const std::atomic<bool>& done) override;
    void wake() override;

    // A line is running (the UI thread is inside wait()).
    bool busy() const { return depth_ > 0; }
    // The input held while a line ran is being handed on.
    bool delivering_held_input() const { return delivering_; }
    // Holds the window's key and mouse input and its close requests while a line runs.
    void hold_input(QWidget* window);
    // The key gate's second stage: asked about each key and click that comes while a line
    // runs, before it is held (ui/key_gate.h). Without it, everything is held.
    void set_while_running(std::function<WhileRunning(QWindow*, QEvent*)> stage) {
        while_running_ = std::move(stage);
    }
    // Called on the UI thread as the wait for a line ends, still inside the handler that
    // started the line, as if the line had run there.
    void set_end_handler(std::function<void()> handler) { end_handler_ = std::move(handler); }
    // Called on the UI thread once a line has ended and control is back in the event loop.
    void set_idle_handler(std::function<void()> handler) { idle_handler_ = std::move(handler); }
    // The running line waits for a reply on standard input: what was typed ahead goes to
    // the windows now, in order, until the reply is given (end_reply) or the line has
    // ended; what comes meanwhile passes as the key gate's reply row lets it. A close
    // request meanwhile calls `on_close` (the reply is then the end of input) and is held
    // as ever.
    void begin_reply(std::function<void()> on_close);
    void end_reply();
    bool replying() const { return replying_; }
    // Drops the keys held so far, as a terminal drops its type-ahead on an interrupt; the
    // clicks and what comes later stay.
    void drop_held_keys();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HeldEvent {
        QPointer<QObject> target;
        std::unique_ptr<QEvent> event;
    };

    void line_ended();
    void watch_window_handle(QWidget* window);
    // Hands the held input on, oldest first; a line that one of them starts holds what
    // comes meanwhile behind the rest.
    void deliver_held_input();

    int depth_ = 0;
    bool line_end_posted_ = false;
    bool delivering_ = false;
    bool replying_ = false;
    std::function<void()> reply_close_;
    std::deque<HeldEvent> held_input_;
    std::vector<QPointer<QWidget>> held_closes_;
    std::function<WhileRunning(QWindow*, QEvent*)> while_running_;
    std::function<void()> end_handler_;
    std::function<void()> idle_handler_;
};

// Runs `work` on the UI thread and returns when it is done, rethrowing here what it threw.
// On the UI thread it simply runs it. The UI thread must be serving events (as it does
// while a line runs).
void run_on_ui_thread(const std::function<void()>& work);
bool on_ui_thread();

}  // namespace corvane
