#include "ui/frameless.h"

#include "ui/accessible_roles.h"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace corvane {

namespace {
constexpr int border_width = 4;
constexpr int gap = 2;

void fill(QWidget* w, const char* color) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(QLatin1String(color)));
    pal.setColor(QPalette::WindowText, QColor(QLatin1String(color)));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// An image the reader really decoded; a QIcon from a path would accept any file.
std::optional<QPixmap> read_picture(const QString& path) {
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return QPixmap::fromImage(image);
}
}  // namespace

DragFrame::DragFrame(DragHandlers handlers, QWidget* parent)
    : QFrame(parent), handlers_(std::move(handlers)) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(border_width);
    fill(this, "green");
}

void DragFrame::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    handlers_.start(event);
    // A Wayland compositor ignores a program's own move(), so the drag goes to the window
    // system wherever it takes one; the pointer arithmetic below is for where it does not.
    system_move_ = start_system_move();
}

bool DragFrame::start_system_move() {
    QWindow* handle = window()->windowHandle();
    return handle && handle->startSystemMove();
}

void DragFrame::mouseMoveEvent(QMouseEvent* event) {
    if (system_move_ || !(event->buttons() & Qt::LeftButton)) return;
    handlers_.move(event);
}

bool DragFrame::event(QEvent* event) {
    // A Wayland compositor keeps the release of a move it carried out: the pointer coming
    // back to the window is the end of that drag.
    if (event->type() == QEvent::Enter && system_move_) {
        system_move_ = false;
        handlers_.stop(nullptr);
    }
    return QFrame::event(event);
}

void DragFrame::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    system_move_ = false;
    handlers_.stop(event);
}

QWidget* build_frame(DragHandlers handlers, QWidget* window) {
    auto* outer = new DragFrame(std::move(handlers), window);
    auto* outer_layout = new QVBoxLayout(window);
    outer_layout->setContentsMargins(0, 0, 0, 0);
    outer_layout->addWidget(outer);

    auto* inner = new QFrame(outer);
    fill(inner, "black");
    // Frames to the toolkit, but no windows to a screen reader.
    present_as_filler(outer);
    present_as_filler(inner);
    // The view covers the inner frame; presses on it never start a drag.
    inner->setAttribute(Qt::WA_NoMousePropagation);
    auto* inner_layout = new QVBoxLayout(outer);
    // The frame's own border is inside its contents rect already; the gap comes on top.
    inner_layout->setContentsMargins(gap, gap, gap, gap);
    inner_layout->addWidget(inner);
    return inner;
}

void move_by_pointer(QWidget* window, QMouseEvent* event, std::optional<int> x, std::optional<int> y) {
    if (!window || !x || !y) return;  // no press recorded: nothing to move by
    const QPoint p = event->position().toPoint();
    window->move(window->pos() + QPoint(p.x() - *x, p.y() - *y));
}

QIcon window_icon() {
    for (const QString& name : {QStringLiteral("corvane.ico"), QStringLiteral("corvane.png")}) {
        if (!QFileInfo(name).isFile()) continue;
        if (auto picture = read_picture(name)) return QIcon(*picture);
    }
    return {};
}

}  // namespace corvane
