// The console view's rows on screen: painting them, scrolling by them, and the geometry
// of positions (the cursor's rectangle, the position under a point).
#include "ui/console_layout.h"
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

void ConsoleView::set_marked_blocks(int first, int last, bool scroll_there) {
    if (marked_ != std::pair{first, last}) {
        marked_ = {first, last};
        viewport()->update();
    }
    if (!scroll_there || first < 0) return;
    const QTextBlock block = document()->findBlockByNumber(first);
    if (!block.isValid()) return;
    const int row = block.firstLineNumber();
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
    return document()->lineCount();
}

int ConsoleView::first_visible_row() const {
    return verticalScrollBar()->value();
}

int ConsoleView::rows_on_screen() const {
    return std::max(1, (viewport()->height() - 2 * margin()) / row_height());
}

QStringList ConsoleView::row_texts(int block_number) const {
    QStringList rows;
    const QTextBlock block = document()->findBlockByNumber(block_number);
    if (!block.isValid()) return rows;
    for (int r = 0, n = layout_->row_count(block); r < n; ++r) rows << layout_->row_text(block, r);
    return rows;
}

// The row of a position, counted from the top of the document.
int ConsoleView::global_row(int position) const {
    QTextBlock block = document()->findBlock(position);
    if (!block.isValid()) block = document()->lastBlock();
    return block.firstLineNumber() + layout_->row_of(block, position - block.position());
}

// ---- scrolling ------------------------------------------------------------------------

void ConsoleView::update_scroll_range() {
    QScrollBar* bar = verticalScrollBar();
    const int fit = rows_on_screen();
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
    const int row = global_row(textCursor().position());
    QScrollBar* bar = verticalScrollBar();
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
    const QTextBlock top_block = document()->findBlockByLineNumber(bar->value());
    const int top_position =
        top_block.position() + layout_->row_start(top_block, bar->value() - top_block.firstLineNumber());
    TextView::resizeEvent(event);
    layout_->set_width(viewport()->width() - 2 * margin());
    update_scroll_range();
    bar->setValue(at_end ? bar->maximum() : global_row(top_position));
    viewport()->update();
}

void ConsoleView::showEvent(QShowEvent* event) {
    const int top = verticalScrollBar()->value();
    TextView::showEvent(event);
    update_scroll_range();
    verticalScrollBar()->setValue(top);
}

// ---- geometry ---------------------------------------------------------------------------

QRect ConsoleView::cursorRect(const QTextCursor& cursor) const {
    if (cursor.isNull()) return {};
    const int position = cursor.position();
    QTextBlock block = document()->findBlock(position);
    if (!block.isValid()) block = document()->lastBlock();
    const int in_block = std::clamp(position - block.position(), 0, block.length() - 1);
    const int row = layout_->row_of(block, in_block);
    QTextLayout& text = layout_->row_layout(block, row);
    const qreal x =
        text.lineCount() ? text.lineAt(0).cursorToX(in_block - layout_->row_start(block, row)) : 0;
    const int y = margin() + (block.firstLineNumber() + row - first_visible_row()) * row_height();
    return {margin() + static_cast<int>(std::lround(x)), y, 1, row_height()};
}

QRect ConsoleView::cursorRect() const {
    return cursorRect(textCursor());
}

int ConsoleView::position_at(QPoint pos) const {
    QTextDocument* doc = document();
    const int row = first_visible_row() +
                    static_cast<int>(std::floor(static_cast<double>(pos.y() - margin()) / row_height()));
    if (row < 0) return 0;
    if (row >= row_count()) return doc->characterCount() - 1;
    const QTextBlock block = doc->findBlockByLineNumber(row);
    const int in_block = row - block.firstLineNumber();
    QTextLayout& text = layout_->row_layout(block, in_block);
    const int in_row = text.lineCount() ? text.lineAt(0).xToCursor(pos.x() - margin()) : 0;
    return block.position() + std::min(layout_->row_start(block, in_block) + in_row, block.length() - 1);
}

QTextCursor ConsoleView::cursorForPosition(const QPoint& pos) const {
    QTextCursor cursor(document());
    cursor.setPosition(position_at(pos));
    return cursor;
}

// ---- painting ---------------------------------------------------------------------------

void ConsoleView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, palette().color(QPalette::Base));
    layout_->begin_paint();
    paint_rows(painter, area);
    layout_->trim_layouts(4 * static_cast<std::size_t>(rows_on_screen()) + spare_row_layouts);
    if (!cursor_shown()) {
        painted_cursor_ = QRect();
        return;
    }
    painted_cursor_ = cursor_area();
    painter.fillRect(painted_cursor_, cursor_color_);
}

void ConsoleView::paint_rows(QPainter& painter, const QRect& area) {
    const QPalette& pal = palette();
    painter.setPen(pal.color(QPalette::Text));
    const QColor highlight = pal.color(QPalette::Highlight);
    const QColor highlighted_text = pal.color(QPalette::HighlightedText);
    const QTextCursor cursor = textCursor();
    const int sel_from = cursor.selectionStart(), sel_to = cursor.selectionEnd();
    const qreal space = QFontMetricsF(document()->defaultFont()).horizontalAdvance(QLatin1Char(' '));
    const int height = row_height();
    const int top = first_visible_row();

    int row = top + std::max(0, (area.top() - margin()) / height);
    if (row >= row_count()) return;
    QTextBlock block = document()->findBlockByLineNumber(row);
    int in_block = row - block.firstLineNumber();
    int y = margin() + (row - top) * height;
    for (; block.isValid() && y <= area.bottom(); block = block.next(), in_block = 0) {
        const int rows = layout_->row_count(block);
        const int position = block.position();
        // Text being composed by an input method stands at its place in the block, shown
        // in the row that holds that place.
        const QTextLayout* block_layout = block.layout();
        const QString preedit = block_layout ? block_layout->preeditAreaText() : QString();
        const int preedit_at = preedit.isEmpty() ? -1 : block_layout->preeditAreaPosition();
        const bool barred = block.blockNumber() >= marked_.first && block.blockNumber() <= marked_.second;
        for (; in_block < rows && y <= area.bottom(); ++in_block, y += height) {
            if (barred)
                painter.fillRect(QRect(0, y, std::max(1, margin() - 1), height), pal.color(QPalette::Text));
            const int from = layout_->row_start(block, in_block);
            const int to = layout_->row_end(block, in_block);
            QList<QTextLayout::FormatRange> formats;
            if (sel_from < position + to && sel_to > position + from) {
                QTextLayout::FormatRange range;
                range.start = std::max(sel_from - position, from) - from;
                range.length = std::min(sel_to - position, to) - from - range.start;
                range.format.setBackground(highlight);
                range.format.setForeground(highlighted_text);
                formats.append(range);
            }
            const bool composing = preedit_at >= from && (preedit_at < to || in_block == rows - 1);
            if (composing) {
                // Laid out for this paint only: it changes with every composed key.
                QTextLayout text(RowBreaker::display_text(layout_->row_text(block, in_block))
                                     .insert(preedit_at - from, preedit),
                                 document()->defaultFont());
                QTextOption option;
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
            if (in_block == rows - 1 && block.next().isValid() && sel_from <= line_break &&
                sel_to > line_break) {
                const qreal x = margin() + (text.lineCount() ? text.lineAt(0).naturalTextWidth() : 0);
                painter.fillRect(QRectF(x, y, space, height), highlight);
            }
        }
    }
}

}  // namespace corvane
