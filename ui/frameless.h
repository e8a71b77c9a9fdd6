// The green band around each view of the frameless windows, and the handle for dragging.
#pragma once

#include <QFrame>

namespace corvane {

class DualWindowConsole;

class DragFrame : public QFrame {
public:
    DragFrame(DualWindowConsole* console, bool output_window, QWidget* parent);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Asks the window system to move the window with the pointer from this press on; false
    // where it offers no such move (a bare X server without a window manager).
    virtual bool start_system_move();

private:
    DualWindowConsole* console_;
    bool output_window_;
    // The window system moves the window in the drag under way; our motions stay out of it.
    bool system_move_ = false;
};

// Builds outer and inner frame inside the window and returns the inner one, into which the
// view goes.
QWidget* build_frame(DualWindowConsole* console, QWidget* window, bool output_window);

// Icon from corvane.ico in the working folder, else corvane.png there, else the default.
void set_window_icon(QWidget* window);

}  // namespace corvane
