// The read-only output view: paints the console's output log, laying out only the lines
// that are on screen. It holds no text of its own; the log is the text. Its parts: the
// layout (ui/output_layout.h, rows and scrolling, free of widgets), the selection
// (ui/output_selection.h), the painter (ui/output_painter.h) and the reading position
// (ui/output_view_reading.cpp); this class is the widget that joins them to events.
//
// Scrolling counts log lines: the scroll bar's value is the first line shown, so a jump
// anywhere in ten million lines lays out one screenful. A line longer than the view is
// broken into rows (at word boundaries, a single word wider than the view at the edge), and
// the wheel, the keys and a drag of the selection move row by row within it.
//
// Threads: the UI thread only, as every widget; the log it paints belongs to that thread too.
//
// No Q_OBJECT: it needs no signals of its own.
#pragma once

#include "core/output_log.h"
#include "core/output_search.h"
#include "ui/output_layout.h"
#include "ui/output_selection.h"

#include <QAbstractScrollArea>
#include <QTextOption>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

class QTimer;

namespace corvane {

class OutputView : public QAbstractScrollArea {
public:
    // The log belongs to the console and outlives the view.
    OutputView(OutputLog* log, QWidget* parent);
    ~OutputView() override;

    OutputLog* log() const { return log_; }

    // ---- text ----
    // The log grew at its end (print_output): repaints in the next event-loop pass, which
    // keeps turning while a line runs, and follows the end.
    void text_appended();
    // The log's text was replaced (a restored snapshot): drops everything laid out for
    // the old text and keeps the selection within the new one. Does not scroll.
    void text_replaced();
    // Replaces the whole text, without tags.
    void replace_all(const QString& text);
    // Applies what text_appended left for the next event-loop pass (the scroll range and
    // the scroll to the end) right now.
    void sync();

    // ---- look ----
    void recolor(const QColor& text, const QColor& background);
    QSize sizeHint() const override;
    bool isReadOnly() const { return true; }
    // Lines break at word boundaries and, a word wider than the view, at its edge; the
    // view never scrolls sideways.
    QTextOption::WrapMode wordWrapMode() const { return QTextOption::WrapAtWordBoundaryOrAnywhere; }
    int row_height() const { return layout_.row_height(); }
    // The color the line's text is painted in: its kind's own (core/line_kind.h), else the
    // view's text color.
    QColor line_color(qsizetype line) const;
    // Width that rows are broken at, in pixels.
    int wrap_width() const { return layout_.wrap_width(); }
    // Rows the line takes at the current width, and their texts.
    int row_count(qsizetype line);
    QStringList row_texts(qsizetype line);
    // Where the line's first row is painted, in viewport coordinates (empty when the line
    // is not on screen).
    QRect line_rect(qsizetype line);
    // The offset in the log under a point of the viewport.
    qsizetype offset_at(QPoint viewport_pos);

    // ---- selection (offsets into the log; appends never move them) ----
    qsizetype selection_start() const { return selection_.start(); }
    qsizetype selection_end() const { return selection_.end(); }
    bool has_selection() const { return !selection_.empty(); }
    QString selected_text() const;
    void select(qsizetype anchor, qsizetype position);
    void select_all();
    // Puts the selected text on the clipboard (nothing when nothing is selected).
    void copy() const;

    // ---- find (ui/find_bar.h) ----
    // Marks the matches of the search that are on screen (none when null); the search
    // outlives its use here.
    void set_search(const OutputSearch* search);
    // Called when the view sees that the log has grown or was replaced.
    void set_text_listener(std::function<void()> listener) { text_listener_ = std::move(listener); }
    // ---- which line printed this ----
    // Marks the log lines [first, last) with a bar in the left margin (none when empty).
    void set_marked_lines(qsizetype first, qsizetype last);
    std::pair<qsizetype, qsizetype> marked_lines() const { return marked_; }
    // Called when the reading position moves (a click, the keys, assistive technology).
    void set_reading_listener(std::function<void()> listener) { reading_listener_ = std::move(listener); }

