// The console view's rows on screen: painting them, scrolling by them, and the geometry
// of positions (the cursor's rectangle, the position under a point).
#include "ui/console_layout.h"
#include "ui/console_log_rows.h"
#include "ui/views.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Row layouts kept beyond those on screen.
constexpr std::size_t spare_row_layouts = 64;

}  // namespace

// Lines are counted across the log and the document, both ends included. An unchanged range is not
// repainted, but the scroll request is still honoured, and the view moves only when the first
// marked line's first row is out of sight.
void ConsoleView::set_marked_blocks(int first, int last, bool scroll_there) {
    if (marked_ != std::pair{first, last}) {
        marked_ = {first, last};
        viewport()->update();
    }
    if (!scroll_there || first < 0 || first >= line_count()) return;
    const int row = global_row(line_start(first));
    if (row < first_visible_row() || row >= first_visible_row() + rows_on_screen())
        verticalScrollBar()->setValue(row);
}

int ConsoleView::margin() const {
    return static_cast<int>(document()->documentMargin());
}

int ConsoleView::row_height() const {
    return layout_->row_height();
}

int ConsoleView::row_count() const {
    return log_rows_->row_count() + document()->lineCount();
}

int ConsoleView::first_visible_row() const {
    return verticalScrollBar()->value();
}

int ConsoleView::rows_on_screen() const {
    // Counts whole rows only, so a row cut off at the bottom is left out: height 215, margin 4 and
    // row height 20 give 207 / 20 = 10. The floor of 1 keeps the page step and the scroll range
    // usable in a viewport too small for a row.
    return std::max(1, (viewport()->height() - 2 * margin()) / row_height());
}

QStringList ConsoleView::row_texts(int line) const {
    QStringList rows;
    if (line < 0) return rows;
    if (line < log_lines()) {
        for (int r = 0, n = log_rows_->rows_in(line); r < n; ++r) {
            const int from = log_rows_->row_start(line, r);
            rows << log_rows_->text(line).mid(from, log_rows_->row_end(line, r) - from);
        }
        return rows;
    }
    const QTextBlock block = document()->findBlockByNumber(line - log_lines());
    if (!block.isValid()) return rows;
    for (int r = 0, n = layout_->row_count(block); r < n; ++r) rows << layout_->row_text(block, r);
    return rows;
}

// The row of a position, counted from the top of the text.
int ConsoleView::global_row(int position) const {
    // Positions below the log's length belong to the log, the others to the document, whose own
    // positions start again at 0. Both halves add the rows before the line or block to the row
    // inside it. With 30 log rows, a block whose first row is 4 and a place in its row 2 give 36.
    const int chars = log_chars();
    if (position < chars) {
        const int line = static_cast<int>(log_.line_at(std::max(0, position)));
        const int column = position - static_cast<int>(log_.line_start(line));
        return log_rows_->first_row(line) + log_rows_->row_of(line, column);
    }
    QTextBlock block = document()->findBlock(position - chars);
    // A position beyond the document has no block, so it counts as belonging to the last one and
    // the caller still gets a real row.
    if (!block.isValid()) block = document()->lastBlock();
    return log_rows_->row_count() + block.firstLineNumber() +
           layout_->row_of(block, position - chars - block.position());
}

// Goes the other way from global_row, giving the position of a row's first character. Negative
// rows count as row 0, and a row past the end gives the end of the text, so resizeEvent can pass
// the scroll bar's value without checking it.
int ConsoleView::row_start_position(int row) const {
    const int log_rows = log_rows_->row_count();
    if (row < log_rows) {
        const int line = log_rows_->line_of_row(std::max(0, row));
        return static_cast<int>(log_.line_start(line)) +
               log_rows_->row_start(line, std::max(0, row) - log_rows_->first_row(line));
    }
    const QTextBlock block = document()->findBlockByLineNumber(row - log_rows);
    if (!block.isValid()) return character_count();
    return log_chars() + block.position() +
           layout_->row_start(block, row - log_rows - block.firstLineNumber());
}

// ---- scrolling ------------------------------------------------------------------------

void ConsoleView::update_scroll_range() {
    QScrollBar* bar = verticalScrollBar();
    const int fit = rows_on_screen();
    // The largest value puts the last row at the bottom of the view: 100 rows with 10 fitting give
    // 90, showing rows 90 to 99. When all rows fit, the range is 0 to 0.
    bar->setRange(0, std::max(0, row_count() - fit));
    bar->setPageStep(fit);
    bar->setSingleStep(1);
}

