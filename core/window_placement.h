// Where the two windows of the console first show up on a screen.
#pragma once

#include <QRect>
#include <QSize>

namespace corvane {

// Outer rectangles (window frame included) of the output and the console window.
struct WindowPairPlacement {
    QRect output;
    QRect console;
    bool operator==(const WindowPairPlacement&) const = default;
};

// Places the two windows, given by their outer sizes, inside `area` (a screen's available
// area) so that neither covers the other:
// - side by side (output left, console right) when the area is wide and tall enough;
// - else one below the other (output above) when it is tall and wide enough;
// - else both are shrunk until they fit, in whichever of the two arrangements keeps more of
//   their surface (on a tie: side by side on a landscape area, stacked on a portrait one).
// Sizes are only ever reduced, never grown. The pair is centred in the area.
WindowPairPlacement place_window_pair(const QRect& area, QSize output, QSize console);

}  // namespace corvane