    // What Ctrl+F in the view does (opens the find bar).
    void set_find_key(std::function<void()> action) { find_key_ = std::move(action); }

    // ---- scrolling ----
    qsizetype first_visible_line() const { return layout_.top().line; }
    int first_visible_row() const { return layout_.top().row; }
    bool at_end();
    void scroll_to_end();
    void scroll_rows(qsizetype delta);
    // Scrolls just enough for the offset's row to be on screen.
    void ensure_visible(qsizetype offset);
    // Where the offset's row is painted, in viewport coordinates, and the x of the offset
    // on it (for assistive technology): above or below the viewport when the offset is
    // (rows of a few screens away exactly, farther ones at least that far).
    QRect character_rect(qsizetype offset);

    // ---- reading position (ui/output_view_reading.cpp) ----
    // Where a screen reader reads: an offset into the log, never drawn, that the text
    // interface reports as its caret, moved as a text view's caret is. Up and Down move it a
    // row (to the same place across), Page Up and Page Down a page, Left and Right a
    // character, Ctrl+Left and Ctrl+Right a word, Home and End to the ends of its row,
    // Ctrl+Home and Ctrl+End to the ends of the output; a click sets it, and new output
    // puts it at the end. The keys scroll the view as they always did; the view keeps it on
    // screen.
    qsizetype reading_position() const { return std::min(reading_, log_->size()); }
    // Moves it (clamped to the text) and scrolls just enough to show it.
    void set_reading_position(qsizetype offset);
    // A row of the view as offsets into the log, [start, end) without a line break;
    // `ends_line` when the line's break (or the text's end) follows it.
    using RowSpan = OutputLayout::RowSpan;
    // The row `delta` rows after (before, when negative) the one that holds the offset;
    // false when there is none.
    bool row_span(qsizetype offset, int delta, RowSpan* span);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent* event) override;

private:
    using Position = RowPosition;

    void forget_layouts();
    // Goes on with every line still being broken, in the next event-loop pass.
    void schedule_breaking();
    void continue_breaking();
    void fonts_changed();
    int rows_on_screen() const { return layout_.rows_on_screen(); }
    void set_top(Position p);
    void update_scroll_bar();
    void bar_moved(int value);
    void drag_to(QPoint viewport_pos);
    void autoscroll();
    void select_word_at(qsizetype offset);
    void selection_changed(bool changed);
    void set_primary_selection() const;
    // The keys that move the reading position; false for every other key.
    bool reading_key(QKeyEvent* event);
    qsizetype row_move(qsizetype from, int rows);
    qsizetype next_character(qsizetype from);
    qsizetype previous_character(qsizetype from);
    qsizetype next_word_end(qsizetype from);
    qsizetype previous_word_start(qsizetype from);
    qsizetype reading_base();
    void reading_moved(qsizetype to);

    OutputLog* log_;
    OutputLayout layout_;
    OutputSelection selection_;

    std::uint64_t known_lineage_ = 0;   // the log's lineage when last synced
    std::uint64_t known_rewrites_ = 0;  // the log's rewrites of its last line when last synced
    qsizetype known_size_ = 0;          // the log's size when last synced
    qsizetype known_lines_ = 1;
    bool follow_pending_ = false;
    bool sync_posted_ = false;
    bool setting_bar_ = false;
    QTimer* breaking_timer_ = nullptr;  // the next pass of a huge line's breaking

    qsizetype reading_ = 0;  // the reading position; past the end after a replacement
    qreal goal_x_ = -1;      // where across rows Up and Down keep to; < 0 when not kept

    bool dragging_ = false;
    QPoint last_drag_pos_;
    QTimer* autoscroll_timer_ = nullptr;

    const OutputSearch* search_ = nullptr;  // whose matches are marked
    std::function<void()> text_listener_;
    std::function<void()> find_key_;
    std::function<void()> reading_listener_;
    std::pair<qsizetype, qsizetype> marked_{0, 0};

    qsizetype wheel_remainder_ = 0;  // eighths of a degree not yet scrolled
    int pixel_remainder_ = 0;
};

}  // namespace corvane
