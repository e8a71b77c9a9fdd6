// How the UI thread waits while a line runs on the interpreter thread: its event loop keeps
// turning, so the windows paint, take resizes and uncovered areas, answer the window
// manager and serve the clipboard, while key and mouse input is held back (Qt delivers it
// afterwards, in order). A window's close request that comes meanwhile is held too and
// carried out when the line has ended.
#pragma once

#include "core/interpreter_thread.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace corvane {

class LineWait : public QObject, public InterpreterWaiter {
public:
    LineWait() = default;
    void wait(const std::atomic<bool>& done) override;
    void wake() override;

    // A line is running (the UI thread is inside wait()).
    bool busy() const { return depth_ > 0; }
    // Holds the window's close requests while a line runs.
    void hold_closes(QWidget* window);
    // Called on the UI thread as the wait for a line ends, still inside the handler that
    // started the line, as if the line had run there.
    void set_end_handler(std::function<void()> handler) { end_handler_ = std::move(handler); }
    // Called on the UI thread once a line has ended and control is back in the event loop.
    void set_idle_handler(std::function<void()> handler) { idle_handler_ = std::move(handler); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void line_ended();

    int depth_ = 0;
    bool line_end_posted_ = false;
    std::vector<QPointer<QWidget>> held_closes_;
    std::function<void()> end_handler_;
    std::function<void()> idle_handler_;
};

// Runs `work` on the UI thread and returns when it is done, rethrowing here what it threw.
// On the UI thread it simply runs it. The UI thread must be serving events (as it does
// while a line runs).
void run_on_ui_thread(const std::function<void()>& work);
bool on_ui_thread();

}  // namespace corvane
