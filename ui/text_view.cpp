#include "ui/view_look.h"
#include "ui/views.h"

#include <QScrollBar>
#include <QTextDocument>

namespace corvane {

TextView::TextView(QWidget* parent) : QPlainTextEdit(parent) {
    setFont(console_font());
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Word boundaries, and a word wider than the view at its edge. The console view breaks
    // its rows itself (ui/console_layout.h): the editor's own layout of a long unbroken
    // word takes time growing with the square of its length.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    recolor(QColor(QStringLiteral("lime")), QColor(QStringLiteral("black")));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TextView::recolor(const QColor& text, const QColor& background) {
    apply_view_colors(this, text, background);
}

QSize TextView::sizeHint() const {
    const QFontMetrics fm(font());
    const int margin = static_cast<int>(document()->documentMargin()) * 2 + frameWidth() * 2;
    const int width =
        80 * fm.horizontalAdvance(QLatin1Char('0')) + margin + verticalScrollBar()->sizeHint().width();
    const int height = 24 * fm.lineSpacing() + margin;
    return {width, height};
}

void TextView::scroll_to_end() {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

}  // namespace corvane
