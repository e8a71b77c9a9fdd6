/*
 * Shows the log in a scroll area and turns keys, mouse and wheel into scrolling, selecting and
 * copying. Appended text only posts a sync(), which compares the log's size, lineage and rewrites
 * with those last seen and drops just the layouts that the change spoils. Painting, hit testing
 * and the geometry queries call sync() first, so that rows and offsets fit the log as it is now.
 * Scrolling sets the layout's top row, and the scroll bar is then set from it. Lines left partly
 * broken are finished in slices by a zero-interval timer.
 */
#include "ui/output_view.h"

#include "core/descriptor_output.h"
#include "core/line_kind.h"
#include "ui/output_painter.h"
#include "ui/output_view_accessible.h"
#include "ui/output_view_clipboard.h"
#include "ui/view_look.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <ctime>

namespace corvane {

namespace {

// How long the slices of a huge line's breaking may take in one event-loop pass: well
// inside a frame. While a screen reader listens, a key waits for its answer, and the
// screen reader asks the program a string of questions before it answers, each of them
// answered only between passes: there the passes are short.
constexpr qint64 slices_budget_ms = 5;
constexpr qint64 slices_budget_listened_ms = 1;

}  // namespace

// ---- the view ---------------------------------------------------------------------------

OutputView::OutputView(OutputLog* log, QWidget* parent)
    : QAbstractScrollArea(parent), log_(log), layout_(log, [this] { return viewport()->size(); }) {
    make_output_view_accessible(this);
    layout_.set_pending_handler([this] { schedule_breaking(); });

    setFont(console_font());
    fonts_changed();
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    recolor(QColor(QStringLiteral("lime")), QColor(QStringLiteral("black")));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);  // paintEvent fills it in the current colors

    autoscroll_timer_ = new QTimer(this);
    autoscroll_timer_->setInterval(50);
    QObject::connect(autoscroll_timer_, &QTimer::timeout, this, [this] { autoscroll(); });
    QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) { bar_moved(v); });

    // Starts from the log's present state, so that the first sync() does not take text already
    // there for a replacement.
    known_size_ = log_->size();
    known_lines_ = log_->line_count();
    known_lineage_ = log_->lineage();
    known_rewrites_ = log_->rewrites();
    update_scroll_bar();
}

OutputView::~OutputView() = default;

// ---- text ---------------------------------------------------------------------------------

void OutputView::text_appended() {
    follow_pending_ = true;
    // A burst of appends posts one call: the flag stays set until that call runs.
    if (!sync_posted_) {
        sync_posted_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before sync(), so that text appended by a listener during it posts a
                // call of its own.
                sync_posted_ = false;
                sync();
                viewport()->update();
            },
            Qt::QueuedConnection);
    }
}

// Takes over the log's new state and drops all rows before anyone is told, so that a sync() made
// by a listener finds nothing left to do.
void OutputView::text_replaced() {
    known_lineage_ = log_->lineage();
    known_rewrites_ = log_->rewrites();
    forget_layouts();
    known_size_ = log_->size();
    known_lines_ = log_->line_count();
    output_view_text_changed(this);
    if (text_listener_) text_listener_();
    const bool had_selection = has_selection();
    // A bare caret moved from 7 to 0 changes the ends too, but nothing was selected, so no
    // selection change is announced.
    selection_changed(selection_.set(0, 0, log_->size()) && had_selection);
    // Setting the top to itself clamps it, as the new text may have fewer lines than the old.
    layout_.set_top(layout_.top());
    update_scroll_bar();
    viewport()->update();
}

void OutputView::replace_all(const QString& text) {
    log_->clear();
    log_->append(text, LineTag::None);
    text_replaced();
}

