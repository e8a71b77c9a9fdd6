/*
 * Turns raw bytes and typed lines into the decisions a line interpreter needs: valid text,
 * separate lines, words, and the kind of each line. Bytes pass through valid_utf8_prefix() before
 * Qt decodes them, with Utf8StrictDecoder holding a sequence cut by a chunk boundary until the
 * next feed() or finish(). LineReader then cuts text into lines, and classify_script_line() sorts
 * one line by its prefix. Trimming and word splitting all rest on is_whitespace(), so a change to
 * that set shifts every one of these rules together. Apart from the decoder and the reader, the
 * functions keep no state between calls.
 */
#include "core/text_rules.h"

#include "core/line_store.h"

#include <string_view>

#include <algorithm>

namespace corvane {

bool is_whitespace(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x1C:
        case 0x1D:
        case 0x1E:
        case 0x1F:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            // The range stops before U+200B: the zero-width space is not whitespace here and stays
            // part of a word.
            return c >= 0x2000 && c <= 0x200A;
    }
}

bool is_whitespace(QChar c) {
    // One UTF-16 unit is enough to decide, since every whitespace character in the set lies below
    // U+10000; a surrogate half simply answers false.
    return is_whitespace(static_cast<char32_t>(c.unicode()));
}

QStringView strip(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_whitespace(text[begin])) ++begin;
    while (end > begin && is_whitespace(text[end - 1])) --end;
    // The result points into the caller's text and lives no longer than it. For text that is all
    // whitespace, begin has reached end, so the view is empty.
    return text.mid(begin, end - begin);
}

QString strip(const QString& text) {
    const QStringView stripped = strip(QStringView(text));
    if (stripped.size() == text.size()) return text;  // shares the text, no copy
    return stripped.toString();
}

namespace {
// The word that starts at or after `i` (empty when none is left); `i` moves past it.
QStringView next_word(QStringView line, qsizetype& i) {
    const qsizetype n = line.size();
    while (i < n && is_whitespace(line[i])) ++i;
    // With nothing but whitespace left, start equals n and the view is empty. A real word has at
    // least one character, so callers can take an empty one as the end.
    const qsizetype start = i;
    while (i < n && !is_whitespace(line[i])) ++i;
    return line.mid(start, i - start);
}
}  // namespace

QStringList split_words(const QString& line) {
    QStringList words;
    qsizetype i = 0;
    // Runs of whitespace yield no empty entries: "  a\tb " gives "a" and "b".
    for (QStringView word = next_word(line, i); !word.isEmpty(); word = next_word(line, i))
        words.append(word.toString());
    return words;
}

QString command_word(QStringView line) {
    qsizetype i = 0;
    return next_word(line, i).toString().toLower();
}

QStringList command_args(const QString& line) {
    QStringList words = split_words(line);
    // The guard matters for a blank line, whose word list is empty and has no first entry to
    // remove.
    if (!words.isEmpty()) words.removeFirst();
    return words;
}

// The line is taken unstripped and names are ASCII only, so a leading blank or a name such as `é`
// answers false. False therefore means "not known to be an assignment", not "an expression".
bool starts_as_name_assignment(QStringView line) {
    auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; };
    auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    qsizetype i = 0;
    const qsizetype n = line.size();
    if (n == 0 || !letter(line[0])) return false;
    while (i < n && (letter(line[i]) || digit(line[i]))) ++i;
    while (i < n && (line[i] == u' ' || line[i] == u'\t')) ++i;
    // The operators, longest first; each must not be followed by another `=` (`x == 1`).
    static constexpr std::u16string_view operators[] = {u"//=", u"**=", u">>=", u"<<=", u"+=", u"-=", u"*=",
                                                        u"/=",  u"%=",  u"&=",  u"|=",  u"^=", u"@=", u"="};
    const QStringView rest = line.mid(i);
    for (std::u16string_view op : operators) {
        const QStringView o(op.data(), qsizetype(op.size()));
        // The first operator that matches settles the answer. For `x == 1` the rest is `== 1`: `=`
        // matches, another `=` follows, so the result is false. `x <= 1` and `x != 1` match no
        // operator and fall out of the loop.
        if (rest.startsWith(o)) return !(rest.size() > o.size() && rest[o.size()] == u'=');
    }
    return false;
}

// Example: ` Cake = 'LIE' ` is gathered as the ten characters `Cake='LIE'`, lowered to
// `cake='lie'`, and matches.
bool is_cake_line(QStringView line) {
    // Only the plain blank goes: tabs and other whitespace inside keep the line from
    // matching. Every line passes here, so the common case allocates nothing: the text
    // without blanks is gathered in a fixed buffer, and only one with characters beyond
    // ASCII is lower-cased the full Unicode way (which may change its length).
    constexpr qsizetype length = 10;
    // Ten units is the exact length of both accepted forms, so an eleventh non-blank unit ends the
    // scan at once and the buffer cannot overflow.
    char16_t squeezed[length];
    qsizetype n = 0;
    bool ascii = true;
    for (QChar c : strip(line)) {
        if (c == QLatin1Char(' ')) continue;
        if (n == length) return false;
        ascii = ascii && c.unicode() < 0x80;
        squeezed[n++] = c.unicode();
    }
    if (n != length) return false;
    // This view looks at the buffer itself, so the in-place lowering below shows through it
    // without being assigned again.
    QStringView text(squeezed, length);
    QString lowered;
    if (ascii) {
        for (char16_t& c : squeezed)
            if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    } else {
        // Characters beyond ASCII can still lower to ASCII: the Kelvin sign U+212A becomes `k`.
        // The string is declared outside this block because the view keeps pointing into it for
        // the comparison.
        lowered = text.toString().toLower();
        text = lowered;
    }
    return text == QLatin1String("cake=\"lie\"") || text == QLatin1String("cake='lie'");
}

