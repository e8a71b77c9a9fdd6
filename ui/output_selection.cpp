/*
 * Keeps the two ends of the selection inside the text, and finds the word around an offset by
 * widening from one character while its neighbours are of the same kind.
 */
#include "ui/output_selection.h"

namespace corvane {

namespace {

// Characters on either side of a double click that its word is looked for in.
constexpr qsizetype word_stretch = 4096;

bool is_word_char(QChar c) {
    return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_');
}

}  // namespace

// Compares the ordered ends, so swapping anchor and cursor, (5, 9) to (9, 5), moves the cursor but
// returns false.
bool OutputSelection::set(qsizetype anchor, qsizetype cursor, qsizetype size) {
    const qsizetype old_start = start(), old_end = end();
    anchor_ = std::clamp<qsizetype>(anchor, 0, size);
    cursor_ = std::clamp<qsizetype>(cursor, 0, size);
    return old_start != start() || old_end != end();
}

std::pair<qsizetype, qsizetype> word_at(const OutputLog& log, qsizetype offset) {
    const qsizetype line = log.line_at(offset);
    const qsizetype line_start = log.line_start(line);
    const qsizetype from_start = std::max<qsizetype>(0, offset - line_start - word_stretch);
    const qsizetype start = line_start + from_start;
    const QString text = log.text(start, std::min(line_start + log.line_length(line), offset + word_stretch));
    qsizetype at = offset - start;
    if (text.isEmpty()) return {offset, offset};
    // An offset at the line's end takes the last character. The empty text has returned by now, or
    // this would give index -1.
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
    return {start + from, start + to};
}

}  // namespace corvane
