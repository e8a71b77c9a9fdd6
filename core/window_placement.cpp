/*
 * Places an output and a console window next to each other inside an area, shrinking them only
 * when they do not fit. Both layouts, side by side and stacked, are first worked out as sizes;
 * place_window_pair picks one, and only then are positions computed, with the pair centred as a
 * group.
 */
#include "core/window_placement.h"

#include <algorithm>

namespace corvane {

namespace {

// Splits `room` between two lengths in proportion to them, when they do not fit as they are.
std::pair<int, int> share(int room, int a, int b) {
    if (a + b <= room) return {a, b};
    if (a + b <= 0) return {0, 0};
    // Multiplied as long long so that large sizes cannot overflow. With room 1000 for 800 and 600,
    // the first gets 571 and the second the remaining 429, so the two fill the room exactly.
    const int first = static_cast<int>(static_cast<long long>(room) * a / (a + b));
    return {first, room - first};
}

long long surface(QSize s) {
    return static_cast<long long>(s.width()) * s.height();
}

struct Fitted {
    QSize output;
    QSize console;
    long long kept() const { return surface(output) + surface(console); }
};

Fitted fit_side_by_side(const QRect& area, QSize output, QSize console) {
    const auto [ow, cw] = share(area.width(), output.width(), console.width());
    return {QSize(ow, std::min(output.height(), area.height())),
            QSize(cw, std::min(console.height(), area.height()))};
}

Fitted fit_stacked(const QRect& area, QSize output, QSize console) {
    const auto [oh, ch] = share(area.height(), output.height(), console.height());
    return {QSize(std::min(output.width(), area.width()), oh),
            QSize(std::min(console.width(), area.width()), ch)};
}

WindowPairPlacement side_by_side(const QRect& area, const Fitted& f) {
    const int width = f.output.width() + f.console.width();
    const int height = std::max(f.output.height(), f.console.height());
    const int x = area.x() + (area.width() - width) / 2;
    const int y = area.y() + (area.height() - height) / 2;
    // Both windows share the top edge; the shorter one is not centred on its own.
    return {QRect(QPoint(x, y), f.output), QRect(QPoint(x + f.output.width(), y), f.console)};
}

WindowPairPlacement stacked(const QRect& area, const Fitted& f) {
    const int width = std::max(f.output.width(), f.console.width());
    const int height = f.output.height() + f.console.height();
    const int x = area.x() + (area.width() - width) / 2;
    const int y = area.y() + (area.height() - height) / 2;
    return {QRect(QPoint(x, y), f.output), QRect(QPoint(x, y + f.output.height()), f.console)};
}

}  // namespace

WindowPairPlacement place_window_pair(const QRect& area, QSize output, QSize console) {
    // An invalid QSize has sides of -1; raising them to 0 keeps the sums and surfaces below from
    // going negative.
    output = output.expandedTo(QSize(0, 0));
    console = console.expandedTo(QSize(0, 0));
    if (area.isEmpty()) return {QRect(area.topLeft(), output), QRect(area.topLeft(), console)};

    const Fitted side = fit_side_by_side(area, output, console);
    const Fitted stack = fit_stacked(area, output, console);
    const bool side_fits = side.output == output && side.console == console;
    const bool stack_fits = stack.output == output && stack.console == console;
    if (side_fits) return side_by_side(area, side);
    if (stack_fits) return stacked(area, stack);
    // Neither layout fits whole, so the one that keeps more surface wins. Two 700x500 windows in
    // 1000x800 keep 500000 side by side but 560000 stacked, so they are stacked.
    if (side.kept() != stack.kept())
        return side.kept() > stack.kept() ? side_by_side(area, side) : stacked(area, stack);
    return area.width() >= area.height() ? side_by_side(area, side) : stacked(area, stack);
}

}  // namespace corvane
