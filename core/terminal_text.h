// Text as a terminal shows it, for a log rather than a screen: what a program writes (its
// line breaks, carriage returns, backspaces and escape sequences) becomes closed lines and
// one open last line, each with colour spans. A line break closes the open line; "\r"
// brings the writing back to its start and "\b" one character back, so what follows
// overwrites it; ESC[K erases from there to its end. SGR sequences (the 16 colours, 256
// colours, true colour, bold, reset) colour the text that follows. Every other escape or
// control sequence is dropped: nothing is shown of it and nothing answers it, so nothing a
// program writes can make the console type, set a title or touch the clipboard.
//
// Plain functions and a small state machine, free of threads and widgets: the output queue
// runs one for each stream under its lock.
#pragma once

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace corvane {

// How a piece of text is painted. Colours are 0xRRGGBB with `has_*` set, or the view's own.
struct TextStyle {
    std::uint32_t foreground = 0;
    std::uint32_t background = 0;
    bool has_foreground = false;
    bool has_background = false;
    bool bold = false;
    bool operator==(const TextStyle&) const = default;
};

// Styles are kept once each, by number: a span holds the number. 0 is the view's own look.
using StyleId = std::uint32_t;
constexpr StyleId plain_style = 0;
// Any thread; the table only grows (a session uses a few dozen styles).
StyleId style_id(const TextStyle& style);
TextStyle style_of(StyleId id);

// From `start` (in UTF-16 units from the line's start) to the next span or the line's end,
// the text has the style. A line without spans is all plain.
struct StyleSpan {
    qsizetype start = 0;
    StyleId style = plain_style;
    bool operator==(const StyleSpan&) const = default;
};
using StyleSpans = std::vector<StyleSpan>;

// The colour of one of the 256 indexed colours, as 0xRRGGBB (the 16 first as terminals
// commonly show them).
std::uint32_t indexed_color(int index);

class TerminalText {
public:
    // Takes a piece of text, split anywhere; for every line that a line break closes,
    // calls `closed(QStringView text, const StyleSpans& spans)`.
    template <typename Closed>
    void write(QStringView text, Closed&& closed) {
        const char16_t* p = text.utf16();
        const qsizetype n = text.size();
        qsizetype i = 0;
        while (i < n) {
            // Plain text at the end of an empty line, up to its break: handed on as it is,
            // without a copy (a flood of plain lines costs what it cost before).
            if (state_ == State::Text && line_.isEmpty() && cursor_ == 0) {
                qsizetype j = i;
                while (j < n && is_plain(p[j])) ++j;
                if (j < n && p[j] == u'\n') {
                    plain_line_spans(j - i);
                    closed(text.sliced(i, j - i), scratch_);
                    i = j + 1;
                    continue;
                }
            }
            i = step(p, i, n);
            if (closed_pending_) {
                closed_pending_ = false;
                closed(QStringView(line_), spans_);
                clear_line();
            }
        }
    }

    // The open line as it stands (empty when there is none) and its spans.
    const QString& open_text() const { return line_; }
    const StyleSpans& open_spans() const { return spans_; }
    // Forgets the open line (it was closed elsewhere); the style and any half-read
    // sequence stay, as a terminal keeps them.
    void clear_line();
    // Forgets everything, as a fresh terminal.
    void reset();
    // Bumped by every change of the open line.
    std::uint64_t open_changes() const { return changes_; }
    // The open line's text before this offset is as it was at mark(): what was handed on
    // of it need not be handed again when it only grew.
    qsizetype unchanged_up_to() const { return std::min<qsizetype>(unchanged_, line_.size()); }
    void mark() { unchanged_ = line_.size(); }

    // A whole text as separate lines (print_output): each line break closes one, the last
    // line too, with no state kept from or for other texts. Only escape sequences are read
    // (colours taken, the others dropped); every other character, a control character
    // among them, stays the text's own, as the view shows it.
    static bool has_escape(QStringView text) { return text.contains(QChar(0x1b)); }
    static void whole_lines(QStringView text, std::vector<QString>& lines, std::vector<StyleSpans>& spans);

private:
    enum class State : std::uint8_t { Text, Escape, EscapeIntermediate, Csi, String, StringEscape };

    static bool is_plain(char16_t c) { return c >= 0x20 && (c < 0x7f || c > 0x9f); }
    qsizetype step(const char16_t* p, qsizetype i, qsizetype n);
    void put(const char16_t* p, qsizetype count);
    void end_csi(char16_t final_byte);
    void apply_sgr();
    void set_style(qsizetype from, qsizetype to, StyleId style);
    void plain_line_spans(qsizetype length);

    State state_ = State::Text;
    QString line_;
    StyleSpans spans_;
    StyleSpans scratch_;
    qsizetype cursor_ = 0;
    TextStyle style_;
    // The foreground as one of the eight colours of SGR 30-37 (-1: another or none): bold
    // shows it in its bright form.
    int basic_foreground_ = -1;
    StyleId style_id_ = plain_style;
    // The parameters of a CSI sequence, as written; a longer one is read as far as it fits.
    char params_[64] = {};
    int params_size_ = 0;
    bool csi_private_ = false;
    bool closed_pending_ = false;
    bool keep_controls_ = false;
    qsizetype unchanged_ = 0;
    std::uint64_t changes_ = 0;
};

}  // namespace corvane
