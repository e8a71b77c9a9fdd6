/*
 * Draws the log's visible rows from the layout's top position down to the bottom of the area. For
 * each line it asks the layout for the rows, marks the line as used in this pass, and draws each
 * row with one list of formats: colours, search marks, then the selection. Spans, marks and
 * selection are log offsets, so each is cut to the row and made relative to its start. The pass
 * number is taken before any line is asked for and trim() comes last, so the lines just drawn stay
 * laid out.
 */
#include "ui/output_painter.h"

#include "core/terminal_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace corvane {

void paint_output(QPainter& painter, const OutputLog& log, OutputLayout& layout, QRect area,
                  const OutputPaint& paint) {
    const std::uint64_t pass = layout.begin_paint();
    painter.fillRect(area, paint.base);
    const qsizetype sel_from = paint.selection_start, sel_to = paint.selection_end;
    const qsizetype size = log.size();
    const qsizetype lines = log.line_count();
    const int height = area.height();
    const int margin = layout.margin();
    const int row_height = layout.row_height();
    const qreal space = QFontMetricsF(layout.font()).horizontalAdvance(QLatin1Char(' '));

    int y = margin;
    OutputLayout::Position at = layout.top();
    while (at.line < lines && y < height) {
        OutputLayout::Line& line = layout.line(at.line);
        line.used = pass;
        painter.setPen(paint.line_color(at.line));
        const qsizetype start = log.line_start(at.line);
        const StyleSpans spans = log.spans(at.line);
        const int rows = static_cast<int>(line.row_starts.size());
        const bool barred = at.line >= paint.marked_lines.first && at.line < paint.marked_lines.second;
        for (int r = at.row; r < rows && y < height; ++r, y += row_height) {
            // With a margin of 4 the bar is 3 pixels wide, which leaves one blank pixel before the
            // text.
            if (barred) painter.fillRect(QRect(0, y, std::max(1, margin - 1), row_height), paint.bar);
            QTextLayout& text = layout.row_layout(at.line, line, r);
            const qsizetype from = start + line.row_starts[r];
            // For a line at 100 of length 50 with row_starts {0, 30}, the rows are [100, 130) and
            // [130, 150); the line break at 150 belongs to neither.
            const qsizetype to = start + (r + 1 < rows ? line.row_starts[r + 1] : line.length);
            QList<QTextLayout::FormatRange> selections;
            // The line's colours (what its program wrote as escape sequences; bold is in the
            // row's own layout), then the selection over them.
            for (std::size_t k = 0; k < spans.size(); ++k) {
                const qsizetype span_from = start + spans[k].start;
                const qsizetype span_to =
                    k + 1 < spans.size() ? start + spans[k + 1].start : start + line.length;
                if (spans[k].style == plain_style || span_to <= from || span_from >= to) continue;
                const TextStyle style = style_of(spans[k].style);
                QTextLayout::FormatRange range;
                // A span [95, 110) on the row [100, 130) gives start 0 and length 10.
                range.start = static_cast<int>(std::max(span_from, from) - from);
                range.length = static_cast<int>(std::min(span_to, to) - from) - range.start;
                if (style.has_foreground) range.format.setForeground(QColor::fromRgb(style.foreground));
                if (style.has_background) range.format.setBackground(QColor::fromRgb(style.background));
                selections.append(range);
            }
            // The matches of a search on screen, over the colours and under the selection.
            const auto first_mark =
                std::lower_bound(paint.marks.begin(), paint.marks.end(), from,
                                 [](const auto& mark, qsizetype at) { return mark.second <= at; });
            // The search above stops at the first mark that ends after the row's start, so a mark
            // broken over two rows is drawn on both. It relies on the marks being in text order.
            for (auto mark = first_mark; mark != paint.marks.end() && mark->first < to; ++mark) {
                QTextLayout::FormatRange range;
                range.start = static_cast<int>(std::max(mark->first, from) - from);
                range.length = static_cast<int>(std::min(mark->second, to) - from) - range.start;
                range.format.setBackground(paint.mark);
                selections.append(range);
            }
            if (sel_from < to && sel_to > from) {
                QTextLayout::FormatRange range;
                range.start = static_cast<int>(std::max(sel_from, from) - from);
                range.length = static_cast<int>(std::min(sel_to, to) - from) - range.start;
                range.format.setBackground(paint.highlight);
                range.format.setForeground(paint.highlighted_text);
                selections.append(range);
            }
            text.draw(&painter, QPointF(margin, y), selections);
            // A selected line break shows as a blank's width of highlight after the text.
            const qsizetype line_break = start + line.length;
            // The last line of the log has no break after it, hence the test against size. A break
            // at 150 counts as selected when the selection covers [150, 151).
            if (r == rows - 1 && line_break < size && sel_from <= line_break && sel_to > line_break) {
                const qreal x = margin + (text.lineCount() ? text.lineAt(0).naturalTextWidth() : 0);
                painter.fillRect(QRectF(x, y, space, row_height), paint.highlight);
            }
        }
        // Only the top line can start at a later row; those after it start at row 0.
        at = {at.line + 1, 0};
    }
    layout.trim();
}

}  // namespace corvane
