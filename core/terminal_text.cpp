#include "core/terminal_text.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace corvane {

// ---- styles -------------------------------------------------------------------------------

namespace {

struct StyleTable {
    std::mutex mutex;
    std::deque<TextStyle> styles{TextStyle{}};
};

StyleTable& style_table() {
    static auto* table = new StyleTable;  // never destroyed: printing threads may outlive statics
    return *table;
}

}  // namespace

StyleId style_id(const TextStyle& style) {
    if (style == TextStyle{}) return plain_style;
    StyleTable& t = style_table();
    std::lock_guard lock(t.mutex);
    const auto it = std::find(t.styles.begin(), t.styles.end(), style);
    if (it != t.styles.end()) return static_cast<StyleId>(it - t.styles.begin());
    t.styles.push_back(style);
    return static_cast<StyleId>(t.styles.size() - 1);
}

TextStyle style_of(StyleId id) {
    StyleTable& t = style_table();
    std::lock_guard lock(t.mutex);
    return id < t.styles.size() ? t.styles[id] : TextStyle{};
}

std::uint32_t indexed_color(int index) {
    static constexpr std::uint32_t sixteen[16] = {0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd,
                                                  0x00cdcd, 0xe5e5e5, 0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00,
                                                  0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff};
    index = std::clamp(index, 0, 255);
    if (index < 16) return sixteen[index];
    if (index < 232) {
        const int i = index - 16;
        auto level = [](int v) { return static_cast<std::uint32_t>(v == 0 ? 0 : 55 + v * 40); };
        return level(i / 36) << 16 | level(i / 6 % 6) << 8 | level(i % 6);
    }
    const auto grey = static_cast<std::uint32_t>(8 + (index - 232) * 10);
    return grey << 16 | grey << 8 | grey;
}

// ---- the open line ------------------------------------------------------------------------

void TerminalText::clear_line() {
    if (line_.isEmpty() && spans_.empty() && cursor_ == 0) return;
    line_.resize(0);  // keeps its room for the next line
    spans_.clear();
    cursor_ = 0;
    unchanged_ = 0;
    ++changes_;
}

void TerminalText::reset() {
    clear_line();
    state_ = State::Text;
    style_ = {};
    style_id_ = plain_style;
    params_size_ = 0;
}

void TerminalText::plain_line_spans(qsizetype length) {
    scratch_.clear();
    if (style_id_ != plain_style && length > 0) scratch_.push_back({0, style_id_});
}

// [from, to) of the open line takes the style; the spans stay sorted, each a change.
void TerminalText::set_style(qsizetype from, qsizetype to, StyleId style) {
    if (from >= to) return;
    auto style_at = [&](qsizetype pos) {
        StyleId s = plain_style;
        for (const StyleSpan& span : spans_) {
            if (span.start > pos) break;
            s = span.style;
        }
        return s;
    };
    // Text in the style already in force there (the usual case: appending): nothing to record.
    {
        auto next = std::upper_bound(spans_.begin(), spans_.end(), from,
                                     [](qsizetype pos, const StyleSpan& s) { return pos < s.start; });
        const StyleId current = next == spans_.begin() ? plain_style : (next - 1)->style;
        if (current == style && (next == spans_.end() || next->start >= to)) return;
    }
    const StyleId after = style_at(to);
    std::erase_if(spans_, [&](const StyleSpan& s) { return s.start >= from && s.start <= to; });
    auto at = std::lower_bound(spans_.begin(), spans_.end(), from,
                               [](const StyleSpan& s, qsizetype pos) { return s.start < pos; });
    at = spans_.insert(at, {from, style});
    if (to < line_.size()) spans_.insert(at + 1, {to, after});
    // Drop spans that change nothing.
    StyleId before = plain_style;
    std::erase_if(spans_, [&](const StyleSpan& s) {
        const bool same = s.style == before;
        before = s.style;
        return same;
    });
}

void TerminalText::put(const char16_t* p, qsizetype count) {
    if (count <= 0) return;
    const qsizetype from = cursor_;
    unchanged_ = std::min(unchanged_, from);
    const qsizetype overwrite = std::min<qsizetype>(count, line_.size() - cursor_);
    if (overwrite > 0) std::copy(p, p + overwrite, reinterpret_cast<char16_t*>(line_.data()) + cursor_);
    if (count > overwrite) line_.append(QStringView(p + overwrite, count - overwrite));
    cursor_ += count;
    set_style(from, cursor_, style_id_);
    ++changes_;
}

