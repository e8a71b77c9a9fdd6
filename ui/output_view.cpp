#include "ui/output_view.h"

#include "core/descriptor_output.h"
#include "core/line_kind.h"
#include "ui/output_view_accessible.h"
#include "ui/output_view_clipboard.h"
#include "ui/view_look.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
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

// Characters on either side of a double click that its word is looked for in.
constexpr qsizetype word_stretch = 4096;
// Line layouts kept beyond those on screen.
constexpr std::size_t cached_lines = 4096;
// Lines longer than this are broken into rows a slice at a time: breaking a million
// characters takes a few milliseconds, a print of 140 MB seconds, during which the program
// must still answer the desktop and the accessibility bus.
constexpr qsizetype sliced_line_chars = qsizetype{1} << 20;
// Characters broken in one slice (more when not one row ends in them), and how long the
// slices of one event-loop pass may take: well inside a frame.
constexpr qsizetype slice_chars = qsizetype{1} << 16;
constexpr qsizetype widest_slice_chars = qsizetype{1} << 24;
constexpr qint64 slices_budget_ms = 8;
// Characters of a row laid out for painting at most: far more than any screen shows of one
// row (what a row holds past its edge is blanks and marks).
constexpr qsizetype painted_row_chars = 4096;

bool is_word_char(QChar c) {
    return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_');
}

}  // namespace

// ---- the view ---------------------------------------------------------------------------

OutputView::OutputView(OutputLog* log, QWidget* parent) : QAbstractScrollArea(parent), log_(log) {
    make_output_view_accessible(this);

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

    known_size_ = log_->size();
    known_lines_ = log_->line_count();
    known_lineage_ = log_->lineage();
    update_scroll_bar();
}

OutputView::~OutputView() = default;

// ---- text ---------------------------------------------------------------------------------

void OutputView::text_appended() {
    follow_pending_ = true;
    if (!sync_posted_) {
        sync_posted_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                sync_posted_ = false;
                sync();
                viewport()->update();
            },
            Qt::QueuedConnection);
    }
}

void OutputView::text_replaced() {
    known_lineage_ = log_->lineage();
    forget_layouts();
    known_size_ = log_->size();
    known_lines_ = log_->line_count();
    output_view_text_changed(this);
    const qsizetype old_start = selection_start(), old_end = selection_end();
    anchor_ = cursor_ = 0;
    if (old_start != old_end) selection_changed(old_start, old_end);
    top_ = clamp(top_);
    update_scroll_bar();
    viewport()->update();
}

void OutputView::replace_all(const QString& text) {
    log_->clear();
    log_->append(text, LineTag::None);
    text_replaced();
}

void OutputView::sync() {
    const qsizetype size = log_->size();
    if (log_->lineage() != known_lineage_ || size < known_size_) {
        // Replaced without a word to the view: lay out everything afresh.
        text_replaced();
        return;
    }
    if (size != known_size_) {
        known_size_ = size;
        known_lines_ = log_->line_count();
        end_known_ = false;
        output_view_text_changed(this);
    }
    if (follow_pending_) {
        follow_pending_ = false;
        top_ = end_position();
        // The view shows the newest output, and reading goes on from there. Silently, as a
        // text view's caret moves with text inserted before it.
        reading_ = log_->size();
        goal_x_ = -1;
    }
    top_ = clamp(top_);
    update_scroll_bar();
}

// ---- look ---------------------------------------------------------------------------------

void OutputView::recolor(const QColor& text, const QColor& background) {
    apply_view_colors(this, text, background);
    viewport()->update();
}

QSize OutputView::sizeHint() const {
    const QFontMetrics fm(font());
    const int margins = margin_ * 2 + frameWidth() * 2;
    const int width =
        80 * fm.horizontalAdvance(QLatin1Char('0')) + margins + verticalScrollBar()->sizeHint().width();
    const int height = 24 * fm.lineSpacing() + margins;
    return {width, height};
}