namespace {
std::string hex_byte(unsigned char b) {
    static const char* digits = "0123456789abcdef";
    return std::string("0x") + digits[b >> 4] + digits[b & 15];
}
}  // namespace

// Length of the longest prefix made of whole, valid sequences. On an invalid sequence the
// reason is set and the returned length is its offset. An incomplete sequence at the end is
// left out without a reason unless `final`.
size_t valid_utf8_prefix(const unsigned char* s, size_t n, bool final, const char** reason) {
    *reason = nullptr;
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        // Lead bytes C0 and C1 are refused outright, as they could only spell values below 0x80 in
        // two bytes.
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;  // no overlong forms
            if (c == 0xED) hi = 0x9F;  // no encoded surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        } else {
            *reason = "invalid start byte";
            return i;
        }
        for (size_t k = 1; k < len; ++k) {
            if (i + k >= n) {
                if (final) *reason = "unexpected end of data";
                // The offset returned is that of the sequence's lead byte, not of the place where
                // it broke off, so the caller can keep the whole unfinished sequence for later.
                return i;
            }
            const unsigned char b = s[i + k];
            // Only the second byte has a narrowed range. ED A0 80 would be the surrogate U+D800:
            // A0 is above the 9F allowed after ED, so the sequence is refused at its lead byte.
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) {
                *reason = "invalid continuation byte";
                return i;
            }
        }
        i += len;
    }
    return i;
}

Utf8StrictDecoder::Utf8StrictDecoder(qsizetype expected_size) {
    if (expected_size > 0) text_.reserve(expected_size);  // never more UTF-16 units than bytes
}

// Decodes the valid prefix, then either records an error or keeps the unfinished tail. Text before
// a bad byte is appended even on failure, so text_ is complete only when feed() and finish() have
// both succeeded.
bool Utf8StrictDecoder::consume(const unsigned char* s, size_t n, bool final) {
    const char* reason = nullptr;
    const size_t valid = valid_utf8_prefix(s, n, final, &reason);
    text_.append(utf8_.decode(QByteArrayView(s, static_cast<qsizetype>(valid))));
    if (reason) {
        // offset_ has not yet been advanced, so adding valid gives a position in the whole input.
        // With 100 bytes consumed and a bad sequence at index 5, it reports 105.
        error_ = "'utf-8' codec can't decode byte " + hex_byte(s[valid]) + " in position " +
                 std::to_string(offset_ + valid) + ": " + reason;
        return false;
    }
    offset_ += valid;
    // Without an error at most three bytes remain, the start of one sequence. They are not counted
    // in offset_ until completed.
    carry_.assign(reinterpret_cast<const char*>(s) + valid, n - valid);
    return true;
}

// An error is final: later calls return false and leave the first message in place.
bool Utf8StrictDecoder::feed(std::string_view chunk) {
    if (error_) return false;
    if (!carry_.empty()) {
        // Complete the sequence split by the chunk boundary (at most 4 bytes) on its own.
        std::string joined = carry_ + std::string(chunk.substr(0, 4));
        const size_t from_chunk = joined.size() - carry_.size();
        const char* reason = nullptr;
        const size_t valid = valid_utf8_prefix(reinterpret_cast<const unsigned char*>(joined.data()),
                                               joined.size(), false, &reason);
        if (reason || valid < carry_.size()) {
            // A very short chunk may not finish the sequence: E2, then 82, then AC in three calls
            // waits here once before giving one character.
            if (!reason && from_chunk == chunk.size()) {  // still incomplete: keep waiting
                carry_ = joined;
                return true;
            }
            const std::string rest = std::move(joined);
            carry_.clear();
            // Reached when the joined bytes hold an invalid sequence; consume() finds it again and
            // records the error with the right position, since offset_ still counts from the first
            // carried byte.
            return consume(reinterpret_cast<const unsigned char*>(rest.data()), rest.size(), false) &&
                   feed(chunk.substr(from_chunk));
        }
        // The joined bytes may complete more than the split sequence. With E2 carried and 82 AC 41
        // 42 taken from the chunk, valid is 5 and used is 4, so the chunk resumes after 42 and
        // nothing is decoded twice.
        const size_t used = valid - carry_.size();
        text_.append(utf8_.decode(QByteArrayView(joined.data(), static_cast<qsizetype>(valid))));
        offset_ += valid;
        carry_.clear();
        chunk = chunk.substr(used);
    }
    return consume(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size(), false);
}

