#include "ui/view_look.h"

#include <QAbstractScrollArea>
#include <QFontDatabase>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// How far from the background towards the text color the track is.
constexpr double track_share = 0.12;
// The least contrast of the handle against its track (that asked of parts of a control that
// must be seen), and a little more for the handle under the pointer or held.
constexpr double handle_contrast = 3.0;
constexpr double active_handle_contrast = 4.5;

// Relative luminance of a color, as contrast ratios are reckoned.
double luminance(const QColor& c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// A color that stands out from `track` by at least `wanted`: the first one on the way from
// the background to the text color that does, else black or white, whichever stands out
// more (one of them always reaches 4.5:1).
QColor standing_out(const QColor& track, const QColor& background, const QColor& text, double wanted) {
    for (int step = 1; step <= 100; ++step) {
        const QColor c = blend(background, text, step / 100.0);
        if (contrast_ratio(c, track) >= wanted) return c;
    }
    const QColor black(0, 0, 0), white(255, 255, 255);
    return contrast_ratio(black, track) >= contrast_ratio(white, track) ? black : white;
}

// A style sheet rather than the palette: styles paint scroll bars from palette roles in
// their own gradients and frames, light ones on some platforms whatever the palette says.
// The bar keeps the usual style's width, so that sizes do not change; its handle fills all
// but a pixel on either side and is never shorter than a few rows, however long the text.
QString scroll_bar_style(const QColor& text, const QColor& background) {
    const QColor track = blend(background, text, track_share);
    return QStringLiteral(
               "QScrollBar:vertical { background: %1; width: 14px; margin: 0px; border: none; }"
               "QScrollBar::handle:vertical { background: %2; min-height: 48px; margin: 2px 1px;"
               " border-radius: 4px; }"
               "QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed { background: %3; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
               " { height: 0px; border: none; background: none; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(track.name(), standing_out(track, background, text, handle_contrast).name(),
             standing_out(track, background, text, active_handle_contrast).name());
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

double contrast_ratio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor blend(const QColor& from, const QColor& to, double share) {
    auto mix = [share](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

void apply_view_colors(QAbstractScrollArea* view, const QColor& text, const QColor& background) {
    // Every color group, so the view looks the same with or without the focus.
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
