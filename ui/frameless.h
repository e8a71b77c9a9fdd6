// The green band around each view of the frameless windows, and the handle for dragging.
#pragma once

#include <QIcon>

#include <QFrame>

#include <functional>
#include <optional>

namespace corvane {

// What a drag on the band does: the press, each motion with the button held (where the
// window system does not move the window itself), and the release (with no event when the
// window system ended the drag).
struct DragHandlers {
    std::function<void(QMouseEvent*)> start;
    std::function<void(QMouseEvent*)> move;
    std::function<void(QMouseEvent*)> stop;
};

class DragFrame : public QFrame {
public:
    DragFrame(DragHandlers handlers, QWidget* parent);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Asks the window system to move the window with the pointer from this press on; false
    // where it offers no such move (a bare X server without a window manager).
    virtual bool start_system_move();

private:
    DragHandlers handlers_;
    // The window system moves the window in the drag under way; our motions stay out of it.
    bool system_move_ = false;
};

// Builds outer and inner frame inside the window and returns the inner one, into which the
// view goes.
QWidget* build_frame(DragHandlers handlers, QWidget* window);

// Moves the window by how far the pointer went from the press at (x, y) in the frame;
// nothing without a recorded press.
void move_by_pointer(QWidget* window, QMouseEvent* event, std::optional<int> x, std::optional<int> y);

// The icon from corvane.ico in the working folder, else corvane.png there; null when
// neither holds a picture. Each file is looked up once (a reader given a missing path tries
// it with every picture suffix), so it is read once for both windows.
QIcon window_icon();

}  // namespace corvane