void OutputView::fonts_changed() {
    font_ = font();
    row_height_ = std::max(1, QFontMetrics(font_).lineSpacing());
    breaker_.set_font(font_);
    forget_layouts();
}

void OutputView::forget_layouts() {
    cache_.clear();
    row_layouts_ = 0;
    end_known_ = false;
    wrap_width_ = std::max(1, viewport()->width() - 2 * margin_);
    breaker_.set_width(wrap_width_);
}

int OutputView::rows_on_screen() const {
    return std::max(1, (viewport()->height() - 2 * margin_) / row_height_);
}

// ---- laying out -------------------------------------------------------------------------

OutputView::LineLayout& OutputView::layout_of(qsizetype line) {
    const qsizetype length = log_->line_length(line);
    auto it = cache_.find(line);
    if (it != cache_.end() && it->second.length == length) return it->second;
    LineLayout& layout = cache_[line];
    row_layouts_ -=
        std::count_if(layout.rows.begin(), layout.rows.end(), [](auto& r) { return r != nullptr; });
    layout.rows.clear();
    layout.length = length;
    layout.pending = false;
    if (length == 0) {
        layout.row_starts.assign(1, 0);
    } else if (length <= sliced_line_chars) {
        const qsizetype start = log_->line_start(line);
        layout.row_starts = breaker_.rows(log_->text(start, start + length));
    } else {
        // The first slice now, so that the line shows at once; the rest between events.
        layout.row_starts.assign(1, 0);
        layout.pending = true;
        break_more(line, layout, 0);
        if (layout.pending) schedule_breaking();
    }
    layout.rows.resize(layout.row_starts.size());
    return layout;
}

void OutputView::break_more(qsizetype line, LineLayout& layout, qint64 budget_ms) {
    QElapsedTimer clock;
    clock.start();
    const qsizetype start = log_->line_start(line);
    qsizetype piece = slice_chars;
    const std::size_t rows_before = layout.row_starts.size();
    while (layout.pending) {
        const qsizetype from = layout.row_starts.back();
        const qsizetype to = std::min(layout.length, from + piece);
        const bool ends = to == layout.length;
        const QString text = log_->text(start + from, start + to);
        const std::size_t found = layout.row_starts.size();
        breaker_.rows_after(
            text, 0,
            [&](qsizetype row) {
                layout.row_starts.push_back(from + row);
                return true;
            },
            ends);
        if (ends) {
            layout.pending = false;
        } else if (layout.row_starts.size() == found) {
            // Not one row ended in the slice: a wider one, up to a bound past which the rest
            // (blanks or marks, a row that runs past the edge) is one row.
            if (piece >= widest_slice_chars) layout.pending = false;
            piece *= 2;
        } else {
            piece = slice_chars;
        }
        if (clock.elapsed() >= budget_ms) break;
    }
    // The row that stood for the rest ends elsewhere now.
    if (rows_before <= layout.rows.size() && layout.rows[rows_before - 1]) {
        layout.rows[rows_before - 1].reset();
        --row_layouts_;
    }
    layout.rows.resize(layout.row_starts.size());
}

void OutputView::schedule_breaking() {
    if (breaking_posted_) return;
    breaking_posted_ = true;
    QTimer::singleShot(0, this, [this] {
        breaking_posted_ = false;
        continue_breaking();
    });
}

void OutputView::continue_breaking() {
    sync();
    const bool was_at_end = top_ == end_position();
    bool broke = false, more = false;
    for (auto& [line, layout] : cache_) {
        if (!layout.pending || line >= log_->line_count() || layout.length != log_->line_length(line))
            continue;
        break_more(line, layout, slices_budget_ms);
        broke = true;
        more = more || layout.pending;
        break;  // one line a pass: each pass stays within its budget
    }
    if (!broke) return;
    end_known_ = false;
    top_ = was_at_end ? end_position() : clamp(top_);
    update_scroll_bar();
    viewport()->update();
    for (auto& [line, layout] : cache_) more = more || layout.pending;
    if (more) schedule_breaking();
}