// Sorts what happened to the log into three cases. A new lineage, or a text that shrank with no
// rewrite to explain it, is a replacement; a rewrite drops the rows from the last known line on;
// plain growth drops only the known end, because the layout extends a grown line by itself.
void OutputView::sync() {
    const qsizetype size = log_->size();
    const bool rewritten = log_->rewrites() != known_rewrites_;
    if (log_->lineage() != known_lineage_ || (size < known_size_ && !rewritten)) {
        // Replaced without a word to the view: lay out everything afresh.
        text_replaced();
        return;
    }
    if (rewritten) {
        // The open line changed in place: only it, the last line shown before, and what
        // follows it are laid out again; offsets past the new end come back to it.
        known_rewrites_ = log_->rewrites();
        layout_.forget_from(known_lines_ - 1);
        if (selection_.end() > size) {
            const bool had_selection = has_selection();
            selection_changed(selection_.set(selection_.anchor(), selection_.cursor(), size) &&
                              had_selection);
        }
        reading_ = std::min(reading_, size);
        // No size equals -1, so the block below runs even when the rewrite left the text as long
        // as it was, as when "10%" becomes "20%".
        known_size_ = -1;  // counted as changed below
    }
    if (size != known_size_) {
        known_size_ = size;
        known_lines_ = log_->line_count();
        layout_.forget_end();
        output_view_text_changed(this);
        if (text_listener_) text_listener_();
    }
    if (follow_pending_) {
        follow_pending_ = false;
        // Comes after forget_end() above, so the end is found anew with the added text.
        layout_.put_top(layout_.end_position());
        // The view shows the newest output, and reading goes on from there. Silently, as a
        // text view's caret moves with text inserted before it.
        reading_ = log_->size();
        goal_x_ = -1;
    }
    // Without following, the top stays where it was, unless a rewrite left it past the last page;
    // then the clamp brings it back.
    layout_.set_top(layout_.top());
    update_scroll_bar();
}

// ---- look ---------------------------------------------------------------------------------

void OutputView::recolor(const QColor& text, const QColor& background) {
    apply_view_colors(this, text, background);
    viewport()->update();
}

// Room for 80 characters by 24 lines, with the margins, the frame and the scroll bar, which is
// always shown.
QSize OutputView::sizeHint() const {
    const QFontMetrics fm(font());
    const int margins = layout_.margin() * 2 + frameWidth() * 2;
    const int width =
        80 * fm.horizontalAdvance(QLatin1Char('0')) + margins + verticalScrollBar()->sizeHint().width();
    const int height = 24 * fm.lineSpacing() + margins;
    return {width, height};
}

void OutputView::fonts_changed() {
    layout_.set_font(font());
}

void OutputView::forget_layouts() {
    layout_.forget();
}

void OutputView::schedule_breaking() {
    if (!breaking_timer_) {
        // A timer, not a posted call: a posted call runs ahead of the window system's events
        // and the timers that came due in the same turn of the event loop, so a pass that
        // posted the next one kept everything else waiting for two passes.
        breaking_timer_ = new QTimer(this);
        breaking_timer_->setSingleShot(true);
        breaking_timer_->setInterval(0);
        QObject::connect(breaking_timer_, &QTimer::timeout, this, [this] { continue_breaking(); });
    }
    // Lines left pending while the timer is already running share its next pass.
    if (!breaking_timer_->isActive()) breaking_timer_->start();
}

void OutputView::continue_breaking() {
    // The log may have changed since the timer was started, and the rows must fit it before more
    // are found.
    sync();
    // Asked before breaking: new rows move the end down, and a view that stood at the old end
    // would no longer seem to be there.
    const bool was_at_end = layout_.at_end();
    if (!layout_.break_pending(QAccessible::isActive() ? slices_budget_listened_ms : slices_budget_ms))
        return;
    // A view at the end goes along with it; any other keeps its top row, clamped.
    layout_.put_top(was_at_end ? layout_.end_position() : layout_.clamp(layout_.top()));
    update_scroll_bar();
    viewport()->update();
    if (layout_.any_pending()) schedule_breaking();
}

int OutputView::row_count(qsizetype line) {
    return layout_.row_count(line);
}

QStringList OutputView::row_texts(qsizetype line) {
    return layout_.row_texts(line);
}

// ---- scrolling -------------------------------------------------------------------------

void OutputView::set_top(Position p) {
    layout_.set_top(p);
    update_scroll_bar();
    viewport()->update();
}

