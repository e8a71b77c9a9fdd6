#include "ui/view_look.h"
#include "ui/views.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTextDocument>

namespace corvane {

QFont console_font() {
    QFont font(QStringLiteral("Consolas"), 11);
    if (!QFontDatabase::hasFamily(QStringLiteral("Consolas"))) {
        // Same size, any monospace face the system has.
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(11);
    }
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

void apply_view_colours(QWidget* view, const QColor& text, const QColor& background) {
    // Every colour group, so the view looks the same with or without the focus.
    QPalette pal = view->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Text, text);
        pal.setColor(group, QPalette::Base, background);
    }
    view->setPalette(pal);
}

TextView::TextView(QWidget* parent) : QPlainTextEdit(parent) {
    setFont(console_font());
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Word boundaries only: the break-anywhere fallback lays out a long unbroken line in
    // quadratic time (a 1 MB word takes most of a minute), while this takes under a second.
    setWordWrapMode(QTextOption::WordWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    recolour(QColor(QStringLiteral("lime")), QColor(QStringLiteral("black")));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TextView::recolour(const QColor& text, const QColor& background) {
    apply_view_colours(this, text, background);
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
