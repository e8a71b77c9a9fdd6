#include "ui/view_look.h"

#include <QAbstractScrollArea>
#include <QFontDatabase>
#include <QScrollBar>

#include <cmath>

namespace corvane {

namespace {

// How far from the background towards the text colour each part of the scroll bar is.
constexpr double groove_share = 0.12;
constexpr double handle_share = 0.35;
constexpr double active_handle_share = 0.5;

// A style sheet rather than the palette: styles paint scroll bars from palette roles in
// their own gradients and frames, light ones on some platforms whatever the palette says.
// The width is that of the usual style, so that sizes do not change.
QString scroll_bar_style(const QColor& text, const QColor& background) {
    return QStringLiteral(
               "QScrollBar:vertical { background: %1; width: 14px; margin: 0px; border: none; }"
               "QScrollBar::handle:vertical { background: %2; min-height: 24px; margin: 2px;"
               " border-radius: 4px; }"
               "QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed { background: %3; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
               " { height: 0px; border: none; background: none; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(blend(background, text, groove_share).name(), blend(background, text, handle_share).name(),
             blend(background, text, active_handle_share).name());
}

}  // namespace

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

QColor blend(const QColor& from, const QColor& to, double share) {
    auto mix = [share](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

void apply_view_colours(QAbstractScrollArea* view, const QColor& text, const QColor& background) {
    // Every colour group, so the view looks the same with or without the focus.
    QPalette pal = view->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Text, text);
        pal.setColor(group, QPalette::Base, background);
        pal.setColor(group, QPalette::Highlight, text);
        pal.setColor(group, QPalette::HighlightedText, background);
    }
    view->setPalette(pal);
    view->verticalScrollBar()->setStyleSheet(scroll_bar_style(text, background));
}

}  // namespace corvane