// The bar counts lines, not rows, so its value stays the same while the view moves through the
// rows of one wrapped line. Line numbers are capped at INT_MAX because the bar holds an int.
void OutputView::update_scroll_bar() {
    QScrollBar* bar = verticalScrollBar();
    const Position end = layout_.end_position();
    // Setting the range or value can emit valueChanged. Without this flag bar_moved() would take
    // that for the user's doing and throw the top back to the first row of its line.
    setting_bar_ = true;
    bar->setRange(0, static_cast<int>(std::min<qsizetype>(end.line, INT_MAX)));
    bar->setPageStep(rows_on_screen());
    bar->setSingleStep(1);
    bar->setValue(static_cast<int>(std::min<qsizetype>(layout_.top().line, INT_MAX)));
    setting_bar_ = false;
}

void OutputView::bar_moved(int value) {
    if (setting_bar_) return;
    const Position end = layout_.end_position();
    layout_.put_top(value >= end.line ? end : layout_.clamp(Position{value, 0}));
    viewport()->update();
}

void OutputView::scrollContentsBy(int, int) {
    // Nothing to shift: every paint lays out the rows from the first line shown.
}

bool OutputView::at_end() {
    // Takes in waiting output first; if the view is due to follow it, that moves the top to the
    // new end, so the answer is true.
    sync();
    return layout_.at_end();
}

void OutputView::scroll_to_end() {
    follow_pending_ = false;
    set_top(layout_.end_position());
}

void OutputView::scroll_rows(qsizetype delta) {
    if (delta != 0) set_top(layout_.step(layout_.top(), delta));
}

// Scrolls as little as it can: a row above the screen becomes the top one, a row below it the
// bottom one, and a row on screen moves nothing.
void OutputView::ensure_visible(qsizetype offset) {
    sync();
    const Position p = layout_.position_of(offset);
    if (p < layout_.top()) {
        set_top(p);
        return;
    }
    // screen_row() also answers for rows just below the screen, so a result that is not -1 does
    // not yet mean visible.
    if (layout_.screen_row(p) >= 0 && layout_.screen_row(p) < rows_on_screen()) return;
    // With 20 rows on screen, stepping back 19 from the row makes it the last one shown.
    set_top(layout_.step(p, -(rows_on_screen() - 1)));
}

void OutputView::set_marked_lines(qsizetype first, qsizetype last) {
    if (marked_ == std::pair{first, last}) return;
    marked_ = {first, last};
    viewport()->update();
}

// The pointer is kept and read at each paint, so the search must live until another or null is set
// here.
void OutputView::set_search(const OutputSearch* search) {
    search_ = search;
    viewport()->update();
}

// ---- painting -------------------------------------------------------------------------

void OutputView::paintEvent(QPaintEvent*) {
    // Before the top and the selection are read below, since it may move the one and clamp the
    // other.
    sync();
    QPainter painter(viewport());
    const QPalette& pal = palette();
    OutputPaint paint;
    paint.base = pal.color(QPalette::Base);
    paint.highlight = pal.color(QPalette::Highlight);
    paint.highlighted_text = pal.color(QPalette::HighlightedText);
    paint.line_color = [this](qsizetype line) { return line_color(line); };
    paint.selection_start = selection_start();
    paint.selection_end = selection_end();
    paint.marked_lines = marked_;
    paint.bar = pal.color(QPalette::Text);
    if (search_ && search_->length() > 0) {
        // The matches on screen: from the first line shown to past the last row that fits.
        const OutputLayout::Position top = layout_.top();
        const qsizetype from = log_->line_start(top.line);
        // A line takes at least one row, so this many lines fill the screen; where lines wrap,
        // some matches looked up lie below it.
        const qsizetype to = log_->line_start(std::min(top.line + rows_on_screen() + 1, log_->line_count()));
        for (qsizetype start : search_->matches_in(from, to))
            paint.marks.emplace_back(start, start + search_->length());
        paint.mark = blend(pal.color(QPalette::Base), pal.color(QPalette::Text), 0.35);
    }
    paint_output(painter, *log_, layout_, viewport()->rect(), paint);
}

