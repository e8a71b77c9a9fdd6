// Text rules of the line interpreter: plain functions on text, no widgets and no Python,
// so that they can be unit-tested and fuzzed on their own.
#pragma once

#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class LineStore;

// Whitespace as Python's str.isspace() sees it: the line rules must agree with what
// evaluated Python code would strip or split.
bool is_whitespace(QChar c);
bool is_whitespace(char32_t c);
QString strip(const QString& text);
QStringView strip(QStringView text);

// The line split at runs of whitespace; empty when the line holds only whitespace.
QStringList split_words(const QString& line);

// The first word, lower-cased (what names a command); empty when the line holds only
// whitespace. It costs no list of words, which a line that is no command never needs.
QString command_word(QStringView line);
// The words after the first, case kept (a command's or a plugin's arguments).
QStringList command_args(const QString& line);

// True when the line begins as an assignment to a plain name (`x = ...`, `x += ...`): a
// name at the very start, blanks, then `=` or an augmented assignment. No Python
// expression begins so, so such a line is known to be statements without the expression
// compile, whose failure is most of the cost of a short assignment.
bool starts_as_name_assignment(QStringView line);

// `cake="lie"` or `cake='lie'` once stripped, freed of plain blanks and lower-cased.
bool is_cake_line(QStringView line);

// Strict UTF-8: on failure, the message names the first bad byte and its offset.
struct Utf8Result {
    QString text;
    std::optional<std::string> error;
};
Utf8Result decode_utf8_strict(std::string_view bytes);

// Incremental form for large files: feed chunks in order, then finish().
class Utf8StrictDecoder {
public:
    explicit Utf8StrictDecoder(qsizetype expected_size = 0);
    bool feed(std::string_view chunk);  // false once an error was found
    bool finish();                      // false when the data ends inside a sequence
    const std::optional<std::string>& error() const { return error_; }
    QString take_text() { return std::move(text_); }

private:
    bool consume(const unsigned char* s, size_t n, bool final);
    // Fed only bytes already checked; keeps a byte-order mark, which QString::fromUtf8
    // would drop at the start of every piece.
    QStringDecoder utf8_{QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom};
    QString text_;
    std::string carry_;  // an incomplete sequence at the end of the previous chunk
    size_t offset_ = 0;  // bytes consumed before the current chunk
    std::optional<std::string> error_;
};

// Lines ended by LF, CR LF or a lone CR. A final line end opens no further line.
// The reader hands out one line at a time, so a large text is never held twice.
class LineReader {
public:
    explicit LineReader(const QString& text) : text_(text) {}
    bool next(QStringView* line);  // the view stays valid as long as the text

private:
    const QString& text_;
    qsizetype pos_ = 0;
};
QStringList split_script_lines(const QString& text);

enum class ScriptLineKind { Blank, Comment, Boot, Plug, Ordinary };
struct ScriptLine {
    ScriptLineKind kind;
    QString text;  // Boot: the code; Plug: the plugin name; Ordinary: the stripped line
};
ScriptLine classify_script_line(QStringView raw_line);

enum class ScanMarker { Exec, Plug, None };
ScanMarker scan_marker(const QString& file_text);

// Logic gates of console-plain. nullopt: an unknown gate type.
bool gate_value(const QString& word);
std::optional<bool> evaluate_gate(const QString& type, const QStringList& values);

// Order of text by Unicode code point (not by UTF-16 unit, not by locale).
bool code_point_less(const QString& a, const QString& b);

// History search (Ctrl+R): the newest of the entries before `before` that holds `text`
// (every entry holds the empty text), or -1 when none does. Entries are oldest first.
qsizetype find_in_history(const LineStore& entries, QStringView text, qsizetype before);
void sort_by_code_point(QStringList& names);

}  // namespace corvane
