#include "ui/output_layout.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>

namespace corvane {

namespace {

// Line layouts kept beyond those on screen.
constexpr std::size_t cached_lines = 4096;
// Lines longer than this are broken into rows a slice at a time: breaking a million
// characters takes a few milliseconds, a print of 140 MB seconds, during which the program
// must still answer the desktop and the accessibility bus.
constexpr qsizetype sliced_line_chars = qsizetype{1} << 20;
// Characters broken in one slice (more when not one row ends in them).
constexpr qsizetype slice_chars = qsizetype{1} << 16;
constexpr qsizetype widest_slice_chars = qsizetype{1} << 24;
// A line up to this long is broken again whole when it grows.
constexpr qsizetype rebroken_whole_chars = qsizetype{1} << 14;

}  // namespace

OutputLayout::OutputLayout(const OutputLog* log, std::function<QSize()> area)
    : log_(log), area_(std::move(area)) {}

OutputLayout::~OutputLayout() = default;

void OutputLayout::set_font(const QFont& font) {
    font_ = font;
    row_height_ = std::max(1, QFontMetrics(font_).lineSpacing());
    breaker_.set_font(font_);
    forget();
}

int OutputLayout::rows_on_screen() const {
    return std::max(1, (area_().height() - 2 * margin_) / row_height_);
}

int OutputLayout::area_wrap_width() const {
    return std::max(1, area_().width() - 2 * margin_);
}

void OutputLayout::forget() {
    cache_.clear();
    row_layouts_ = 0;
    end_known_ = false;
    wrap_width_ = area_wrap_width();
    breaker_.set_width(wrap_width_);
}

void OutputLayout::forget_from(qsizetype first) {
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->first < first) {
            ++it;
            continue;
        }
        row_layouts_ -= std::count_if(it->second.rows.begin(), it->second.rows.end(),
                                      [](const auto& r) { return r != nullptr; });
        it = cache_.erase(it);
    }
    end_known_ = false;
}

// ---- laying out -------------------------------------------------------------------------

OutputLayout::Line& OutputLayout::line(qsizetype line) {
    const qsizetype length = log_->line_length(line);
    auto it = cache_.find(line);
    if (it != cache_.end()) {
        Line& known = it->second;
        if (known.length == length) return known;
        // Text added to the line (the open line growing, a long write arriving in pieces):
        // the rows before the new text's reach stay.
        if (known.length >= 0 && length > known.length && known.rewrites == log_->rewrites() &&
            known.lineage == log_->lineage()) {
            extend(line, known, length);
            return known;
        }
    }
    Line& layout = cache_[line];
    drop_row_layouts(layout, 0);
    layout.rows.clear();
    layout.length = length;
    layout.pending = false;
    layout.stable = 0;
    layout.rewrites = log_->rewrites();
    layout.lineage = log_->lineage();
    layout.row_starts.assign(1, 0);
    if (length > sliced_line_chars) {
        // The first slice now, so that the line shows at once; the rest between events.
        layout.pending = true;
        break_more(line, layout, 0);
        if (layout.pending && pending_handler_) pending_handler_();
    } else if (length > 0) {
        break_tail(line, layout);
    }
    layout.rows.resize(layout.row_starts.size());
    return layout;
}

void OutputLayout::drop_row_layouts(Line& layout, std::size_t from) {
    for (std::size_t k = from; k < layout.rows.size(); ++k) {
        if (layout.rows[k]) {
            layout.rows[k].reset();
            --row_layouts_;
        }
    }
}

void OutputLayout::break_tail(qsizetype line, Line& layout) {
    const qsizetype start = log_->line_start(line);
    const qsizetype from = layout.row_starts[layout.stable];
    const QString text = log_->text(start + from, start + layout.length);
    if (layout.stable == 0 && text.size() <= rebroken_whole_chars) {
        // Most lines fit one row, found without looking for a break; a short line that
        // grows costs little to break again whole.
        layout.row_starts = breaker_.rows(text);
        return;
    }
    auto push = [&](qsizetype row) {
        layout.row_starts.push_back(from + row);
        return true;
    };
    // The rows that more text could not change, then the rest as the line stands now.
    breaker_.rows_after(text, 0, push, false);
    layout.stable = layout.row_starts.size() - 1;
    breaker_.rows_after(text, layout.row_starts.back() - from, push, true);
}

void OutputLayout::extend(qsizetype line, Line& layout, qsizetype length) {
    drop_row_layouts(layout, layout.stable);
    layout.row_starts.resize(layout.stable + 1);
    layout.length = length;
    if (!layout.pending && length - layout.row_starts.back() > sliced_line_chars) {
        layout.pending = true;
        break_more(line, layout, 0);
        if (layout.pending && pending_handler_) pending_handler_();
    } else if (!layout.pending) {
        break_tail(line, layout);
    }
    // (A line still pending goes on in slices, now to its new end.)
    layout.rows.resize(layout.row_starts.size());
}

void OutputLayout::break_more(qsizetype line, Line& layout, qint64 budget_ms) {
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
            layout.pending = false;  // the rows after `stable` are those of the line as it stands
        } else if (layout.row_starts.size() == found) {
            // Not one row ended in the slice: a wider one, up to a bound past which the rest
            // (blanks or marks, a row that runs past the edge) is one row.
            if (piece >= widest_slice_chars) layout.pending = false;
            piece *= 2;
        } else {
            piece = slice_chars;
        }
        if (!ends) layout.stable = layout.row_starts.size() - 1;
        if (clock.elapsed() >= budget_ms) break;
    }
    // The row that stood for the rest ends elsewhere now.
    if (rows_before <= layout.rows.size() && layout.rows[rows_before - 1]) {
        layout.rows[rows_before - 1].reset();
        --row_layouts_;
    }
    layout.rows.resize(layout.row_starts.size());
}

