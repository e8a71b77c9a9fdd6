// The output view's reading position: where a screen reader reads, moved by the keys that
// scroll the view. Nothing of it is drawn; a sighted user sees the view scroll as before.
#include "ui/output_view.h"

#include "ui/output_view_accessible.h"

#include <QKeyEvent>

namespace corvane {

bool OutputView::reading_key(QKeyEvent* event) {
    const int page = std::max(1, rows_on_screen() - 1);
    const int key = event->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_PageUp && key != Qt::Key_PageDown &&
        key != Qt::Key_Home && key != Qt::Key_End)
        return false;
    sync();
    // Taken before the view scrolls: where the user was reading.
    const qsizetype base = reading_base();
    qsizetype to = base;
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down: {
            // A line of the log, the unit a screen reader reads.
            scroll_rows(key == Qt::Key_Up ? -1 : 1);
            const qsizetype line = std::clamp<qsizetype>(log_->line_at(base) + (key == Qt::Key_Up ? -1 : 1),
                                                         0, log_->line_count() - 1);
            to = log_->line_start(line);
            break;
        }
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            // As many rows as the view scrolls, to the start of the row it lands on.
            const int rows = key == Qt::Key_PageUp ? -page : page;
            scroll_rows(rows);
            const Position p = step(position_of(base), rows);
            to = log_->line_start(p.line) + layout_of(p.line).row_starts[p.row];
            break;
        }
        case Qt::Key_Home:
            set_top({0, 0});
            to = 0;
            break;
        default:  // End
            scroll_to_end();
            to = log_->size();
            break;
    }
    set_reading_position(to);
    return true;
}

// Where a key moves the reading position from: the position itself while it is on screen;
// when output or the wheel took the view elsewhere, the view: its end when it shows the end
// (where the newest output is), else its first line that starts on screen.
qsizetype OutputView::reading_base() {
    const qsizetype at = reading_position();
    if (on_screen(at)) return at;
    if (top_ == end_position()) return log_->size();
    const qsizetype line = top_.row == 0 ? top_.line : std::min(top_.line + 1, log_->line_count() - 1);
    return log_->line_start(line);
}

bool OutputView::on_screen(qsizetype offset) {
    const int k = screen_row(position_of(offset));
    return k >= 0 && k < rows_on_screen();
}

void OutputView::set_reading_position(qsizetype offset) {
    sync();
    offset = std::clamp<qsizetype>(offset, 0, log_->size());
    if (!on_screen(offset)) ensure_visible(offset);
    reading_moved(offset);
}

void OutputView::reading_moved(qsizetype to) {
    const qsizetype from = reading_position();
    reading_ = to;
    if (from != to) output_view_reading_moved(this);
}

}  // namespace corvane
