#include "ui/row_breaker.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Break opportunities are found in windows of the text rather than in all of it, so that a
// pass starting late in a long line looks only at what it needs. The finder sees a little
// more than is used, since the rules at a position look at its neighbours.
constexpr qsizetype first_window = 1 << 14;
constexpr qsizetype window_margin = 64;

}  // namespace

RowBreaker::RowBreaker() = default;

void RowBreaker::set_font(const QFont& font) {
    font_ = font;
    forget_advances();
}

void RowBreaker::set_measure(Measure measure) {
    measure_ = std::move(measure);
    forget_advances();
}

void RowBreaker::forget_advances() {
    for (auto& page : advance_pages_) page.reset();
    wide_advances_.clear();
}

float& RowBreaker::known_advance(char16_t unit) {
    std::unique_ptr<float[]>& page = advance_pages_[unit >> 8];
    if (!page) {
        page = std::make_unique<float[]>(advance_page_size);
        std::fill_n(page.get(), advance_page_size, -1.0f);
    }
    return page[unit & (advance_page_size - 1)];
}

qreal RowBreaker::measure(QStringView cluster) const {
    if (measure_) return measure_(cluster);
    return QFontMetricsF(font_).horizontalAdvance(cluster.toString());
}

bool RowBreaker::ends_row(QChar c) {
    switch (c.unicode()) {
        case 0x000B:  // line tabulation
        case 0x000C:  // form feed
        case 0x000D:  // carriage return
        case 0x001C:  // file, group and record separators
        case 0x001D:
        case 0x001E:
        case 0x0085:  // next line
        case 0x2028:  // line separator
        case 0x2029:  // paragraph separator
            return true;
        default:
            return false;
    }
}

QString RowBreaker::display_text(QStringView row) {
    QString text = row.toString();
    if (!text.isEmpty() && ends_row(text.back())) text.back() = QLatin1Char(' ');
    return text;
}

std::unique_ptr<QTextLayout> RowBreaker::lay_out(QStringView row,
                                                 const QList<QTextLayout::FormatRange>& formats) const {
    auto layout = std::make_unique<QTextLayout>(display_text(row), font_);
    if (!formats.isEmpty()) layout->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(tab_width_);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(width_);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return layout;
}

// Width of the cluster at `at` drawn at x (tabs reach to the next stop).
qreal RowBreaker::advance(QStringView text, qsizetype at, qsizetype length, qreal x) {
    const QChar c = text[at];
    if (c == QLatin1Char('\t')) {
        const qreal next = (std::floor(x / tab_width_) + 1) * tab_width_;
        return next - x;
    }
    if (length == 1) {
        float& a = known_advance(c.unicode());
        if (a < 0) {
            const QChar shown = ends_row(c) ? QLatin1Char(' ') : c;
            a = static_cast<float>(measure(QStringView(&shown, 1)));
        }
        return a;
    }
    // A surrogate pair or a character with marks or joiners: measured as one.
    const char32_t key = c.isHighSurrogate() && at + 1 < text.size() && length == 2
                             ? QChar::surrogateToUcs4(c, text[at + 1])
                             : 0;
    if (key) {
        auto it = wide_advances_.find(key);
        if (it != wide_advances_.end()) return it->second;
        const float a = static_cast<float>(measure(text.mid(at, length)));
        wide_advances_.emplace(key, a);
        return a;
    }
    return measure(text.mid(at, length));
}

qsizetype RowBreaker::cluster_length(QStringView text, qsizetype at) {
    const qsizetype n = text.size();
    qsizetype len = 1;
    if (text[at].isHighSurrogate() && at + 1 < n && text[at + 1].isLowSurrogate()) len = 2;
    while (at + len < n) {
        const QChar next = text[at + len];
        if (next.isMark() || next == QChar(0x200D) || next == QChar(0xFE0F)) {
            ++len;
            if (next == QChar(0x200D) && at + len < n) {  // the joined character too
                len += text[at + len].isHighSurrogate() && at + len + 1 < n ? 2 : 1;
            }
        } else if (next.isLowSurrogate()) {
            ++len;
        } else {
            break;
        }
    }
    return len;
}

// Most lines fit on one row: measured before any break opportunity is looked for.
bool RowBreaker::fits_one_row(QStringView text) {
    const qreal width = width_ + 0.01;
    const qsizetype n = text.size();
    qreal x = 0;
    for (qsizetype p = 0; p < n;) {
        const qsizetype len = cluster_length(text, p);
        if (ends_row(text[p]) && p + len < n) return false;
        x += advance(text, p, len, x);
        if (x > width && !text[p].isSpace()) return false;
        p += len;
    }
    return true;
}

std::vector<qsizetype> RowBreaker::rows(QStringView text) {
    std::vector<qsizetype> starts{0};
    if (fits_one_row(text)) return starts;
    rows_after(text, 0, [&](qsizetype start) {
        starts.push_back(start);
        return true;
    });
    return starts;
}

qsizetype RowBreaker::rows_after(QStringView text, qsizetype from, const std::function<bool(qsizetype)>& next,
                                 bool text_ends) {
    const qsizetype n = text.size();
    const qreal width = width_ + 0.01;
    qsizetype row = from;
    qsizetype window = first_window;
    while (row < n) {
        // A window that would reach past a piece of a longer line: what follows the piece
        // could change it.
        if (!text_ends && row + window > n) return row;
        // The finder sees [row, end); rows are decided only before `limit`, past which its
        // view of the text's end could differ from the whole text's.
        const qsizetype end = std::min(n, row + window);
        const bool last = text_ends && end == n;
        const qsizetype limit = last ? n : end - window_margin;
        const qsizetype window_row = row;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text.mid(row, end - row));
        auto next_boundary = [&] {
            const qsizetype b = finder.toNextBoundary();
            return b < 0 ? qsizetype(-1) : window_row + b;
        };
        qsizetype next_opportunity = next_boundary();
        qsizetype last_break = -1;  // latest opportunity inside the row
        qreal x_at_break = 0;
        qreal x = 0;
        qsizetype p = row;
        while (p < limit) {
            while (next_opportunity != -1 && next_opportunity < p) next_opportunity = next_boundary();
            if (p > row && p == next_opportunity) {
                last_break = p;
                x_at_break = x;
            }
            const qsizetype len = cluster_length(text.first(end), p);
            const qreal a = advance(text, p, len, x);
            if (!text[p].isSpace() && x + a > width && p > row) {
                if (last_break > row) {
                    row = last_break;
                    x -= x_at_break;
                } else {
                    row = p;
                    x = 0;
                }
                last_break = -1;
                if (!next(row)) return row;
                continue;  // the same character again, on the new row
            }
            x += a;
            p += len;
            if (ends_row(text[p - len]) && p < n) {
                row = p;
                x = 0;
                last_break = -1;
                if (!next(row)) return row;
            }
        }
        if (last) return n;
        // Not one row ended inside the window: a row of that many characters (marks, blanks
        // or zero widths) needs a wider one.
        window = row == window_row ? window * 2 : first_window;
    }
    return row;
}

}  // namespace corvane
