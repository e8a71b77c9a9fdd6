// The console view and the look it shares with the output view (ui/output_view.h).
// Neither needs signals of its own, so neither carries Q_OBJECT.
#pragma once

#include "app/dual_window_console.h"
#include "ui/output_view.h"

#include <QPlainTextEdit>

namespace corvane {

// Shared look: word wrap, the fixed font, lime on black, the scroll bar always shown, and
// a size hint of 80 columns by 24 lines of that font.
class TextView : public QPlainTextEdit {
public:
    explicit TextView(QWidget* parent);
    QSize sizeHint() const override;
    void scroll_to_end();
    void set_colours(const QColor& text, const QColor& background);
};

// The editable console view.
class ConsoleView : public TextView {
public:
    explicit ConsoleView(QWidget* parent);
};

// Key handlers of the console view, run before the view's own key handling.
class ConsoleKeyFilter : public QObject {
public:
    explicit ConsoleKeyFilter(DualWindowConsole* console, QObject* parent)
        : QObject(parent), console_(console) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DualWindowConsole* console_;
};

}  // namespace corvane
