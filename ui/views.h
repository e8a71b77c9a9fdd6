// The console view and the look it shares with the output view (ui/output_view.h).
// Neither needs signals of its own, so neither carries Q_OBJECT.
#pragma once

#include "ui/output_view.h"

#include <QBasicTimer>
#include <QPlainTextEdit>

#include <functional>

namespace corvane {

class LineAnnouncer;

// Shared look: word wrap, the fixed font, lime on black, the scroll bar always shown, and
// a size hint of 80 columns by 24 lines of that font.
class TextView : public QPlainTextEdit {
public:
    explicit TextView(QWidget* parent);
    QSize sizeHint() const override;
    void scroll_to_end();
    void recolour(const QColor& text, const QColor& background);

protected:
    // The font is fixed: Ctrl with the wheel scrolls as the wheel alone does.
    void wheelEvent(QWheelEvent* event) override;
};

// The editable console view. It draws its own insertion cursor, in a colour of its own:
// the toolkit's cursor inverts the pixels under it, which on black is always white.
class ConsoleView : public TextView {
public:
    explicit ConsoleView(QWidget* parent);
    void set_cursor_colour(const QColor& colour);
    QColor cursor_colour() const { return cursor_colour_; }
    // Reads the output of each typed line to a screen reader (ui/line_announcer.h).
    LineAnnouncer* announcer() const { return announcer_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRect cursor_area() const;
    bool cursor_shown() const;
    // Shows the cursor at once and starts its blinking over, as after every edit or move.
    void restart_blink();
    void repaint_cursor();

    QColor cursor_colour_;
    QBasicTimer blink_;
    bool blink_on_ = true;
    QRect painted_cursor_;  // where the cursor was last drawn, to clear it when it moves
    LineAnnouncer* announcer_ = nullptr;
};

// What the console does with the keys of its view. Each returns true when the key is
// done with, false when it goes on to the view's own handling.
struct ConsoleKeys {
    std::function<bool(QKeyEvent*)> enter;
    std::function<bool(QKeyEvent*)> up;
    std::function<bool(QKeyEvent*)> down;
    // Every other key; null for text that an input method commits.
    std::function<bool(QKeyEvent*)> other;
    // Writes a failure that escaped a handler where the user sees it.
    std::function<void(const QString&)> report_error;
};

// Key handlers of the console view, run before the view's own key handling.
class ConsoleKeyFilter : public QObject {
public:
    ConsoleKeyFilter(ConsoleKeys keys, QObject* parent) : QObject(parent), keys_(std::move(keys)) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ConsoleKeys keys_;
};

}  // namespace corvane