qsizetype OutputView::painted_row_end(const LineLayout& layout, int row) const {
    const qsizetype from = layout.row_starts[row];
    const qsizetype to =
        row + 1 < static_cast<int>(layout.row_starts.size()) ? layout.row_starts[row + 1] : layout.length;
    return std::min(to, from + painted_row_chars);
}

QTextLayout& OutputView::row_layout(qsizetype line, LineLayout& layout, int row) {
    std::unique_ptr<QTextLayout>& slot = layout.rows[row];
    if (!slot) {
        const qsizetype start = log_->line_start(line);
        slot = breaker_.lay_out(
            log_->text(start + layout.row_starts[row], start + painted_row_end(layout, row)));
        ++row_layouts_;
    }
    return *slot;
}

void OutputView::trim_cache() {
    // Only what was just painted stays laid out for painting; row breaks of other lines
    // stay too, up to a bound, as they cost little and spare a pass over the line.
    if (row_layouts_ > 4 * static_cast<std::size_t>(rows_on_screen()) + 64) {
        for (auto& [line, layout] : cache_) {
            if (layout.used == paint_pass_) continue;
            for (auto& row : layout.rows) {
                if (row) {
                    row.reset();
                    --row_layouts_;
                }
            }
        }
    }
    if (cache_.size() > cached_lines) {
        for (auto it = cache_.begin(); it != cache_.end();) {
            if (it->second.used != paint_pass_) {
                for (auto& row : it->second.rows)
                    if (row) --row_layouts_;
                it = cache_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

int OutputView::row_count(qsizetype line) {
    if (line < 0 || line >= log_->line_count()) return 0;
    return static_cast<int>(layout_of(line).row_starts.size());
}

QStringList OutputView::row_texts(qsizetype line) {
    QStringList rows;
    if (line < 0 || line >= log_->line_count()) return rows;
    const LineLayout& layout = layout_of(line);
    const qsizetype start = log_->line_start(line);
    for (std::size_t r = 0; r < layout.row_starts.size(); ++r) {
        const qsizetype to = r + 1 < layout.row_starts.size() ? layout.row_starts[r + 1] : layout.length;
        rows << log_->text(start + layout.row_starts[r], start + to);
    }
    return rows;
}

// ---- scrolling -------------------------------------------------------------------------

RowScroll OutputView::scroll() {
    return RowScroll(log_->line_count(), [this](qsizetype line) { return row_count(line); });
}

// The first row shown when the last row of the text sits at the bottom.
OutputView::Position OutputView::end_position() {
    if (!end_known_) {
        end_ = scroll().last_page(rows_on_screen());
        end_known_ = true;
    }
    return end_;
}

OutputView::Position OutputView::clamp(Position p) {
    return scroll().clamp(p, end_position());
}

OutputView::Position OutputView::step(Position p, qsizetype delta) {
    return scroll().step(p, delta);
}

OutputView::Position OutputView::position_of(qsizetype offset) {
    offset = std::clamp<qsizetype>(offset, 0, log_->size());
    const qsizetype line = log_->line_at(offset);
    const LineLayout& layout = layout_of(line);
    const qsizetype in_line = offset - log_->line_start(line);
    const auto it = std::upper_bound(layout.row_starts.begin(), layout.row_starts.end(), in_line);
    return {line, static_cast<int>(it - layout.row_starts.begin()) - 1};
}

int OutputView::screen_row(Position p) {
    return scroll().rows_below(top_, p, rows_on_screen() + 1);
}

void OutputView::set_top(Position p) {
    top_ = clamp(p);
    update_scroll_bar();
    viewport()->update();
}

void OutputView::update_scroll_bar() {
    QScrollBar* bar = verticalScrollBar();
    const Position end = end_position();
    setting_bar_ = true;
    bar->setRange(0, static_cast<int>(std::min<qsizetype>(end.line, INT_MAX)));
    bar->setPageStep(rows_on_screen());
    bar->setSingleStep(1);
    bar->setValue(static_cast<int>(std::min<qsizetype>(top_.line, INT_MAX)));
    setting_bar_ = false;
}

void OutputView::bar_moved(int value) {
    if (setting_bar_) return;
    const Position end = end_position();
    top_ = value >= end.line ? end : clamp(Position{value, 0});
    viewport()->update();
}

void OutputView::scrollContentsBy(int, int) {
    // Nothing to shift: every paint lays out the rows from the first line shown.
}

bool OutputView::at_end() {
    sync();
    return top_ == end_position();
}

void OutputView::scroll_to_end() {
    follow_pending_ = false;
    set_top(end_position());
}

void OutputView::scroll_rows(qsizetype delta) {
    if (delta != 0) set_top(step(top_, delta));
}

void OutputView::ensure_visible(qsizetype offset) {
    sync();
    const Position p = position_of(offset);
    if (p < top_) {
        set_top(p);
        return;
    }
    if (screen_row(p) >= 0 && screen_row(p) < rows_on_screen()) return;
    set_top(step(p, -(rows_on_screen() - 1)));
}

// ---- painting -------------------------------------------------------------------------

void OutputView::paintEvent(QPaintEvent*) {
    sync();
    ++paint_pass_;
    QPainter painter(viewport());
    const QPalette& pal = palette();
    painter.fillRect(viewport()->rect(), pal.color(QPalette::Base));
    const QColor highlight = pal.color(QPalette::Highlight);
    const QColor highlighted_text = pal.color(QPalette::HighlightedText);
    const qsizetype sel_from = selection_start(), sel_to = selection_end();
    const qsizetype size = log_->size();
    const qsizetype lines = log_->line_count();
    const int height = viewport()->height();
    const qreal space = QFontMetricsF(font_).horizontalAdvance(QLatin1Char(' '));

    int y = margin_;
    Position at = top_;
    while (at.line < lines && y < height) {
        LineLayout& layout = layout_of(at.line);
        layout.used = paint_pass_;
        painter.setPen(line_color(at.line));
        const qsizetype start = log_->line_start(at.line);
        const int rows = static_cast<int>(layout.row_starts.size());
        for (int r = at.row; r < rows && y < height; ++r, y += row_height_) {
            QTextLayout& text = row_layout(at.line, layout, r);
            const qsizetype from = start + layout.row_starts[r];
            const qsizetype to = start + (r + 1 < rows ? layout.row_starts[r + 1] : layout.length);
            QList<QTextLayout::FormatRange> selections;
            if (sel_from < to && sel_to > from) {
                QTextLayout::FormatRange range;
                range.start = static_cast<int>(std::max(sel_from, from) - from);
                range.length = static_cast<int>(std::min(sel_to, to) - from) - range.start;
                range.format.setBackground(highlight);
                range.format.setForeground(highlighted_text);
                selections.append(range);
            }
            text.draw(&painter, QPointF(margin_, y), selections);
            // A selected line break shows as a blank's width of highlight after the text.
            const qsizetype line_break = start + layout.length;
            if (r == rows - 1 && line_break < size && sel_from <= line_break && sel_to > line_break) {
                const qreal x = margin_ + (text.lineCount() ? text.lineAt(0).naturalTextWidth() : 0);
                painter.fillRect(QRectF(x, y, space, row_height_), highlight);
            }
        }
        at = {at.line + 1, 0};
    }
    trim_cache();
}

QColor OutputView::line_color(qsizetype line) const {
    const std::optional<std::uint32_t> own = line_kind(log_->tag(line)).color;
    return own ? QColor::fromRgb(static_cast<QRgb>(*own)) : palette().color(QPalette::Text);
}

QRect OutputView::line_rect(qsizetype line) {
    sync();
    if (line < 0 || line >= log_->line_count()) return {};
    const int k = screen_row(Position{line, 0});
    if (k < 0) return {};
    const int y = margin_ + k * row_height_;
    if (y >= viewport()->height()) return {};
    return QRect(margin_, y, wrap_width_, row_height_);
}

QRect OutputView::character_rect(qsizetype offset) {
    sync();
    const Position p = position_of(offset);
    const qsizetype k = rows_from_top(p);
    const qsizetype y = margin_ + k * row_height_;
    LineLayout& layout = layout_of(p.line);
    QTextLayout& text = row_layout(p.line, layout, p.row);
    const int in_row = static_cast<int>(
        std::min<qsizetype>(offset - log_->line_start(p.line) - layout.row_starts[p.row], painted_row_chars));
    const QTextLine line = text.lineAt(0);
    const qreal x = line.cursorToX(in_row);
    qreal next = line.cursorToX(in_row + 1);
    if (next <= x) next = x + QFontMetricsF(font_).horizontalAdvance(QLatin1Char(' '));
    const qreal bound = 1 << 29;  // far rows stay far, in the range of a rectangle
    return QRectF(margin_ + x, std::clamp<qreal>(static_cast<qreal>(y), -bound, bound), next - x, row_height_)
        .toAlignedRect();
}

qsizetype OutputView::rows_from_top(Position p) {
    const int near = 3 * rows_on_screen() + 2;
    if (p >= top_) {
        const int k = scroll().rows_below(top_, p, near);
        return k >= 0 ? k : near + 1 + (p.line - top_.line);
    }
    const int k = scroll().rows_below(p, top_, near);
    return k >= 0 ? -k : -(near + 1 + (top_.line - p.line));
}

qsizetype OutputView::offset_at(QPoint pos) {
    sync();
    const int k = pos.y() < margin_ ? 0 : (pos.y() - margin_) / row_height_;
    Position p = top_;
    bool past_end = false;
    for (int i = 0; i < k; ++i) {
        const Position next = step(p, 1);
        if (next == p) {
            past_end = true;
            break;
        }
        p = next;
    }
    LineLayout& layout = layout_of(p.line);
    const qsizetype line_start = log_->line_start(p.line);
    const qsizetype row_start = line_start + layout.row_starts[p.row];
    if (past_end) return line_start + layout.length;
    QTextLayout& text = row_layout(p.line, layout, p.row);
    if (!text.lineCount()) return row_start;
    return row_start + text.lineAt(0).xToCursor(pos.x() - margin_);
}

// ---- selection ------------------------------------------------------------------------

QString OutputView::selected_text() const {
    return log_->text(selection_start(), selection_end());
}

void OutputView::select(qsizetype anchor, qsizetype position) {
    const qsizetype size = log_->size();
    const qsizetype old_start = selection_start(), old_end = selection_end();
    anchor_ = std::clamp<qsizetype>(anchor, 0, size);
    cursor_ = std::clamp<qsizetype>(position, 0, size);
    selection_changed(old_start, old_end);
}

void OutputView::select_all() {
    select(0, log_->size());
}

void OutputView::selection_changed(qsizetype old_start, qsizetype old_end) {
    if (old_start == selection_start() && old_end == selection_end()) return;
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent event(this, static_cast<int>(selection_start()),
                                            static_cast<int>(selection_end()));
        event.setCursorPosition(static_cast<int>(cursor_));
        QAccessible::updateAccessibility(&event);
    }
}

void OutputView::copy() const {
    if (!has_selection()) return;
    QGuiApplication::clipboard()->setMimeData(
        selection_data(const_cast<OutputView*>(this), selection_start(), selection_end()),
        QClipboard::Clipboard);
}

void OutputView::set_primary_selection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!has_selection() || !clipboard->supportsSelection()) return;
    clipboard->setMimeData(selection_data(const_cast<OutputView*>(this), selection_start(), selection_end()),
                           QClipboard::Selection);
}

void OutputView::select_word_at(qsizetype offset) {
    // A run of letters, digits and underscores; on anything else, a run of blanks or the
    // one character.
    // Looked for in a stretch of the line around the offset, so that a double click on a
    // huge line costs what it does on a short one (a longer word is cut at its edges).
    const qsizetype line = log_->line_at(offset);
    const qsizetype line_start = log_->line_start(line);
    const qsizetype from_start = std::max<qsizetype>(0, offset - line_start - word_stretch);
    const qsizetype start = line_start + from_start;
    const QString text =
        log_->text(start, std::min(line_start + log_->line_length(line), offset + word_stretch));
    qsizetype at = offset - start;
    if (text.isEmpty()) {
        select(offset, offset);
        return;
    }
    if (at >= text.size()) at = text.size() - 1;
    auto same_kind = [&](QChar a, QChar b) {
        if (is_word_char(a)) return is_word_char(b);
        if (a.isSpace()) return b.isSpace();
        return false;
    };
    const QChar c = text[at];
    qsizetype from = at, to = at + 1;
    while (from > 0 && same_kind(c, text[from - 1])) --from;
    while (to < text.size() && same_kind(c, text[to])) ++to;
    select(start + from, start + to);
}

// ---- input ----------------------------------------------------------------------------

bool OutputView::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride: {
            // Ours before any shortcut of the window.
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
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
    // The scrolling keys, which move the reading position as well.
    if (reading_key(event)) return;
    // Read-only: typing, pasting, cutting and undoing change nothing.
    event->ignore();
}

void OutputView::inputMethodEvent(QInputMethodEvent* event) {
    event->ignore();
}

void OutputView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const qsizetype offset = offset_at(event->position().toPoint());
    if (event->modifiers() & Qt::ShiftModifier)
        select(anchor_, offset);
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
    if (outside && !autoscroll_timer_->isActive())
        autoscroll_timer_->start();
    else if (!outside)
        autoscroll_timer_->stop();
    const QPoint inside(pos.x(), std::clamp(pos.y(), 0, viewport()->height() - 1));
    select(anchor_, offset_at(inside));
}