void ConsoleView::scrollContentsBy(int, int) {
    // The scroll bar's value is the first row shown; every paint starts from it. (The
    // editor's own scrolling would shift pixels by its layout, which is not this one.)
    painted_cursor_ = QRect();
    viewport()->update();
}

void ConsoleView::ensure_cursor_visible() {
    const int row = global_row(cursor_position());
    QScrollBar* bar = verticalScrollBar();
    // Moves no further than needed: a row above the view becomes the top one, a row below it the
    // last whole one. With top row 10 and 10 rows fitting, a cursor in row 25 sets 16, showing
    // rows 16 to 25.
    const int fit = rows_on_screen();
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + fit)
        bar->setValue(row - fit + 1);
}

void ConsoleView::resizeEvent(QResizeEvent* event) {
    // What the top row starts with stays on top when rows change width; a view at its end
    // stays at its end.
    QScrollBar* bar = verticalScrollBar();
    const bool at_end = bar->value() >= bar->maximum();
    // Kept as a position in the text, because a row number means another place once the width
    // changes. It has to be read before set_width breaks the rows again.
    const int top_position = row_start_position(bar->value());
    TextView::resizeEvent(event);
    layout_->set_width(viewport()->width() - 2 * margin());
    // The range must come before the value, since the bar limits any value to the range it has at
    // that moment and a longer text would otherwise stop at the old maximum.
    update_scroll_range();
    bar->setValue(at_end ? bar->maximum() : global_row(top_position));
    // Setting the bar to the value it already has scrolls nothing and so repaints nothing, yet the
    // rows may have been broken differently.
    viewport()->update();
}

void ConsoleView::showEvent(QShowEvent* event) {
    // Read before the base class handles the event and put back once the range is set, so nothing
    // done to the bar in between moves the text.
    const int top = verticalScrollBar()->value();
    TextView::showEvent(event);
    update_scroll_range();
    verticalScrollBar()->setValue(top);
}

// ---- geometry ---------------------------------------------------------------------------

QRect ConsoleView::position_rect(int position) const {
    // Works in viewport coordinates and does not check that the row is on screen, so the rectangle
    // may lie above or below the visible part. With top row 10, margin 4 and row height 20, a
    // position in row 12 gets y = 4 + 2 * 20 = 44.
    const int chars = log_chars();
    QTextLayout* text = nullptr;
    int row = 0, in_row = 0;
    if (position < chars) {
        const int line = static_cast<int>(log_.line_at(std::max(0, position)));
        const int column = position - static_cast<int>(log_.line_start(line));
        const int r = log_rows_->row_of(line, column);
        text = &log_rows_->row_layout(line, r);
        row = log_rows_->first_row(line) + r;
        in_row = column - log_rows_->row_start(line, r);
    } else {
        QTextBlock block = document()->findBlock(position - chars);
        if (!block.isValid()) block = document()->lastBlock();
        // A block's length counts its closing separator, so length - 1 is the place after its last
        // character: "abc" has length 4 and allows 0 to 3.
        const int in_block = std::clamp(position - chars - block.position(), 0, block.length() - 1);
        const int r = layout_->row_of(block, in_block);
        text = &layout_->row_layout(block, r);
        row = log_rows_->row_count() + block.firstLineNumber() + r;
        in_row = in_block - layout_->row_start(block, r);
    }
    const qreal x = text->lineCount() ? text->lineAt(0).cursorToX(in_row) : 0;
    const int y = margin() + (row - first_visible_row()) * row_height();
    return {margin() + static_cast<int>(std::lround(x)), y, 1, row_height()};
}

QRect ConsoleView::cursorRect(const QTextCursor& cursor) const {
    if (cursor.isNull()) return {};
    // The cursor counts from the start of the document, while position_rect counts from the start
    // of the log.
    return position_rect(log_chars() + cursor.position());
}

QRect ConsoleView::cursorRect() const {
    return position_rect(cursor_position());
}