qsizetype TerminalText::step(const char16_t* p, qsizetype i, qsizetype n) {
    const char16_t c = p[i];
    switch (state_) {
        case State::Text: {
            auto text_char = [&](char16_t ch) {
                return is_plain(ch) || ch == u'\t' || (keep_controls_ && ch != 0x1b && ch != u'\n');
            };
            if (text_char(c)) {
                qsizetype j = i + 1;
                while (j < n && text_char(p[j])) ++j;
                put(p + i, j - i);
                return j;
            }
            switch (c) {
                case u'\n':
                    closed_pending_ = true;
                    break;
                case u'\r':
                    cursor_ = 0;
                    break;
                case u'\b':
                    if (cursor_ > 0) --cursor_;
                    break;
                case 0x1b:
                    state_ = State::Escape;
                    break;
                case 0x9b:  // CSI as one character
                    state_ = State::Csi;
                    params_size_ = 0;
                    csi_private_ = false;
                    break;
                case 0x90:
                case 0x9d:
                case 0x98:
                case 0x9e:
                case 0x9f:  // DCS, OSC, SOS, PM, APC as one character: a string to its end
                    state_ = State::String;
                    break;
                default:  // any other control character: bells, shifts, nulls, C1 controls
                    break;
            }
            return i + 1;
        }
        case State::Escape:
            if (c == u'[') {
                state_ = State::Csi;
                params_size_ = 0;
                csi_private_ = false;
            } else if (c == u']' || c == u'P' || c == u'X' || c == u'^' || c == u'_') {
                state_ = State::String;
            } else if (c >= 0x20 && c <= 0x2f) {
                state_ = State::EscapeIntermediate;
            } else if (c == 0x1b) {
                // ESC ESC: the first is dropped, the second starts again.
            } else {
                state_ = State::Text;  // a two-character sequence (ESC 7, ESC c, ESC =, ...), dropped
            }
            return i + 1;
        case State::EscapeIntermediate:
            if (c < 0x20 || c > 0x2f) state_ = c == 0x1b ? State::Escape : State::Text;
            return i + 1;
        case State::Csi:
            if (c >= 0x40 && c <= 0x7e) {
                state_ = State::Text;
                end_csi(c);
            } else if (c == 0x1b) {
                state_ = State::Escape;  // cut short by a new sequence
            } else if (c == u'\n' || c == u'\r' || c == u'\b') {
                // Controls inside a sequence still act, as in a terminal.
                state_ = State::Text;
                return i;
            } else if (c >= 0x20 && c <= 0x3f) {
                if (c >= 0x3c && c <= 0x3f) csi_private_ = true;
                if (params_size_ < static_cast<int>(sizeof params_))
                    params_[params_size_++] = static_cast<char>(c);
            } else if (c > 0x7e) {
                state_ = State::Text;  // not a sequence after all: the text goes on
                return i;
            }
            return i + 1;
        case State::String:
            // To BEL or ESC \ (ST); its content, a title or clipboard text among them, is dropped.
            if (c == 0x07 || c == 0x9c)
                state_ = State::Text;
            else if (c == 0x1b)
                state_ = State::StringEscape;
            return i + 1;
        case State::StringEscape:
            state_ = c == u'\\' ? State::Text : (c == 0x1b ? State::StringEscape : State::String);
            return i + 1;
    }
    return i + 1;
}

void TerminalText::end_csi(char16_t final_byte) {
    if (csi_private_) return;
    if (final_byte == u'm') {
        apply_sgr();
    } else if (final_byte == u'K') {
        int mode = 0;
        for (int k = 0; k < params_size_ && params_[k] >= '0' && params_[k] <= '9'; ++k)
            mode = mode * 10 + (params_[k] - '0');
        if (mode == 0) {
            if (cursor_ < line_.size()) {
                unchanged_ = std::min(unchanged_, cursor_);
                line_.truncate(cursor_);
                std::erase_if(spans_, [&](const StyleSpan& s) { return s.start >= cursor_; });
                ++changes_;
            }
        } else if (mode == 2) {
            // Blanks where the line was; the writing goes on where it is.
            line_ = QString(std::min<qsizetype>(cursor_, line_.size()), QLatin1Char(' '));
            spans_.clear();
            unchanged_ = 0;
            ++changes_;
        } else if (mode == 1) {
            const qsizetype end = std::min<qsizetype>(cursor_ + 1, line_.size());
            for (qsizetype k = 0; k < end; ++k) line_[k] = QLatin1Char(' ');
            unchanged_ = 0;
            set_style(0, end, plain_style);
            ++changes_;
        }
    }
    // Every other sequence (cursor moves, screen modes, reports that would answer) is dropped.
}

