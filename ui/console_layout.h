// The console view's layout of its document. The editor widget still keeps the text, the
// cursor, the keys and undo; what each paragraph looks like on screen is worked out here
// and painted by the view (ui/console_paint.cpp).
//
// Why not the editor's own layout: it lays out a whole paragraph again after every edit,
// and breaking a long word anywhere costs it time growing with the square of the length
// (a pasted megabyte took minutes), while even its linear work on a long paragraph costs a
// tenth of a second per key. Here each paragraph (block) is broken into rows by the row
// breaker the output view uses, an edit re-breaks only the rows it touches, and only the
// rows on screen are laid out for painting. The editor's own per-paragraph layouts stay
// empty, so none of its operations falls back on laying out a whole paragraph.
//
// Each block's row count is its line count in the document, so the document's line
// numbers are row numbers: the view scrolls by rows, and finding the block of a row is
// the document's own quick lookup.
#pragma once

#include "ui/row_breaker.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class QTextLayout;

namespace corvane {

class ConsoleLayout : public QPlainTextDocumentLayout {
public:
    explicit ConsoleLayout(QTextDocument* document);
    ~ConsoleLayout() override;

    // Width that rows are broken at, in pixels. Also puts back the row counts that the
    // editor resets when its width changes.
    void set_width(int width);
    int width() const { return breaker_.width(); }
    int row_height() const { return row_height_; }
    qreal tab_width() const { return breaker_.tab_width(); }

    // ---- rows of a block (all positions in the block's own text) ----
    int row_count(const QTextBlock& block);
    int row_start(const QTextBlock& block, int row);
    // Where the row ends: the next row's start, or the end of the block's text.
    int row_end(const QTextBlock& block, int row);
    // The row of a position: the last row starting at or before it.
    int row_of(const QTextBlock& block, int position);
    QString row_text(const QTextBlock& block, int row);
    // The block's text, as last broken into rows.
    const QString& text(const QTextBlock& block);
    // The row laid out on one line for painting and measuring, made when first asked for
    // and kept until the row changes or the layouts are trimmed.
    QTextLayout& row_layout(const QTextBlock& block, int row);

    // Starts a paint pass: layouts asked for from now on count as in use.
    void begin_paint() { ++paint_pass_; }
    // Ends it: when more than `keep` row layouts are held, those not used in the pass go.
    void trim_layouts(std::size_t keep);

    // Called after an edit or a new width or font changed rows.
    std::function<void()> rows_changed;
    // Called when every block was broken again (a new width or font), before rows_changed:
    // the view's log, broken by the same breaker, is broken again too.
    std::function<void()> rebroken;
    RowBreaker& breaker() { return breaker_; }

    // Blocks are as high as their rows. The width is left empty on purpose: the editor's
    // own scrolling to the cursor (which would lay the block out) stops at an empty rect;
    // the view scrolls by rows itself.
    QRectF blockBoundingRect(const QTextBlock& block) const override;

protected:
    void documentChanged(int from, int removed, int added) override;

private:
    struct Rows;
    struct Held;
    // The block's rows, brought up to date with its text and the width.
    Rows& rows_of(const QTextBlock& block);
    // The rows kept with the block as they stand (made empty when there are none yet).
    Rows& stored_rows_of(QTextBlock block);
    void update_block(const QTextBlock& block);
    bool splice(const QTextBlock& block, int at, int removed, int added);
    void rebreak(Rows& rows, qsizetype from, qsizetype new_end, qsizetype delta);
    void set_line_count(QTextBlock block, Rows& rows);
    void rebreak_all();

    RowBreaker breaker_;
    int row_height_ = 1;
    std::uint64_t paint_pass_ = 0;
    std::shared_ptr<Held> held_;  // blocks holding row layouts, shared with their rows
};

}  // namespace corvane