bool Utf8StrictDecoder::finish() {
    if (error_) return false;
    if (carry_.empty()) return true;
    // Moved out first because consume() writes carry_ while reading its input. What is carried is
    // an unfinished sequence, so the final pass reports it as an unexpected end of data.
    const std::string rest = std::move(carry_);
    carry_.clear();
    return consume(reinterpret_cast<const unsigned char*>(rest.data()), rest.size(), true);
}

Utf8Result decode_utf8_strict(std::string_view bytes) {
    Utf8StrictDecoder decoder(static_cast<qsizetype>(bytes.size()));
    Utf8Result r;
    if (decoder.feed(bytes) && decoder.finish())
        r.text = decoder.take_text();
    else
        r.error = decoder.error();
    return r;
}

bool LineReader::next(QStringView* line) {
    const qsizetype n = text_.size();
    if (pos_ >= n) return false;
    qsizetype end = pos_;
    while (end < n && text_[end] != QLatin1Char('\n') && text_[end] != QLatin1Char('\r')) ++end;
    *line = QStringView(text_).mid(pos_, end - pos_);
    // After a last line without a line end this is one past the size, which the test at the top
    // accepts. "a\r\nb\n" gives "a", skips to 3, gives "b", stops at 5.
    pos_ = end + 1;
    if (end < n && text_[end] == QLatin1Char('\r') && pos_ < n && text_[pos_] == QLatin1Char('\n')) ++pos_;
    return true;
}

QStringList split_script_lines(const QString& text) {
    QStringList lines;
    LineReader reader(text);
    QStringView line;
    while (reader.next(&line)) lines.append(line.toString());
    return lines;
}

// The order of the tests decides: `# plug: x` is a comment, because `#` is looked at first.
// Prefixes match in any case but need the colon directly after the word, so `plug : x` is
// ordinary. A bare `plug:` is still Plug, with empty text.
ScriptLine classify_script_line(QStringView raw_line) {
    const QStringView line = strip(raw_line);
    if (line.isEmpty()) return {ScriptLineKind::Blank, {}};
    if (line.front() == QLatin1Char('#')) return {ScriptLineKind::Comment, {}};
    if (line.left(7).compare(QLatin1String("bootup:"), Qt::CaseInsensitive) == 0)
        return {ScriptLineKind::Boot, strip(line.mid(7)).toString()};
    if (line.left(5).compare(QLatin1String("plug:"), Qt::CaseInsensitive) == 0)
        return {ScriptLineKind::Plug, strip(line.mid(5)).toString()};
    return {ScriptLineKind::Ordinary, line.toString()};
}

// A case-sensitive prefix test on the start of the whole text, not on a word: `execute` gives
// Exec, `Exec` gives None.
ScanMarker scan_marker(const QString& file_text) {
    const QString text = strip(file_text);
    if (text.startsWith(QLatin1String("exec"))) return ScanMarker::Exec;
    if (text.startsWith(QLatin1String("plug"))) return ScanMarker::Plug;
    return ScanMarker::None;
}

bool gate_value(const QString& word) {
    const QString w = word.toLower();
    return w == QLatin1String("1") || w == QLatin1String("true") || w == QLatin1String("yes");
}

// With no values, `and` and `not` give true, `or` and `xor` false. `xor` is parity: three true
// values give true, two give false. `not` reads only the first value and ignores the rest.
std::optional<bool> evaluate_gate(const QString& type, const QStringList& values) {
    const QString gate = type.toLower();
    const auto trues = std::count_if(values.begin(), values.end(), gate_value);
    if (gate == QLatin1String("and")) return trues == values.size();
    if (gate == QLatin1String("or")) return trues > 0;
    if (gate == QLatin1String("xor")) return trues % 2 == 1;
    if (gate == QLatin1String("not")) return values.isEmpty() ? true : !gate_value(values.front());
    return std::nullopt;
}

// Example: U+1F600 begins with the unit D83D, so UTF-16 order would put it before U+FF5E; here it
// comes after. A text that is a prefix of another sorts first.
bool code_point_less(const QString& a, const QString& b) {
    // UTF-16 order differs from code-point order only where a surrogate meets a unit at or
    // above U+E000; comparing the UCS-4 forms keeps the rule plain.
    const auto ua = a.toUcs4();
    const auto ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

// Gives the order of code_point_less(), but converts each name once up front rather than twice in
// every comparison.
void sort_by_code_point(QStringList& names) {
    std::vector<std::pair<QList<uint>, QString>> keyed;
    keyed.reserve(names.size());
    for (const QString& n : names) keyed.emplace_back(n.toUcs4(), n);
    std::sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    names.clear();
    for (auto& k : keyed) names.append(std::move(k.second));
}

// `before` is exclusive and clamped to the store's size, so any large value starts at the newest
// entry, and passing the last result back finds the next older match. Zero or an empty store gives
// -1.
qsizetype find_in_history(const LineStore& entries, QStringView text, qsizetype before) {
    for (qsizetype i = std::min(before, entries.size()) - 1; i >= 0; --i)
        if (entries.contains(i, text)) return i;
    return -1;
}

}  // namespace corvane
