// The output view's reading position: where a screen reader reads, moved as a text view's
// caret is, by rows, characters and words, while the keys scroll the view as they always
// did. Nothing of it is drawn; a sighted user sees the view scroll as before.
#include "ui/output_view.h"

#include "ui/output_view_accessible.h"

#include <QKeyEvent>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <climits>

namespace corvane {

namespace {

// Characters looked at on either side for a character's or a word's edge, and at most for
// the next word across lines: a move costs the same in a line of any length.
constexpr qsizetype cluster_window = 32;
constexpr qsizetype word_window = 4096;
constexpr qsizetype word_search_chars = qsizetype{1} << 16;

}  // namespace

bool OutputView::reading_key(QKeyEvent* event) {
    const int key = event->key();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            break;
        case Qt::Key_Left:
        case Qt::Key_Right:
            break;
        default:
            return false;
    }
    sync();
    const int page = std::max(1, rows_on_screen() - 1);
    // With Shift the key selects, as in a text view: from the reading position, or on from
    // the moving end of a selection that stands.
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool grows = extend && has_selection();
    // Taken before the view scrolls: where the user was reading.
    const qsizetype base = grows ? selection_.cursor() : reading_base();
    qsizetype to = base;
    bool keeps_across = false;
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            // As many rows as the view scrolls, to the same place across the row reached.
            const int rows = key == Qt::Key_Up       ? -1
                             : key == Qt::Key_Down   ? 1
                             : key == Qt::Key_PageUp ? -page
                                                     : page;
            scroll_rows(rows);
            to = row_move(base, rows);
            keeps_across = true;
            break;
        }
        case Qt::Key_Home:
        case Qt::Key_End:
            if (ctrl && key == Qt::Key_Home) {
                set_top({0, 0});
                to = 0;
            } else if (ctrl) {
                scroll_to_end();
                to = log_->size();
            } else {
                // A row that wraps on ends before its last character, as a text view's does:
                // the next offset is the next row's start.
                const RowSpan row = layout_.span_of(layout_.position_of(base));
                to = key == Qt::Key_Home ? row.start
                     : row.ends_line     ? row.end
                                         : std::max(row.start, row.end - 1);
            }
            break;
        case Qt::Key_Left:
            to = ctrl ? previous_word_start(base) : previous_character(base);
            break;
        default:  // Right
            to = ctrl ? next_word_end(base) : next_character(base);
            break;
    }
    const qreal goal = keeps_across ? goal_x_ : -1;
    // The selection first, then the reading position: a screen reader that hears of the
    // selection before the move says what was selected, or that it ended, and then reads
    // at the new place.
    if (extend) {
        select(grows ? selection_.anchor() : base, to);
        set_primary_selection();
    } else if (has_selection()) {
        select(to, to);  // a plain move ends the selection
    }
    set_reading_position(to);
    goal_x_ = goal;
    return true;
}

// Where a key moves the reading position from: the position itself while it is on screen;
// when the wheel or the scroll bar took the view elsewhere, the view: its end when it shows
// the end, else its first line that starts on screen.
qsizetype OutputView::reading_base() {
    const qsizetype at = reading_position();
    if (layout_.on_screen(at)) return at;
    goal_x_ = -1;
    if (layout_.at_end()) return log_->size();
    const Position top = layout_.top();
    const qsizetype line = top.row == 0 ? top.line : std::min(top.line + 1, log_->line_count() - 1);
    return log_->line_start(line);
}

void OutputView::set_reading_position(qsizetype offset) {
    sync();
    goal_x_ = -1;  // a click or assistive technology: Up and Down keep to the new place
    offset = std::clamp<qsizetype>(offset, 0, log_->size());
    if (!layout_.on_screen(offset)) ensure_visible(offset);
    reading_moved(offset);
}

void OutputView::reading_moved(qsizetype to) {
    const qsizetype from = reading_position();
    reading_ = to;
    if (from != to) output_view_reading_moved(this);
    if (from != to && reading_listener_) reading_listener_();
}