// A line whose kind has no colour of its own follows the palette, and so changes with recolor().
QColor OutputView::line_color(qsizetype line) const {
    const std::optional<std::uint32_t> own = line_kind(log_->tag(line)).color;
    return own ? QColor::fromRgb(static_cast<QRgb>(*own)) : palette().color(QPalette::Text);
}

// The rectangle of the line's first row only, at the full wrap width; empty when that row is not
// on screen, even if later rows of the line are.
QRect OutputView::line_rect(qsizetype line) {
    sync();
    if (line < 0 || line >= log_->line_count()) return {};
    const int k = layout_.screen_row(Position{line, 0});
    if (k < 0) return {};
    const int margin = layout_.margin();
    const int y = margin + k * row_height();
    if (y >= viewport()->height()) return {};
    return QRect(margin, y, wrap_width(), row_height());
}

// Unlike line_rect(), answers for rows off screen as well. With a margin of 4 and rows 16 high, a
// row two above the top gets y = 4 - 32 = -28.
QRect OutputView::character_rect(qsizetype offset) {
    sync();
    const Position p = layout_.position_of(offset);
    const qsizetype k = layout_.rows_from_top(p);
    const int margin = layout_.margin();
    const qsizetype y = margin + k * row_height();
    OutputLayout::Line& layout = layout_.line(p.line);
    QTextLayout& text = layout_.row_layout(p.line, layout, p.row);
    // Only the first painted_row_chars characters of a row are laid out, so an offset further on
    // is given the place where those end.
    const int in_row = static_cast<int>(std::min<qsizetype>(
        offset - log_->line_start(p.line) - layout.row_starts[p.row], OutputLayout::painted_row_chars));
    const QTextLine line = text.lineAt(0);
    const qreal x = line.cursorToX(in_row);
    qreal next = line.cursorToX(in_row + 1);
    // At the row's end there is no next character to measure to, so the caret's place gets the
    // width of a blank.
    if (next <= x) next = x + QFontMetricsF(layout_.font()).horizontalAdvance(QLatin1Char(' '));
    const qreal bound = 1 << 29;  // far rows stay far, in the range of a rectangle
    return QRectF(margin + x, std::clamp<qreal>(static_cast<qreal>(y), -bound, bound), next - x, row_height())
        .toAlignedRect();
}

// Walks down from the top row, one step for each row height. With a margin of 4 and rows 16 high,
// y = 40 gives k = 2, the third row shown.
qsizetype OutputView::offset_at(QPoint pos) {
    sync();
    const int margin = layout_.margin();
    const int k = pos.y() < margin ? 0 : (pos.y() - margin) / row_height();
    Position p = layout_.top();
    bool past_end = false;
    for (int i = 0; i < k; ++i) {
        const Position next = layout_.step(p, 1);
        // A step that goes nowhere means the text ends above the point; the result is then the end
        // of the last line, whatever x is.
        if (next == p) {
            past_end = true;
            break;
        }
        p = next;
    }
    OutputLayout::Line& layout = layout_.line(p.line);
    const qsizetype line_start = log_->line_start(p.line);
    const qsizetype row_start = line_start + layout.row_starts[p.row];
    if (past_end) return line_start + layout.length;
    QTextLayout& text = layout_.row_layout(p.line, layout, p.row);
    if (!text.lineCount()) return row_start;
    return row_start + text.lineAt(0).xToCursor(pos.x() - margin);
}

// ---- selection ------------------------------------------------------------------------

QString OutputView::selected_text() const {
    return log_->text(selection_start(), selection_end());
}

void OutputView::select(qsizetype anchor, qsizetype position) {
    selection_changed(selection_.set(anchor, position, log_->size()));
}

void OutputView::select_all() {
    select(0, log_->size());
}

