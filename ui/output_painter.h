// Painting the output view's rows: the rows on screen from the layout's top row, each line
// in its color, with the selection highlighted. It is handed what it paints; it keeps
// nothing between paints.
//
// Threads: the UI thread.
#pragma once

#include "ui/output_layout.h"

#include <QColor>

#include <functional>
#include <utility>
#include <vector>

class QPainter;

namespace corvane {

struct OutputPaint {
    QColor base;              // the background
    QColor highlight;         // the selection's background
    QColor highlighted_text;  // and its text
    std::function<QColor(qsizetype line)> line_color;
    qsizetype selection_start = 0;
    qsizetype selection_end = 0;
    // Ranges [start, end) marked with a background of their own (the matches of a search
    // on screen), in text order; the selection shows over them.
    std::vector<std::pair<qsizetype, qsizetype>> marks;
    QColor mark;
    // Lines [first, last) with a bar in the left margin (the output of one entered line).
    std::pair<qsizetype, qsizetype> marked_lines{0, 0};
    QColor bar;
};

// Paints the rows that fit in `height` pixels, from the layout's top row, then trims the
// layout's cache to what this pass used.
void paint_output(QPainter& painter, const OutputLog& log, OutputLayout& layout, QRect area,
                  const OutputPaint& paint);

}  // namespace corvane