bool OutputLayout::break_pending(qint64 budget_ms) {
    for (auto& [number, layout] : cache_) {
        if (!layout.pending || number >= log_->line_count() || layout.length != log_->line_length(number))
            continue;
        break_more(number, layout, budget_ms);
        end_known_ = false;
        return true;  // one line a pass: each pass stays within its budget
    }
    return false;
}

bool OutputLayout::any_pending() const {
    return std::any_of(cache_.begin(), cache_.end(), [](const auto& entry) { return entry.second.pending; });
}

qsizetype OutputLayout::painted_row_end(const Line& layout, int row) const {
    const qsizetype from = layout.row_starts[row];
    const qsizetype to =
        row + 1 < static_cast<int>(layout.row_starts.size()) ? layout.row_starts[row + 1] : layout.length;
    return std::min(to, from + painted_row_chars);
}

QList<QTextLayout::FormatRange> OutputLayout::bold_ranges(const StyleSpans& spans, qsizetype from,
                                                          qsizetype to) {
    // The monospace font's bold face has the regular advances, so shaping a row bold keeps
    // the row breaks made without it.
    QList<QTextLayout::FormatRange> ranges;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        if (spans[k].style == plain_style || !style_of(spans[k].style).bold) continue;
        const qsizetype span_from = std::max(spans[k].start, from);
        const qsizetype span_to = std::min(k + 1 < spans.size() ? spans[k + 1].start : to, to);
        if (span_to <= span_from) continue;
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(span_from - from);
        range.length = static_cast<int>(span_to - span_from);
        range.format.setFontWeight(QFont::Bold);
        ranges.append(range);
    }
    return ranges;
}

QTextLayout& OutputLayout::row_layout(qsizetype line, Line& layout, int row) {
    std::unique_ptr<QTextLayout>& slot = layout.rows[row];
    if (!slot) {
        const qsizetype start = log_->line_start(line);
        const qsizetype from = layout.row_starts[row], to = painted_row_end(layout, row);
        slot =
            breaker_.lay_out(log_->text(start + from, start + to), bold_ranges(log_->spans(line), from, to));
        ++row_layouts_;
    }
    return *slot;
}

void OutputLayout::trim() {
    // Only what was just painted stays laid out for painting; row breaks of other lines
    // stay too, up to a bound, as they cost little and spare a pass over the line.
    if (row_layouts_ > 4 * static_cast<std::size_t>(rows_on_screen()) + 64) {
        for (auto& [number, layout] : cache_) {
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

int OutputLayout::row_count(qsizetype number) {
    if (number < 0 || number >= log_->line_count()) return 0;
    return static_cast<int>(line(number).row_starts.size());
}

QStringList OutputLayout::row_texts(qsizetype number) {
    QStringList rows;
    if (number < 0 || number >= log_->line_count()) return rows;
    const Line& layout = line(number);
    const qsizetype start = log_->line_start(number);
    for (std::size_t r = 0; r < layout.row_starts.size(); ++r) {
        const qsizetype to = r + 1 < layout.row_starts.size() ? layout.row_starts[r + 1] : layout.length;
        rows << log_->text(start + layout.row_starts[r], start + to);
    }
    return rows;
}

// ---- rows and scrolling -------------------------------------------------------------------

RowScroll OutputLayout::scroll() {
    return RowScroll(log_->line_count(), [this](qsizetype number) { return row_count(number); });
}

OutputLayout::Position OutputLayout::end_position() {
    if (!end_known_) {
        end_ = scroll().last_page(rows_on_screen());
        end_known_ = true;
    }
    return end_;
}

OutputLayout::Position OutputLayout::clamp(Position p) {
    return scroll().clamp(p, end_position());
}

OutputLayout::Position OutputLayout::step(Position p, qsizetype delta) {
    return scroll().step(p, delta);
}

OutputLayout::Position OutputLayout::position_of(qsizetype offset) {
    offset = std::clamp<qsizetype>(offset, 0, log_->size());
    const qsizetype number = log_->line_at(offset);
    const Line& layout = line(number);
    const qsizetype in_line = offset - log_->line_start(number);
    const auto it = std::upper_bound(layout.row_starts.begin(), layout.row_starts.end(), in_line);
    return {number, static_cast<int>(it - layout.row_starts.begin()) - 1};
}

OutputLayout::RowSpan OutputLayout::span_of(Position p) {
    const Line& layout = line(p.line);
    const qsizetype start = log_->line_start(p.line);
    const bool last = p.row + 1 >= static_cast<int>(layout.row_starts.size());
    return {start + layout.row_starts[p.row], start + (last ? layout.length : layout.row_starts[p.row + 1]),
            last && !layout.pending};
}

int OutputLayout::screen_row(Position p) {
    return scroll().rows_below(top_, p, rows_on_screen() + 1);
}

qsizetype OutputLayout::rows_from_top(Position p) {
    const int near = 3 * rows_on_screen() + 2;
    if (p >= top_) {
        const int k = scroll().rows_below(top_, p, near);
        return k >= 0 ? k : near + 1 + (p.line - top_.line);
    }
    const int k = scroll().rows_below(p, top_, near);
    return k >= 0 ? -k : -(near + 1 + (top_.line - p.line));
}

bool OutputLayout::on_screen(qsizetype offset) {
    const int k = screen_row(position_of(offset));
    return k >= 0 && k < rows_on_screen();
}

}  // namespace corvane