// Repaints, and tells assistive technology only while some is listening. Callers pass whether
// anything changed, so that setting the same selection again stays silent.
void OutputView::selection_changed(bool changed) {
    if (!changed) return;
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent event(this, static_cast<int>(selection_start()),
                                            static_cast<int>(selection_end()));
        event.setCursorPosition(static_cast<int>(selection_.cursor()));
        QAccessible::updateAccessibility(&event);
    }
}

void OutputView::copy() const {
    if (!has_selection()) return;
    // The clipboard takes ownership of the data object, so nothing is freed here.
    QGuiApplication::clipboard()->setMimeData(
        selection_data(const_cast<OutputView*>(this), selection_start(), selection_end()),
        QClipboard::Clipboard);
}

// Fills the selection that a middle click pastes, on platforms that have one. It is called when a
// selection is finished, not on each move of a drag.
void OutputView::set_primary_selection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!has_selection() || !clipboard->supportsSelection()) return;
    clipboard->setMimeData(selection_data(const_cast<OutputView*>(this), selection_start(), selection_end()),
                           QClipboard::Selection);
}

void OutputView::select_word_at(qsizetype offset) {
    const auto [from, to] = word_at(*log_, offset);
    select(from, to);
}

// ---- input ----------------------------------------------------------------------------

bool OutputView::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride: {
            // Ours before any shortcut of the window.
            auto* key = static_cast<QKeyEvent*>(event);
            // Accepting the override makes Qt deliver the key to keyPressEvent() instead of
            // running a shortcut. Find is claimed only while it has a handler.
            if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll) ||
                (find_key_ && key->matches(QKeySequence::Find))) {
                event->accept();
                return true;
            }
            break;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            viewport()->update();  // the selection's colors follow the focus
            break;
        default:
            break;
    }
    return QAbstractScrollArea::event(event);
}

void OutputView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        select_all();
        set_primary_selection();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (find_key_ && event->matches(QKeySequence::Find)) {
        find_key_();
        return;
    }
    // Without a selection Escape goes on to reading_key(), and to the parent if that does not take
    // it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && has_selection()) {
        // Ends the selection, as a plain move does.
        select(reading_position(), reading_position());
        return;
    }
    // The scrolling keys, which move the reading position as well, and select with Shift.
    if (reading_key(event)) return;
    // Read-only: typing, pasting, cutting and undoing change nothing.
    event->ignore();
}

void OutputView::inputMethodEvent(QInputMethodEvent* event) {
    event->ignore();
}

// Shift keeps the anchor and moves the other end to the click; a plain click puts both ends there,
// which clears the selection.
void OutputView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const qsizetype offset = offset_at(event->position().toPoint());
    if (event->modifiers() & Qt::ShiftModifier)
        select(selection_.anchor(), offset);
    else
        select(offset, offset);
    set_reading_position(offset);
    dragging_ = true;
    last_drag_pos_ = event->position().toPoint();
}

void OutputView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    drag_to(event->position().toPoint());
}

void OutputView::drag_to(QPoint pos) {
    last_drag_pos_ = pos;
    const bool outside = pos.y() < 0 || pos.y() >= viewport()->height();
    // The timer is started only when idle: starting it again on each mouse move would put off its
    // timeout for as long as the mouse kept moving.
    if (outside && !autoscroll_timer_->isActive())
        autoscroll_timer_->start();
    else if (!outside)
        autoscroll_timer_->stop();
    // A point outside is pulled to the nearest edge, so the selection reaches the first or last
    // row shown while autoscroll() brings in more.
    const QPoint inside(pos.x(), std::clamp(pos.y(), 0, viewport()->height() - 1));
    select(selection_.anchor(), offset_at(inside));
}

void OutputView::autoscroll() {
    if (!dragging_) {
        autoscroll_timer_->stop();
        return;
    }
    const int y = last_drag_pos_.y();
    // Pixels outside the view, counted from 1: in a view 400 high both y = -1 and y = 400 give 1.
    const int beyond = y < 0 ? -y : y - viewport()->height() + 1;
    if (beyond <= 0) {
        autoscroll_timer_->stop();
        return;
    }
    // The further out, the faster: 40 pixels beyond with rows 16 high scroll 1 + 2 = 3 rows per
    // tick.
    const int rows = 1 + beyond / row_height();
    scroll_rows(y < 0 ? -rows : rows);
    // The mouse may be still, so the last position is used again to extend the selection to the
    // row now at the edge.
    drag_to(last_drag_pos_);
}