void OutputView::autoscroll() {
    if (!dragging_) {
        autoscroll_timer_->stop();
        return;
    }
    const int y = last_drag_pos_.y();
    const int beyond = y < 0 ? -y : y - viewport()->height() + 1;
    if (beyond <= 0) {
        autoscroll_timer_->stop();
        return;
    }
    const int rows = 1 + beyond / row_height_;
    scroll_rows(y < 0 ? -rows : rows);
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
    set_primary_selection();
}

void OutputView::wheelEvent(QWheelEvent* event) {
    // Rows, whatever modifier is held: the font never changes size here.
    const QPoint pixels = event->pixelDelta();
    qsizetype rows = 0;
    if (!pixels.isNull()) {
        pixel_remainder_ += pixels.y();
        rows = pixel_remainder_ / row_height_;
        pixel_remainder_ -= static_cast<int>(rows) * row_height_;
    } else {
        wheel_remainder_ +=
            static_cast<qsizetype>(event->angleDelta().y()) * QApplication::wheelScrollLines();
        rows = wheel_remainder_ / 120;
        wheel_remainder_ -= rows * 120;
    }
    scroll_rows(-rows);
    event->accept();
}

void OutputView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy_action = menu.addAction(QStringLiteral("Copy"), [this] { copy(); });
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
    const int columns = (viewport->width() - 2 * margin) / std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
    const int rows = (viewport->height() - 2 * margin) / std::max(1, fm.lineSpacing());
    descriptor_output::set_terminal_size(std::max(1, columns), std::max(1, rows));
}

}  // namespace

void OutputView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    tell_terminal_size(viewport(), font(), margin_);
    const bool was_at_end = end_known_ && top_ == end_;
    if (std::max(1, viewport()->width() - 2 * margin_) != wrap_width_) {
        const Position top = top_;
        forget_layouts();
        top_ = {top.line, 0};
    }
    end_known_ = false;
    top_ = was_at_end ? end_position() : clamp(top_);
    update_scroll_bar();
}

void OutputView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fonts_changed();
        tell_terminal_size(viewport(), font(), margin_);
        top_ = clamp({top_.line, 0});
        update_scroll_bar();
        viewport()->update();
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ActivationChange) {
        viewport()->update();
    }
}

}  // namespace corvane
