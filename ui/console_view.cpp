#include "ui/views.h"

#include "ui/console_view_accessible.h"
#include "ui/line_announcer.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QWheelEvent>

namespace corvane {

void TextView::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QPlainTextEdit::wheelEvent(event);
        return;
    }
    // The editor zooms a read-only view on Ctrl with the wheel (and a scroll bar pages on
    // it); here it is the plain wheel.
    QWheelEvent plain(event->position(), event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                      event->buttons(), event->modifiers() & ~Qt::ControlModifier, event->phase(),
                      event->inverted(), event->source(), event->pointingDevice());
    plain.setTimestamp(event->timestamp());
    QPlainTextEdit::wheelEvent(&plain);
    event->setAccepted(plain.isAccepted());
}

ConsoleView::ConsoleView(QWidget* parent) : TextView(parent), cursor_colour_(QStringLiteral("lime")) {
    // The editor's own cursor is drawn with zero width, that is not at all; paintEvent
    // draws this view's cursor instead.
    setCursorWidth(0);
    make_console_view_accessible(this);
    announcer_ = new LineAnnouncer(this);
    QObject::connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { restart_blink(); });
    QObject::connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int dy) {
        if (dy != 0) painted_cursor_.translate(0, dy);  // the scrolled pixels took it along
    });
}

void ConsoleView::set_cursor_colour(const QColor& colour) {
    cursor_colour_ = colour;
    repaint_cursor();
}

QRect ConsoleView::cursor_area() const {
    const QRect at = cursorRect();
    const int width = std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
    return {at.left(), at.top(), width, at.height()};
}

bool ConsoleView::cursor_shown() const {
    return blink_on_ && hasFocus() && isEnabled() && !isReadOnly();
}

void ConsoleView::repaint_cursor() {
    if (!painted_cursor_.isNull()) viewport()->update(painted_cursor_);
    viewport()->update(cursor_area());
}

void ConsoleView::restart_blink() {
    blink_on_ = true;
    // A flash time of zero or less means a steady cursor.
    const int period = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    if (period > 0 && hasFocus())
        blink_.start(period, this);
    else
        blink_.stop();
    repaint_cursor();
}

void ConsoleView::timerEvent(QTimerEvent* event) {
    if (event->timerId() != blink_.timerId()) {
        TextView::timerEvent(event);
        return;
    }
    blink_on_ = !blink_on_;
    repaint_cursor();
}

void ConsoleView::focusInEvent(QFocusEvent* event) {
    TextView::focusInEvent(event);
    restart_blink();
}

void ConsoleView::focusOutEvent(QFocusEvent* event) {
    TextView::focusOutEvent(event);
    blink_.stop();
    repaint_cursor();
}

void ConsoleView::keyPressEvent(QKeyEvent* event) {
    TextView::keyPressEvent(event);
    restart_blink();
}

void ConsoleView::paintEvent(QPaintEvent* event) {
    TextView::paintEvent(event);
    if (!cursor_shown()) {
        painted_cursor_ = QRect();
        return;
    }
    painted_cursor_ = cursor_area();
    QPainter painter(viewport());
    painter.fillRect(painted_cursor_, cursor_colour_);
}

}  // namespace corvane