void OutputView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (dragging_) {
        dragging_ = false;
        autoscroll_timer_->stop();
        set_primary_selection();
    }
}

void OutputView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    select_word_at(offset_at(event->position().toPoint()));
    // A jitter of the hand after the double click must not shrink the word.
    dragging_ = false;
    // The release that follows finds dragging_ false and sets nothing, so the word is handed over
    // here.
    set_primary_selection();
}

void OutputView::wheelEvent(QWheelEvent* event) {
    // Rows, whatever modifier is held: the font never changes size here.
    const QPoint pixels = event->pixelDelta();
    qsizetype rows = 0;
    if (!pixels.isNull()) {
        // What does not fill a row is kept for the next event. With rows 16 high, two moves of 10
        // pixels scroll 0 rows, then 1, and leave 4.
        pixel_remainder_ += pixels.y();
        rows = pixel_remainder_ / row_height();
        pixel_remainder_ -= static_cast<int>(rows) * row_height();
    } else {
        wheel_remainder_ +=
            static_cast<qsizetype>(event->angleDelta().y()) * QApplication::wheelScrollLines();
        // Qt reports 120 for one notch of a common wheel. At 3 lines a notch that is 360 / 120 = 3
        // rows, while a finer wheel's step of 40 gives 1.
        rows = wheel_remainder_ / 120;
        wheel_remainder_ -= rows * 120;
    }
    // A positive delta is the wheel turned away from the user, which moves towards the start of
    // the text.
    scroll_rows(-rows);
    event->accept();
}

void OutputView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy_action = menu.addAction(QStringLiteral("Copy"), [this] { copy(); });
    // Set once as the menu opens; copy() checks again for a selection when it is chosen.
    copy_action->setEnabled(has_selection());
    menu.addAction(QStringLiteral("Select All"), [this] {
        select_all();
        set_primary_selection();
    });
    menu.exec(event->globalPos());
}

// ---- geometry and fonts -----------------------------------------------------------------

namespace {

// Children that ask their terminal's size get the characters and rows the view shows.
void tell_terminal_size(const QWidget* viewport, const QFont& font, int margin) {
    const QFontMetrics fm(font);
    // A viewport 800 wide with margins of 4 and characters 8 wide gives 792 / 8 = 99 columns. The
    // lower bounds of 1 prevent a division by zero and keep a tiny view from reporting no size.
    const int columns =
        (viewport->width() - 2 * margin) / std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
    const int rows = (viewport->height() - 2 * margin) / std::max(1, fm.lineSpacing());
    descriptor_output::set_terminal_size(std::max(1, columns), std::max(1, rows));
}

}  // namespace

void OutputView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    tell_terminal_size(viewport(), font(), layout_.margin());
    // Uses the end found before the resize. Asking at_end() could look for it anew at the new
    // size, and a view that had been following the output would lose its place.
    const bool was_at_end = layout_.at_known_end();
    if (layout_.area_wrap_width() != wrap_width()) {
        const Position top = layout_.top();
        forget_layouts();
        // Row numbers mean nothing once the lines break at another width, so only the line is
        // kept. A change of height alone leaves the rows and the top as they are.
        layout_.put_top({top.line, 0});
    }
    // Needed for a change of height too, as the last page starts higher up when more rows fit.
    layout_.forget_end();
    layout_.put_top(was_at_end ? layout_.end_position() : layout_.clamp(layout_.top()));
    update_scroll_bar();
}

void OutputView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fonts_changed();
        tell_terminal_size(viewport(), font(), layout_.margin());
        // The new font breaks lines elsewhere, so the top goes back to the first row of its line.
        layout_.set_top({layout_.top().line, 0});
        update_scroll_bar();
        viewport()->update();
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ActivationChange) {
        viewport()->update();
    }
}

}  // namespace corvane
