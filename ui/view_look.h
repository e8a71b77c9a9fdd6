// The look both views share: the fixed font and lime on black, set through the palette so
// that every colour group (focused or not) shows the same.
#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace corvane {

// "Consolas" at 11 points where installed, otherwise the system's fixed-pitch face at
// the same size.
QFont console_font();

// Text and background colour of a view, in every colour group.
void apply_view_colours(QWidget* view, const QColor& text, const QColor& background);

}  // namespace corvane