void TerminalText::apply_sgr() {
    // Parameters split at ';' or ':' (both forms of the extended colours); `sub` marks the
    // values that follow a ':'.
    std::vector<int> values;
    std::vector<bool> sub;
    int value = -1;
    bool colon = false;
    for (int k = 0; k <= params_size_; ++k) {
        const char c = k < params_size_ ? params_[k] : ';';
        if (c >= '0' && c <= '9') {
            value = std::min(std::max(value, 0) * 10 + (c - '0'), 1 << 20);
        } else if (c == ';' || c == ':') {
            values.push_back(std::max(value, 0));
            sub.push_back(colon);
            colon = c == ':';
            value = -1;
        }
    }
    for (std::size_t k = 0; k < values.size(); ++k) {
        const int v = values[k];
        auto extended = [&](std::uint32_t& color, bool& has) {
            if (k + 1 < values.size() && values[k + 1] == 5 && k + 2 < values.size()) {
                color = indexed_color(values[k + 2]);
                has = true;
                k += 2;
            } else if (k + 1 < values.size() && values[k + 1] == 2 && k + 4 < values.size()) {
                // 38:2:<colour space>:r:g:b names a colour space first, 38;2;r;g;b does not.
                if (sub[k + 1] && k + 5 < values.size() && sub[k + 5]) ++k;
                auto byte = [](int b) { return static_cast<std::uint32_t>(std::clamp(b, 0, 255)); };
                color = byte(values[k + 2]) << 16 | byte(values[k + 3]) << 8 | byte(values[k + 4]);
                has = true;
                k += 4;
            } else {
                k = values.size();  // cannot be read on: the rest is dropped
            }
        };
        if (v >= 30 && v <= 37)
            basic_foreground_ = v - 30;
        else if (v == 0 || v == 38 || v == 39 || (v >= 90 && v <= 97))
            basic_foreground_ = -1;
        if (v == 0)
            style_ = {};
        else if (v == 1)
            style_.bold = true;
        else if (v == 22)
            style_.bold = false;
        else if (v >= 30 && v <= 37)
            style_.foreground = indexed_color(v - 30), style_.has_foreground = true;
        else if (v >= 90 && v <= 97)
            style_.foreground = indexed_color(v - 90 + 8), style_.has_foreground = true;
        else if (v == 39)
            style_.has_foreground = false, style_.foreground = 0;
        else if (v >= 40 && v <= 47)
            style_.background = indexed_color(v - 40), style_.has_background = true;
        else if (v >= 100 && v <= 107)
            style_.background = indexed_color(v - 100 + 8), style_.has_background = true;
        else if (v == 49)
            style_.has_background = false, style_.background = 0;
        else if (v == 38)
            extended(style_.foreground, style_.has_foreground);
        else if (v == 48)
            extended(style_.background, style_.has_background);
        // Others (italic, underline, blinking, ...) are not shown.
    }
    // Bold brightens the eight basic colours, as terminals show them with this palette: the
    // blue of a directory in a listing (bold blue) is hard to read on a dark background.
    if (basic_foreground_ >= 0) style_.foreground = indexed_color(basic_foreground_ + (style_.bold ? 8 : 0));
    style_id_ = style_id(style_);
}

void TerminalText::whole_lines(QStringView text, std::vector<QString>& lines,
                               std::vector<StyleSpans>& spans) {
    TerminalText t;
    t.keep_controls_ = true;
    t.write(text, [&](QStringView line, const StyleSpans& s) {
        lines.emplace_back(line.toString());
        spans.push_back(s);
    });
    lines.push_back(t.open_text());
    spans.push_back(t.open_spans());
}

}  // namespace corvane
