// The look both views share: the fixed font and lime on black, set through the palette so
// that every color group (focused or not) shows the same, with selections and the scroll
// bar in the same colors.
#pragma once

#include <QColor>
#include <QFont>

class QAbstractScrollArea;

namespace corvane {

// "Consolas" at 11 points where installed, otherwise the system's fixed-pitch face at
// the same size.
QFont console_font();

// Text and background color of a view, in every color group. A selection shows reversed
// (background on text), and the vertical scroll bar is drawn in shades between the two,
// near the background: dark on a dark view, whatever the platform's style. Its handle stands
// out from its track by a contrast of at least 3:1 in any colors.
void apply_view_colors(QAbstractScrollArea* view, const QColor& text, const QColor& background);

// The contrast ratio of two colors, from 1 (the same) to 21 (black and white).
double contrast_ratio(const QColor& a, const QColor& b);

// The color `share` of the way from one color to another (0 is `from`, 1 is `to`).
QColor blend(const QColor& from, const QColor& to, double share);

}  // namespace corvane