// ---- rows -----------------------------------------------------------------------------------

bool OutputView::row_span(qsizetype offset, int delta, RowSpan* span) {
    sync();
    if (offset < 0 || offset > log_->size()) return false;
    const Position p = layout_.position_of(offset);
    const Position q = layout_.step(p, delta);
    if (q == p && delta != 0) return false;
    *span = layout_.span_of(q);
    return true;
}

qsizetype OutputView::row_move(qsizetype from, int rows) {
    const Position p = layout_.position_of(from);
    OutputLayout::Line& here = layout_.line(p.line);
    if (goal_x_ < 0) {
        const qsizetype in_row = from - log_->line_start(p.line) - here.row_starts[p.row];
        QTextLayout& text = layout_.row_layout(p.line, here, p.row);
        goal_x_ = text.lineCount()
                      ? text.lineAt(0).cursorToX(static_cast<int>(std::min<qsizetype>(in_row, INT_MAX)))
                      : 0;
    }
    const Position q = layout_.step(p, rows);
    if (q == p) return from;
    OutputLayout::Line& there = layout_.line(q.line);
    QTextLayout& text = layout_.row_layout(q.line, there, q.row);
    const RowSpan row = layout_.span_of(q);
    const qsizetype across = text.lineCount() ? text.lineAt(0).xToCursor(goal_x_) : 0;
    const qsizetype last = row.ends_line ? row.end : std::max(row.start, row.end - 1);
    return std::min(row.start + across, last);
}

// ---- characters and words -----------------------------------------------------------------

qsizetype OutputView::next_character(qsizetype from) {
    const qsizetype size = log_->size();
    if (from >= size) return size;
    const qsizetype line = log_->line_at(from);
    const qsizetype line_end = log_->line_start(line) + log_->line_length(line);
    if (from >= line_end) return from + 1;  // over the line break
    const QString text = log_->text(from, std::min(line_end, from + cluster_window));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype next = finder.toNextBoundary();
    return from + (next > 0 ? next : 1);
}

qsizetype OutputView::previous_character(qsizetype from) {
    if (from <= 0) return 0;
    const qsizetype line = log_->line_at(from);
    const qsizetype line_start = log_->line_start(line);
    if (from == line_start) return from - 1;  // back over the line break
    const qsizetype window_from = std::max(line_start, from - cluster_window);
    const QString text = log_->text(window_from, from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype previous = finder.toPreviousBoundary();
    return window_from + (previous >= 0 ? previous : text.size() - 1);
}

// To the end of the word the position is in, or else of the next one, across lines.
qsizetype OutputView::next_word_end(qsizetype from) {
    const qsizetype size = log_->size();
    qsizetype at = from;
    while (at < size && at - from < word_search_chars) {
        const qsizetype line = log_->line_at(at);
        const qsizetype line_end = log_->line_start(line) + log_->line_length(line);
        const qsizetype to = std::min(line_end, at + word_window);
        const QString text = log_->text(at, to);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
        for (qsizetype b = finder.toNextBoundary(); b > 0; b = finder.toNextBoundary())
            if (finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem) return at + b;
        at = to < line_end ? to : line_end + 1;
    }
    return std::min(at, size);
}

// To the start of the word the position is in, or else of the one before, across lines.
qsizetype OutputView::previous_word_start(qsizetype from) {
    qsizetype at = from;
    while (at > 0 && from - at < word_search_chars) {
        const qsizetype line = log_->line_at(at);
        const qsizetype line_start = log_->line_start(line);
        const qsizetype window_from = std::max(line_start, at - word_window);
        const QString text = log_->text(window_from, at);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
        finder.toEnd();
        for (qsizetype b = finder.toPreviousBoundary(); b >= 0; b = finder.toPreviousBoundary()) {
            if (b < text.size() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
                return window_from + b;
            if (b == 0) break;
        }
        at = window_from > line_start ? window_from : line_start - 1;
    }
    return std::max<qsizetype>(at, 0);
}

}  // namespace corvane
