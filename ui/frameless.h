// The green band around each view of the frameless windows, and the handle for dragging.
#pragma once

#include <QFrame>

namespace corvane {

class DualWindowConsole;

class DragFrame : public QFrame {
public:
    DragFrame(DualWindowConsole* console, bool output_window, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    DualWindowConsole* console_;
    bool output_window_;
};

// Builds outer and inner frame inside the window and returns the inner one, into which the
// view goes.
QWidget* build_frame(DualWindowConsole* console, QWidget* window, bool output_window);

// Icon from corvane.ico in the working folder, else corvane.png there, else the default.
void set_window_icon(QWidget* window);

}  // namespace corvane
