// The output view's layout, free of widgets: which log lines break into which rows at the
// view's width, which row is at the top, and where an offset of the log lies on screen.
// Only the lines that are looked at are broken; a line longer than a million characters is
// broken a slice at a time, between other events, and until it is done its last row stands
// for all the rest of it. A line that grows (the open line) keeps the rows that its new text
// cannot change and is broken on from there.
//
// It is handed the log and a function that tells the size of the area it lays out for (the
// view's viewport), and paints nothing: tests drive it with plain numbers (a breaker that
// measures every character alike, a size in pixels).
//
// Threads: the UI thread, as the log it reads.
#pragma once

#include "core/output_log.h"
#include "ui/row_breaker.h"
#include "ui/row_scroll.h"

#include <QFont>
#include <QSize>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QTextLayout;

namespace corvane {

class OutputLayout {
public:
    using Position = RowPosition;

    // One log line as laid out at the current width: where its rows start, and the rows
    // on screen laid out for painting.
    struct Line {
        qsizetype length = -1;                           // the line's length it was made for
        std::vector<qsizetype> row_starts;               // offsets in the line; the first is 0
        std::vector<std::unique_ptr<QTextLayout>> rows;  // made when painted
        std::uint64_t used = 0;                          // paint pass that last used it
        bool pending = false;                            // rows still to be found, in slices
        // row_starts[stable] is the start of the first row that text added to the line
        // could still change: the rows before it stay as they are when the line grows, and
        // breaking goes on from there.
        std::size_t stable = 0;
        // The log's rewrites and lineage the rows were found at: while both stay, a longer
        // line is the same line with more text behind it.
        std::uint64_t rewrites = 0;
        std::uint64_t lineage = 0;
    };

    // A row as offsets into the log, [start, end) without a line break; `ends_line` when
    // the line's break (or the text's end) follows it.
    struct RowSpan {
        qsizetype start = 0;
        qsizetype end = 0;
        bool ends_line = true;
    };

    // `area` tells the size, in pixels, of what is laid out for; it is asked whenever it
    // matters, so the layout never holds a stale one.
    OutputLayout(const OutputLog* log, std::function<QSize()> area);
    // Characters of a row laid out for painting at most: far more than any screen shows of
    // one row (what a row holds past its edge is blanks and marks).
    static constexpr qsizetype painted_row_chars = 4096;
    ~OutputLayout();

    // Called when a line is left to break between events; the owner then calls
    // break_pending in a later pass of its event loop.
    void set_pending_handler(std::function<void()> handler) { pending_handler_ = std::move(handler); }

    // The breaker rows are measured with (tests give it plain numbers; forget() after).
    RowBreaker& breaker() { return breaker_; }
    // The font rows are measured and painted in; forgets every layout. Until a font is
    // given, a row is one pixel high (tests count rows with plain numbers).
    void set_font(const QFont& font);
    const QFont& font() const { return font_; }
    int row_height() const { return row_height_; }
    int margin() const { return margin_; }
    // Width that rows are broken at, in pixels.
    int wrap_width() const { return wrap_width_; }
    int rows_on_screen() const;
    // The width rows would break at for the area's size now (differs from wrap_width()
    // after a resize until forget()).
    int area_wrap_width() const;

    // Drops every line laid out (new width, new font, text replaced).
    void forget();
    // Drops the lines from `first` on (the log's open line was rewritten in place).
    void forget_from(qsizetype first);
    // The text grew or the area changed: where the last page starts is found again when
    // next asked.
    void forget_end() { end_known_ = false; }

    Line& line(qsizetype line);
    // The row laid out for painting (made on first use).
    QTextLayout& row_layout(qsizetype line, Line& layout, int row);
    // A row's texts end, as laid out for painting: a row longer than any screen (a line's
    // rest still to be broken) is laid out only as far as could show.
    qsizetype painted_row_end(const Line& layout, int row) const;
    // Goes on breaking one line still pending, for about `budget_ms`; true when it broke
    // anything (the rows moved).
    bool break_pending(qint64 budget_ms);
    bool any_pending() const;
    // Painting: a new pass, then trim() to keep only what it used (and a bound of others).
    std::uint64_t begin_paint() { return ++paint_pass_; }
    void trim();

    int row_count(qsizetype line);
    QStringList row_texts(qsizetype line);

    // ---- rows and scrolling ----
    RowScroll scroll();
    // The first row shown when the last row of the text sits at the bottom.
    Position end_position();
    Position clamp(Position p);
    Position step(Position p, qsizetype delta);
    Position position_of(qsizetype offset);
    RowSpan span_of(Position p);
    Position top() const { return top_; }
    void set_top(Position p) { top_ = clamp(p); }
    // Sets the top as it is, unclamped (the owner clamps after changes of its own).
    void put_top(Position p) { top_ = p; }
    bool at_end() { return top_ == end_position(); }
    // At the end as last found, without finding it again (before a resize finds it anew).
    bool at_known_end() const { return end_known_ && top_ == end_; }
    // How many rows below the top the row is, if at most rows_on_screen() + 1; else -1.
    int screen_row(Position p);
    // Rows from the top row to p (negative above it); beyond a few screens, only how far in
    // lines, so that it costs no more far away.
    qsizetype rows_from_top(Position p);
    bool on_screen(qsizetype offset);

private:
    void break_more(qsizetype line, Line& layout, qint64 budget_ms);
    // Finds the rows of [row_starts[stable], length) of a line that is broken at once.
    void break_tail(qsizetype line, Line& layout);
    // The line grew to `length` since its rows were found: only the rows from the last one
    // that the new text can change are found again.
    void extend(qsizetype line, Line& layout, qsizetype length);
    void drop_row_layouts(Line& layout, std::size_t from);
    // The bold stretches of a row from `from` to `to` (offsets in the line), as formats of
    // the row's layout.
    static QList<QTextLayout::FormatRange> bold_ranges(const StyleSpans& spans, qsizetype from, qsizetype to);

    const OutputLog* log_;
    std::function<QSize()> area_;
    std::function<void()> pending_handler_;
    QFont font_;
    int row_height_ = 1;
    int margin_ = 4;
    RowBreaker breaker_;
    int wrap_width_ = -1;
    std::unordered_map<qsizetype, Line> cache_;
    std::size_t row_layouts_ = 0;  // row layouts held in cache_
    std::uint64_t paint_pass_ = 0;

    // The first row shown, and the one shown when scrolled to the end.
    Position top_;
    Position end_;
    bool end_known_ = false;
};

}  // namespace corvane