int ConsoleView::position_at(QPoint pos) const {
    QTextDocument* doc = document();
    // Rounds down rather than towards zero, so a point above the first row falls in the row before
    // it: with margin 4 and row height 20, y = 2 gives -1, where truncation would give 0. With top
    // row 10 that is row 9, just above the view.
    const int row = first_visible_row() +
                    static_cast<int>(std::floor(static_cast<double>(pos.y() - margin()) / row_height()));
    if (row < 0) return 0;
    if (row >= row_count()) return character_count();
    const int log_rows = log_rows_->row_count();
    if (row < log_rows) {
        const int line = log_rows_->line_of_row(row);
        const int in_line = row - log_rows_->first_row(line);
        QTextLayout& text = log_rows_->row_layout(line, in_line);
        const int in_row = text.lineCount() ? text.lineAt(0).xToCursor(pos.x() - margin()) : 0;
        // The row's start plus the place within the row is held to the line's length, so the
        // result never passes the line break.
        return static_cast<int>(log_.line_start(line)) +
               std::min(log_rows_->row_start(line, in_line) + in_row,
                        static_cast<int>(log_.line_length(line)));
    }
    const QTextBlock block = doc->findBlockByLineNumber(row - log_rows);
    const int in_block = row - log_rows - block.firstLineNumber();
    QTextLayout& text = layout_->row_layout(block, in_block);
    const int in_row = text.lineCount() ? text.lineAt(0).xToCursor(pos.x() - margin()) : 0;
    return log_chars() + block.position() +
           std::min(layout_->row_start(block, in_block) + in_row, block.length() - 1);
}

QTextCursor ConsoleView::cursorForPosition(const QPoint& pos) const {
    QTextCursor cursor(document());
    // An editor cursor cannot stand in the log, so a point over a log row gives the start of the
    // document.
    cursor.setPosition(std::max(0, position_at(pos) - log_chars()));
    return cursor;
}

// ---- painting ---------------------------------------------------------------------------

void ConsoleView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, palette().color(QPalette::Base));
    // Both counters must advance before any row is drawn: layouts asked for during paint_rows
    // carry the new pass number, and the trims below tell by it which ones are still on screen.
    layout_->begin_paint();
    log_rows_->begin_paint();
    paint_rows(painter, area);
    // The limits count different things, row layouts here and whole lines for the log. With 40
    // rows on screen they are 4 * 40 + 64 = 224 layouts and 2 * 40 + 64 = 144 lines; up to that
    // many are kept even if this pass did not use them.
    layout_->trim_layouts(4 * static_cast<std::size_t>(rows_on_screen()) + spare_row_layouts);
    log_rows_->trim(2 * static_cast<std::size_t>(rows_on_screen()) + spare_row_layouts);
    if (!cursor_shown()) {
        painted_cursor_ = QRect();
        return;
    }
    // Filled after the rows, so that neither their text nor the selection's background covers it.
    painted_cursor_ = cursor_area();
    painter.fillRect(painted_cursor_, cursor_color_);
}

void ConsoleView::paint_rows(QPainter& painter, const QRect& area) {
    const QPalette& pal = palette();
    painter.setPen(pal.color(QPalette::Text));
    const QColor highlight = pal.color(QPalette::Highlight);
    const QColor highlighted_text = pal.color(QPalette::HighlightedText);
    const int sel_from = selection_start(), sel_to = selection_end();
    const qreal space = QFontMetricsF(document()->defaultFont()).horizontalAdvance(QLatin1Char(' '));
    const int height = row_height();
    const int top = first_visible_row();
    // Turns the selection, given in positions of the whole text, into a range counted from the
    // row's start. `position` is where the line or block begins, `from` and `to` bound the row
    // inside it. For a line at 100 and its row 10 to 20, a selection of 112 to 115 gives start 2
    // and length 3, and one of 105 to 125 covers the row with start 0 and length 10.
    auto selection_in = [&](int position, int from, int to) {
        QList<QTextLayout::FormatRange> formats;
        if (sel_from < position + to && sel_to > position + from) {
            QTextLayout::FormatRange range;
            range.start = std::max(sel_from - position, from) - from;
            range.length = std::min(sel_to - position, to) - from - range.start;
            range.format.setBackground(highlight);
            range.format.setForeground(highlighted_text);
            formats.append(range);
        }
        return formats;
    };

    // Rows above the area to repaint are skipped: with margin 4 and row height 20, an area
    // starting at 64 begins 3 rows below the top one. An area starting inside the margin begins at
    // the top row.
    int row = top + std::max(0, (area.top() - margin()) / height);
    if (row >= row_count()) return;
    int y = margin() + (row - top) * height;
    // The log's rows first: each line is followed by its line break.
    const int log_rows = log_rows_->row_count();
    if (row < log_rows) {
        int line = log_rows_->line_of_row(row);
        int in_line = row - log_rows_->first_row(line);
        // Only the first line may be entered part way, when the view starts in the middle of it;
        // each later line begins at its row 0.
        for (; line < log_lines() && y <= area.bottom(); ++line, in_line = 0) {
            const int rows = log_rows_->rows_in(line);
            const int position = static_cast<int>(log_.line_start(line));
            const bool barred = line >= marked_.first && line <= marked_.second;
            for (; in_line < rows && y <= area.bottom(); ++in_line, y += height) {
                if (barred)
                    painter.fillRect(QRect(0, y, std::max(1, margin() - 1), height),
                                     pal.color(QPalette::Text));
                const int from = log_rows_->row_start(line, in_line);
                const int to = log_rows_->row_end(line, in_line);
                QTextLayout& text = log_rows_->row_layout(line, in_line);
                text.draw(&painter, QPointF(margin(), y), selection_in(position, from, to));
                const int line_break = position + static_cast<int>(log_.line_length(line));
                // The line break belongs to the last row and is selected only when the selection
                // reaches past it. For a line at 100 with 5 characters the break is at 105:
                // selecting 103 to 105 leaves it out, 103 to 106 fills a blank's width after the
                // text.
                if (in_line == rows - 1 && sel_from <= line_break && sel_to > line_break) {
                    const qreal x = margin() + (text.lineCount() ? text.lineAt(0).naturalTextWidth() : 0);
                    painter.fillRect(QRectF(x, y, space, height), highlight);
                }
            }
        }
        // The document goes on from its first row, with y already just below the last log row
        // drawn. If the area was filled before the log ended, the next check returns before this
        // row is used.
        row = log_rows;
    }
    if (y > area.bottom()) return;
    QTextBlock block = document()->findBlockByLineNumber(row - log_rows);
    int in_block = row - log_rows - block.firstLineNumber();
    for (; block.isValid() && y <= area.bottom(); block = block.next(), in_block = 0) {
        const int rows = layout_->row_count(block);
        const int position = log_chars() + block.position();
        // Text being composed by an input method stands at its place in the block, shown
        // in the row that holds that place.
        const QTextLayout* block_layout = block.layout();
        // Composed text is not part of the block's text, so the rows and their layouts know
        // nothing of it and it has to be put in while painting.
        const QString preedit = block_layout ? block_layout->preeditAreaText() : QString();
        const int preedit_at = preedit.isEmpty() ? -1 : block_layout->preeditAreaPosition();
        const int line = log_lines() + block.blockNumber();
        const bool barred = line >= marked_.first && line <= marked_.second;
        for (; in_block < rows && y <= area.bottom(); ++in_block, y += height) {
            if (barred)
                painter.fillRect(QRect(0, y, std::max(1, margin() - 1), height), pal.color(QPalette::Text));
            const int from = layout_->row_start(block, in_block);
            const int to = layout_->row_end(block, in_block);
            QList<QTextLayout::FormatRange> formats = selection_in(position, from, to);
            // A place on the border of two rows belongs to the later one, and the end of the block
            // to its last row. With rows 0 to 10 and 10 to 18, places 10 and 18 both show in the
            // second. With nothing composed, preedit_at is -1, which is below every row's start.
            const bool composing = preedit_at >= from && (preedit_at < to || in_block == rows - 1);
            if (composing) {
                // Laid out for this paint only: it changes with every composed key.
                QTextLayout text(RowBreaker::display_text(layout_->row_text(block, in_block))
                                     .insert(preedit_at - from, preedit),
                                 document()->defaultFont());
                QTextOption option;
                // Without wrapping the row stays a single line however much is composed, so the
                // rows below keep their places.
                option.setWrapMode(QTextOption::NoWrap);
                option.setTabStopDistance(layout_->tab_width());
                text.setTextOption(option);
                text.beginLayout();
                text.createLine();
                text.endLayout();
                QTextLayout::FormatRange composed;
                composed.start = preedit_at - from;
                composed.length = static_cast<int>(preedit.size());
                composed.format.setFontUnderline(true);
                formats.append(composed);
                text.draw(&painter, QPointF(margin(), y), formats);
                continue;
            }
            QTextLayout& text = layout_->row_layout(block, in_block);
            text.draw(&painter, QPointF(margin(), y), formats);
            // A selected line break shows as a blank's width of selection after the text.
            const int line_break = position + block.length() - 1;
            // The last block also counts a separator in its length, but no line follows it, so
            // there is no line break to show as selected.
            if (in_block == rows - 1 && block.next().isValid() && sel_from <= line_break &&
                sel_to > line_break) {
                const qreal x = margin() + (text.lineCount() ? text.lineAt(0).naturalTextWidth() : 0);
                painter.fillRect(QRectF(x, y, space, height), highlight);
            }
        }
    }
}

}  // namespace corvane
