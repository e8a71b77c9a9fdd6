// The text rules on their own: no windows, no console. These rules decide what a line is
// before anything runs, so each one is checked against the behaviour of the embedded
// Python it has to agree with; whitespace is asked of that Python itself.
#include <pybind11/embed.h>

#include "core/text_rules.h"

#include "core/line_store.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// Readable gtest output for Qt strings, shown as UTF-8 with the UTF-16 length.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << "\" (" << s.size() << " units)";
}
// gtest finds PrintTo by argument-dependent lookup, so it has to live in the namespace of the Qt
// types, not in corvane.
void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[';
    for (qsizetype i = 0; i < l.size(); ++i) *os << (i ? ", \"" : "\"") << l[i].toStdString() << '"';
    *os << ']';
}

namespace corvane {
namespace {

// Readable failure output for Qt strings.
std::string show(const QString& s) {
    return s.toStdString();
}
std::string show(const QStringList& l) {
    std::string out = "[";
    for (qsizetype i = 0; i < l.size(); ++i) out += (i ? ", \"" : "\"") + l[i].toStdString() + "\"";
    return out + "]";
}

// Built from the UTF-16 units as they are: fromUtf16() would drop a leading U+FEFF.
QString u(const char16_t* s) {
    return QStringView(s).toString();
}

// ---------------------------------------------------------------- whitespace and strip

// Every code point, against Python's own str.isspace(), asked of the interpreter itself.
TEST(Whitespace, AgreesWithPythonIsspaceOnEveryCodePoint) {
    // A process may hold one scoped_interpreter at a time, so it is started only if Python is not
    // already running, and then ends with the test. It is declared first so that it outlives the
    // Python objects created below it.
    std::optional<pybind11::scoped_interpreter> python;
    if (!Py_IsInitialized()) python.emplace();
    // The answer comes back as one byte string, 1 for a space and 0 otherwise, indexed by code
    // point. That takes one crossing into Python instead of 1,114,112.
    const std::string python_says = pybind11::eval("bytes(chr(c).isspace() for c in range(0x110000))")
                                        .cast<pybind11::bytes>()
                                        .cast<std::string>();
    ASSERT_EQ(python_says.size(), 0x110000u);
    std::vector<char32_t> disagree;
    int spaces = 0;
    for (char32_t c = 0; c < 0x110000; ++c) {
        const bool space = python_says[c] != 0;
        spaces += space;
        if (is_whitespace(c) != space) disagree.push_back(c);
        // A QChar holds a single UTF-16 unit, so this overload is compared up to U+FFFF only. A
        // code point that both overloads get wrong is listed twice.
        if (c <= 0xFFFF && is_whitespace(QChar(static_cast<char16_t>(c))) != space) disagree.push_back(c);
    }
    std::ostringstream shown;
    for (char32_t c : disagree) shown << " U+" << std::hex << static_cast<unsigned>(c);
    EXPECT_TRUE(disagree.empty()) << "is_whitespace disagrees with Python at" << shown.str();
    EXPECT_GT(spaces, 20) << "Python named too few spaces for the comparison to mean anything";
}

TEST(Strip, RemovesEveryKindOfWhitespaceAtBothEndsOnly) {
    struct Case {
        QString in;
        QString out;
    };
    // The ends lose what str.isspace() counts as space, including the separators U+001C to U+001F
    // and U+0085, which are easy to miss. Text of whitespace alone becomes empty.
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"abc", "abc"},
        {"  a b  ", "a b"},
        {"\t\r\n x \n\r\t", "x"},
        {u(u"\u3000\u00a0note\u2028\u2029"), "note"},
        {u(u"\u0085a\u1680"), "a"},
        {"\x1c\x1d help \x1e\x1f", "help"},
        {"\v\fx\f\v", "x"},
        // Whitespace inside stays, whatever its kind.
        {u(u" a\u3000\tb "), u(u"a\u3000\tb")},
        // A BOM or zero-width space is not whitespace and keeps its place.
        {u(u"\ufeff exec "), u(u"\ufeff exec")},
        {u(u"\u200bx\u200b"), u(u"\u200bx\u200b")},
    };
    for (const Case& c : cases) EXPECT_EQ(strip(c.in), c.out) << show(c.in);
}

// ---------------------------------------------------------------- words

TEST(SplitWords, SplitsAtRunsOfAnyWhitespace) {
    struct Case {
        QString in;
        QStringList out;
    };
    // Runs of whitespace count as one separator and the ends add no empty words: "  note\ta\t\tb
    // " gives three words. A text of whitespace alone gives an empty list, not a list with one
    // empty word.
    const Case cases[] = {
        {"", {}},
        {" \t \n ", {}},
        {"\x1c\x1f", {}},
        {"note", {"note"}},
        {"note a   b", {"note", "a", "b"}},
        {"  note\ta\t\tb  ", {"note", "a", "b"}},
        // A pasted block: line ends inside count as whitespace between words.
        {"help\nnote\r\nextra", {"help", "note", "extra"}},
        {u(u"a\u3000b\u00a0c\u2029d"), {"a", "b", "c", "d"}},
        {"a\x1c"
         "b\x1f"
         "c",
         {"a", "b", "c"}},
        // Not whitespace: stays inside the word.
        {u(u"a\u200bb"), {u(u"a\u200bb")}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_words(c.in), c.out) << show(c.in);
}

TEST(CommandWords, LowerCasesOnlyTheFirstWord) {
    struct Case {
        QString in;
        std::optional<QString> command;
        QStringList args;
    };
    // The first word is lower-cased by Unicode rules, not just ASCII ones, while the arguments
    // keep their case: "NOTE Hello World" gives note with Hello and World. "quit!" keeps its mark
    // and so is a different word from quit.
    const Case cases[] = {
        {"", std::nullopt, {}},
        {"\t \n", std::nullopt, {}},
        {"QUIT", "quit", {}},
        {"NOTE Hello World", "note", {"Hello", "World"}},
        {"Help\tNote", "help", {"Note"}},
        {"random\n5\r\n1", "random", {"5", "1"}},
        {u(u"\u00c9T\u00c9 Caf\u00c9"), u(u"\u00e9t\u00e9"), {u(u"Caf\u00c9")}},
        // Unicode lower-casing: the Kelvin sign becomes a plain k.
        {u(u"LIN\u212a Python"), "link", {"Python"}},
        {"quit!", "quit!", {}},
    };
    for (const Case& c : cases) {
        // A line without words is expected to give QString(); Qt compares null and empty strings
        // as equal, so either one passes.
        EXPECT_EQ(command_word(c.in), c.command.value_or(QString())) << show(c.in);
        EXPECT_EQ(command_args(c.in), c.args) << show(c.in);
    }
}

// ---------------------------------------------------------------- assignments

// A line the rule takes for an assignment must be one that Python refuses as an
// expression; every case is asked of the interpreter itself.
TEST(NameAssignment, OnlyLinesThatAreNoExpression) {
    std::optional<pybind11::scoped_interpreter> python;
    if (!Py_IsInitialized()) python.emplace();
    struct Case {
        QString in;
        bool assignment;
    };
    // The rule takes a plain ASCII name at the very start of the line, then optional blanks, then
    // = or an augmented operator. Comparisons and := stay out. Other assignments that Python would
    // accept, such as "x.y = 1", "x, y = 1, 2" or one to a name with an accent, are also left out,
    // as is a line end between the name and the sign.
    const Case cases[] = {
        {"x = 1", true},
        {"x=1", true},
        {"n12 = 12", true},
        {"_ = f()", true},
        {"x\t= 2", true},
        {"x += 1", true},
        {"x //= 2", true},
        {"x **= 2", true},
        {"x >>= 1", true},
        {"x <<= 1", true},
        {"x @= m", true},
        {"x = 1\nprint(x)", true},
        {"x = = 1", true},  // no expression either; the statements say why
        {"lambda = 1", true},
        {"x == 1", false},
        {"x <= 1", false},
        {"x >= 1", false},
        {"x != 1", false},
        {"x := 1", false},
        {"(x := 1)", false},
        {"x", false},
        {"f(a=1)", false},
        {"x.y = 1", false},
        {"x[0] = 1", false},
        {"x, y = 1, 2", false},
        {" x = 1", false},
        {"\tx = 1", false},
        {"x\n= 1", false},
        {"1 = x", false},
        {"x: int = 1", false},
        {QStringLiteral("\u00e9 = 1"), false},
        {QStringLiteral("x\u00e9 = 1"), false},
        {"", false},
    };
    // In "eval" mode compile() accepts an expression and raises SyntaxError for a statement.
    // Nothing is run, so names such as f and m need not exist.
    pybind11::object compile = pybind11::module_::import("builtins").attr("compile");
    for (const Case& c : cases) {
        EXPECT_EQ(starts_as_name_assignment(c.in), c.assignment) << show(c.in);
        // The check goes one way: a rejected line may still be no expression, as "x.y = 1" shows,
        // so Python is asked about accepted lines alone.
        if (!c.assignment) continue;
        bool expression = true;
        try {
            compile(c.in.toStdString(), "<line>", "eval");
        } catch (pybind11::error_already_set& e) {
            // Any other Python exception leaves this true and fails the case, so an unrelated
            // error cannot pass for a refusal.
            expression = !e.matches(PyExc_SyntaxError);
        }
        EXPECT_FALSE(expression) << show(c.in) << " compiles as an expression";
    }
}

// ---------------------------------------------------------------- cake rule

TEST(CakeLine, OnlyPlainBlanksAreSqueezedOutBeforeTheCompare) {
    struct Case {
        QString in;
        bool cake;
    };
    // Traced for "CAKE = \"LIE\"": the ends are stripped, the blanks go, and lower-casing leaves
    // cake="lie", which is compared whole. Extra characters, as in "cakes" or a closing semicolon,
    // therefore fail, and so do quotes that do not match each other.
    const Case cases[] = {
        {"cake=\"lie\"", true},
        {"cake='lie'", true},
        {"CAKE = \"LIE\"", true},
        {"  cake = 'lie'  ", true},
        {"Cake='Lie'", true},
        {"c a k e = ' l i e '", true},   // every blank goes, wherever it is
        {"\t\ncake='lie'\u3000", true},  // whitespace at the ends is stripped first
        {u(u"\u3000cake=\"lie\"\u2029"), true},
        {u(u"CA\u212aE='LIE'"), true},          // Kelvin sign lower-cases to k
        {"cake\t=\t\"lie\"", false},            // a tab inside is not a blank
        {u(u"cake\u00a0=\u00a0'lie'"), false},  // nor is a no-break space
        {"cake=\"lie'", false},
        {"cake='lie\"", false},
        {"cake=lie", false},
        {"cake==\"lie\"", false},
        {"cake=\"lie\";", false},
        {"cake=\"lies\"", false},
        {"cakes=\"lie\"", false},
        {"", false},
        {"cake", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_cake_line(c.in), c.cake) << show(c.in);
}

// ---------------------------------------------------------------- strict UTF-8

std::string utf8(const char* s) {
    return std::string(s);
}

// Either text or error is set, not both: the tests take the presence of text as the verdict and
// read the other field unchecked.
struct DecodeCase {
    std::string name;
    std::string bytes;
    std::optional<QString> text;       // when valid
    std::optional<std::string> error;  // exact message when invalid
};

std::vector<DecodeCase> decode_cases() {
    // Positions count bytes from 0: "print(1)\nprint(2)\n" is 18 bytes long, so the 0xff after it
    // is at 18, and after a 3-byte mark and an "a" it is at 4. A byte that can never begin a
    // character (0x80, 0xc0, 0xf5, 0xff) is an invalid start byte. A good lead with a wrong second
    // byte is an invalid continuation byte, and the message names the lead and its position: 0xe0
    // takes 0xa0 or more next, 0xed at most 0x9f, 0xf4 at most 0x8f.
    return {
        {"empty", "", QString(), std::nullopt},
        {"ascii", "exec\nhelp\n", QStringLiteral("exec\nhelp\n"), std::nullopt},
        {"two_three_four_byte", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", u(u"\u00e9\u20ac\U0001F600"),
         std::nullopt},
        {"bom_kept", "\xef\xbb\xbf# c\n", u(u"\ufeff# c\n"), std::nullopt},
        {"bom_inside_kept",
         "a\xef\xbb\xbf"
         "b",
         u(u"a\ufeffb"), std::nullopt},
        {"highest_code_point", "\xf4\x8f\xbf\xbf", u(u"\U0010FFFF"), std::nullopt},
        {"invalid_byte_near_end", "print(1)\nprint(2)\n\xff\n", std::nullopt,
         "'utf-8' codec can't decode byte 0xff in position 18: invalid start byte"},
        {"invalid_after_bom",
         "\xef\xbb\xbf"
         "a\xff",
         std::nullopt, "'utf-8' codec can't decode byte 0xff in position 4: invalid start byte"},
        {"lone_continuation", "ab\x80", std::nullopt,
         "'utf-8' codec can't decode byte 0x80 in position 2: invalid start byte"},
        {"truncated_lead_at_end", "ab\xe2", std::nullopt,
         "'utf-8' codec can't decode byte 0xe2 in position 2: unexpected end of data"},
        {"lead_then_ascii", "x\xe2(y", std::nullopt,
         "'utf-8' codec can't decode byte 0xe2 in position 1: invalid continuation byte"},
        {"encoded_surrogate", "ok \xed\xa0\x80", std::nullopt,
         "'utf-8' codec can't decode byte 0xed in position 3: invalid continuation byte"},
        {"overlong_two_byte", "\xc0\xaf", std::nullopt,
         "'utf-8' codec can't decode byte 0xc0 in position 0: invalid start byte"},
        {"overlong_three_byte", "\xe0\x80\xaf", std::nullopt,
         "'utf-8' codec can't decode byte 0xe0 in position 0: invalid continuation byte"},
        {"above_unicode", "\xf4\x90\x80\x80", std::nullopt,
         "'utf-8' codec can't decode byte 0xf4 in position 0: invalid continuation byte"},
        {"f5_lead", "\xf5\x80\x80\x80", std::nullopt,
         "'utf-8' codec can't decode byte 0xf5 in position 0: invalid start byte"},
        // The first fault wins, even with a later one.
        {"first_fault_reported", "\xc3\xa9\xff\xfe", std::nullopt,
         "'utf-8' codec can't decode byte 0xff in position 2: invalid start byte"},
    };
}

TEST(DecodeUtf8Strict, WholeInput) {
    for (const DecodeCase& c : decode_cases()) {
        SCOPED_TRACE(c.name);
        const Utf8Result r = decode_utf8_strict(c.bytes);
        if (c.text) {
            EXPECT_FALSE(r.error.has_value()) << *r.error;
            EXPECT_EQ(r.text, *c.text) << show(r.text);
        } else {
            ASSERT_TRUE(r.error.has_value());
            EXPECT_EQ(*r.error, *c.error);
        }
    }
}

// A sequence cut short after more than one byte: the reason and the byte it starts with
// must be named. (Python words this one as a byte range; only the reason is relied on.)
TEST(DecodeUtf8Strict, TruncatedMultiByteSequenceAtEnd) {
    // Two bytes of a three-byte character, then three of a four-byte one, both after "ab"; each is
    // a correct beginning, so the end of input is the only fault.
    for (const std::string bytes : {std::string("ab\xe2\x82"), std::string("ab\xf0\x9f\x98")}) {
        const Utf8Result r = decode_utf8_strict(bytes);
        ASSERT_TRUE(r.error.has_value()) << bytes;
        EXPECT_EQ(r.error->rfind("'utf-8' codec can't decode ", 0), 0u) << *r.error;
        // The fault is placed at the lead byte, offset 2, not at the end of the input. The search
        // also matches a range such as "position 2-3".
        EXPECT_NE(r.error->find("position 2"), std::string::npos) << *r.error;
        EXPECT_NE(r.error->find(": unexpected end of data"), std::string::npos) << *r.error;
    }
}

struct Fed {
    bool ok;
    QString text;
    std::optional<std::string> error;
};

// cuts are byte offsets in ascending order, none past the end: {2, 4} on six bytes feeds 0-2, 2-4
// and 4-6. Equal neighbours, 0 or the full size give an empty piece, and no cuts give one piece
// with everything.
Fed feed_in_pieces(const std::string& bytes, const std::vector<size_t>& cuts) {
    Utf8StrictDecoder d;
    size_t from = 0;
    bool ok = true;
    for (size_t cut : cuts) {
        // The call stands left of && so that it runs even after an earlier failure; ok then stays
        // false. The decoder thus also gets the pieces that follow a fault.
        ok = d.feed(std::string_view(bytes).substr(from, cut - from)) && ok;
        from = cut;
    }
    ok = d.feed(std::string_view(bytes).substr(from)) && ok;
    ok = d.finish() && ok;
    return {ok, d.take_text(), d.error()};
}

// Large files are decoded chunk by chunk; where a chunk ends must never show in the
// result. Every single cut and every pair of cuts of each sample is tried.
TEST(Utf8StrictDecoder, ChunkBoundariesDoNotChangeTheResult) {
    for (const DecodeCase& c : decode_cases()) {
        SCOPED_TRACE(c.name);
        const Fed whole = feed_in_pieces(c.bytes, {});
        EXPECT_EQ(whole.ok, c.text.has_value());
        if (c.text)
            EXPECT_EQ(whole.text, *c.text) << show(whole.text);
        else
            EXPECT_EQ(whole.error, c.error);

        // One report per sample, naming every pair of cuts that changed the outcome.
        std::string wrong;
        const size_t n = c.bytes.size();
        for (size_t i = 0; i <= n; ++i) {
            // j starts at i, so empty middle pieces are tried too, and i = 0 or j = n give empty
            // outer ones. The nine bytes of two_three_four_byte make 10 * 11 / 2 = 55 pairs.
            // Single cuts are covered by the pairs with i = j.
            for (size_t j = i; j <= n; ++j) {
                const Fed split = feed_in_pieces(c.bytes, {i, j});
                // For invalid input the verdict and message must match, but not the text, so how
                // much was decoded before the fault is left open.
                const bool same = split.ok == whole.ok && split.error == whole.error &&
                                  (!whole.ok || split.text == whole.text);
                if (!same) {
                    wrong += " (" + std::to_string(i) + "," + std::to_string(j) + "): \"" + show(split.text) +
                             "\"" + (split.error ? " " + *split.error : "");
                }
            }
        }
        EXPECT_TRUE(wrong.empty()) << "whole: \"" << show(whole.text) << "\"; differs at cuts" << wrong;
    }
}

TEST(Utf8StrictDecoder, ByteAtATime) {
    for (const DecodeCase& c : decode_cases()) {
        SCOPED_TRACE(c.name);
        std::vector<size_t> cuts;
        // Cuts fall between bytes, 1 to size - 1: "x\xe2(y" gets 1, 2 and 3, hence four pieces. An
        // empty sample gets no cuts and one empty piece.
        for (size_t i = 1; i < c.bytes.size(); ++i) cuts.push_back(i);
        const Fed fed = feed_in_pieces(c.bytes, cuts);
        EXPECT_EQ(fed.ok, c.text.has_value());
        if (c.text)
            EXPECT_EQ(fed.text, *c.text) << show(fed.text);
        else
            EXPECT_EQ(fed.error, c.error);
    }
}

TEST(Utf8StrictDecoder, StaysFailedAfterAnError) {
    Utf8StrictDecoder d;
    EXPECT_FALSE(d.feed("a\xff"));
    EXPECT_FALSE(d.feed("bcd"));
    EXPECT_FALSE(d.finish());
    ASSERT_TRUE(d.error().has_value());
    EXPECT_EQ(*d.error(), "'utf-8' codec can't decode byte 0xff in position 1: invalid start byte");
}

// An incomplete sequence is only an error at finish.
TEST(Utf8StrictDecoder, IncompleteSequenceFailsAtFinish) {
    Utf8StrictDecoder d;
    // The last two bytes are a correct beginning that the next piece could complete, so feed()
    // must accept them. A caller that never calls finish() would miss the cut-off character.
    EXPECT_TRUE(d.feed("ab\xe2\x82"));
    EXPECT_FALSE(d.error().has_value());
    EXPECT_FALSE(d.finish());
    ASSERT_TRUE(d.error().has_value());
    EXPECT_NE(d.error()->find("unexpected end of data"), std::string::npos) << *d.error();
}

// ---------------------------------------------------------------- script lines

TEST(SplitScriptLines, LineEnds) {
    struct Case {
        QString in;
        QStringList out;
    };
    // A line end closes a line rather than opening one, so "a\n" is one line and "a\n\nb\n\n" has
    // a single empty line at its end. \r\n counts as one end wherever the two meet: in "a\r\r\nb"
    // the first \r closes "a", and the pair closes an empty line.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\r\nb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\nb\n\n", {"a", "", "b", ""}},
        {"\n", {""}},
        {"\r\n", {""}},
        {"\n\na", {"", "", "a"}},
        // Only LF and CR end a line; other separators stay inside it.
        {u(u"a\u2028b\x0b"
           "c\x0c"
           "d\x1c"
           "e\u0085f"),
         {u(u"a\u2028b\x0b"
            "c\x0c"
            "d\x1c"
            "e\u0085f")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split_script_lines(c.in), c.out) << show(c.in) << " -> " << show(split_script_lines(c.in));
}

TEST(ClassifyScriptLine, Kinds) {
    struct Case {
        QString in;
        ScriptLineKind kind;
        // For a marker line, what follows the colon, stripped; for an ordinary line, the stripped
        // line; empty for blanks and comments.
        QString text;
    };
    // A leading # wins over the markers, so "#bootup: help" is a comment. The markers ignore case
    // and need their colon: "plug Tools" is ordinary. Blanks inside the value stay: "  BootUp:note
    // a  " gives "note  a". A # further along a line starts no comment.
    const Case cases[] = {
        {"", ScriptLineKind::Blank, ""},
        {" \t ", ScriptLineKind::Blank, ""},
        {u(u"\u3000\x1c"), ScriptLineKind::Blank, ""},
        {"# note", ScriptLineKind::Comment, ""},
        {"    # indented note", ScriptLineKind::Comment, ""},
        {"#bootup: help", ScriptLineKind::Comment, ""},
        {"#plug: Tools", ScriptLineKind::Comment, ""},
        {"bootup: help", ScriptLineKind::Boot, "help"},
        {"BOOTUP:   help", ScriptLineKind::Boot, "help"},
        {"  BootUp:note  a  ", ScriptLineKind::Boot, "note  a"},
        {"bootup:", ScriptLineKind::Boot, ""},
        {"bootup:\t", ScriptLineKind::Boot, ""},
        {"Plug: Tools", ScriptLineKind::Plug, "Tools"},
        {"PLUG:my tool ", ScriptLineKind::Plug, "my tool"},
        {"plug:", ScriptLineKind::Plug, ""},
        {"plug:   ", ScriptLineKind::Plug, ""},
        {"bootup help", ScriptLineKind::Ordinary, "bootup help"},
        {"boot: help", ScriptLineKind::Ordinary, "boot: help"},
        {"plug Tools", ScriptLineKind::Ordinary, "plug Tools"},
        {"plugin: x", ScriptLineKind::Ordinary, "plugin: x"},
        {"  x = 5  ", ScriptLineKind::Ordinary, "x = 5"},
        {"version # trailing", ScriptLineKind::Ordinary, "version # trailing"},
        // A byte-order mark in front hides every marker.
        {u(u"\ufeff# c"), ScriptLineKind::Ordinary, u(u"\ufeff# c")},
        {u(u"\ufeffbootup: help"), ScriptLineKind::Ordinary, u(u"\ufeffbootup: help")},
    };
    for (const Case& c : cases) {
        const ScriptLine l = classify_script_line(c.in);
        EXPECT_EQ(l.kind, c.kind) << show(c.in);
        EXPECT_EQ(l.text, c.text) << show(c.in) << " -> " << show(l.text);
    }
}

TEST(ScanMarker, CaseSensitivePrefixOfTheStrippedText) {
    struct Case {
        QString in;
        ScanMarker marker;
    };
    // Unlike the script-line markers, these heed case and need no colon or word end: "executable
    // stuff" and "plugin" match by their first four letters. What matters is the very first text
    // after leading whitespace, so an exec on the second line after a comment does not count.
    const Case cases[] = {
        {"exec\nversion", ScanMarker::Exec},
        {"exec", ScanMarker::Exec},
        {"executable stuff", ScanMarker::Exec},
        {"\n\n   exec\n", ScanMarker::Exec},
        {u(u"\u3000\x1c\r\nexec"), ScanMarker::Exec},
        {"Exec\nversion", ScanMarker::None},
        {"EXEC", ScanMarker::None},
        {"# comment\nexec", ScanMarker::None},
        {"plug: tools", ScanMarker::Plug},
        {"  plugin", ScanMarker::Plug},
        {"Plug: tools", ScanMarker::None},
        {u(u"\ufeffexec\n"), ScanMarker::None},
        {u(u"\ufeffplug: x"), ScanMarker::None},
        {"", ScanMarker::None},
        {" \n\t", ScanMarker::None},
        {"exe", ScanMarker::None},
        {"version\nexec", ScanMarker::None},
    };
    for (const Case& c : cases) EXPECT_EQ(scan_marker(c.in), c.marker) << show(c.in);
}

// ---------------------------------------------------------------- gates

TEST(Gate, Table) {
    struct Case {
        QString type;
        QStringList values;
        std::optional<bool> result;
    };
    // Gate names and values ignore case. Three true values give xor true and two give false, so it
    // tells whether the count of true ones is odd, not whether exactly one is. A value that is not
    // a true word counts as false instead of failing: {"2"} makes and false, and {"y"} makes not
    // true.
    const Case cases[] = {
        {"nand", {"1", "0"}, std::nullopt},
        {"", {"1"}, std::nullopt},
        {"and", {"1", "TRUE", "yes"}, true},
        {"AND", {"1", "1"}, true},
        {"and", {"1", "0"}, false},
        {"and", {"2"}, false},
        {"or", {"0", "no"}, false},
        {"or", {"0", "Yes"}, true},
        {"Or", {"false", "True"}, true},
        {"xor", {"1", "1"}, false},
        {"xor", {"1", "1", "1"}, true},
        {"xor", {"0", "yes"}, true},
        {"not", {"0"}, true},
        {"not", {"1", "0"}, false},
        {"NOT", {"yEs"}, false},
        {"not", {"y"}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(evaluate_gate(c.type, c.values), c.result) << show(c.type) << " " << show(c.values);
}

TEST(Gate, ValueWords) {
    // Values are compared as whole words without case, with no trimming and no reading as numbers:
    // " 1", "01" and "1.0" are all false.
    for (const char* yes : {"1", "true", "TRUE", "True", "yes", "YES", "yEs"})
        EXPECT_TRUE(gate_value(QString::fromUtf8(yes))) << yes;
    for (const char* no : {"0", "2", "01", "1.0", "", "t", "y", "on", "truee", " 1", "false", "no"})
        EXPECT_FALSE(gate_value(QString::fromUtf8(no))) << no;
}

// ---------------------------------------------------------------- code-point order

TEST(CodePointOrder, PairwiseLess) {
    // U+10000 is stored as the units D800 DC00. Compared by unit, D800 comes before E000 and the
    // pair would sort first; compared by code point, 10000 comes after E000.
    struct Case {
        QString a;
        QString b;
    };
    // In every row a comes strictly before b.
    const Case cases[] = {
        {"", "a"},
        {"delete plugin", "delete.x"},
        {" ", "."},
        {".", "_"},
        {"_", "a"},
        {"Z", "_"},  // capitals before the underscore and lower case
        {"note", "note_clear"},
        {"note_clear", "note_load"},
        {"window.create", "window_x"},
        {u(u"\ue000"), u(u"\U00010000")},  // UTF-16 order would put the surrogate first
        {u(u"\uffff"), u(u"\U0001F600")},
        {u(u"a\ufffd"), u(u"a\U00010000")},
        {u(u"\U0001F600"), u(u"\U0001F600a")},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(code_point_less(c.a, c.b)) << show(c.a) << " < " << show(c.b);
        EXPECT_FALSE(code_point_less(c.b, c.a)) << show(c.b) << " !< " << show(c.a);
    }
    // Equal strings are not less than each other; a standard sort with a comparison that said
    // otherwise would be undefined.
    EXPECT_FALSE(code_point_less("same", "same"));
}

TEST(CodePointOrder, SortList) {
    // The list starts with the entry that must end last: U+1F600 begins with the unit D83D, which
    // by unit order would come before U+E000 and U+FFFF.
    QStringList names = {u(u"\U0001F600"),
                         "window.create",
                         "note_load",
                         u(u"\ue000x"),
                         "b",
                         "delete plugin",
                         "note",
                         "",
                         "Tools",
                         "_x",
                         "note_clear",
                         ".x",
                         u(u"\uffff"),
                         "a b"};
    sort_by_code_point(names);
    const QStringList expected = {"",
                                  ".x",
                                  "Tools",
                                  "_x",
                                  "a b",
                                  "b",
                                  "delete plugin",
                                  "note",
                                  "note_clear",
                                  "note_load",
                                  "window.create",
                                  u(u"\ue000x"),
                                  u(u"\uffff"),
                                  u(u"\U0001F600")};
    EXPECT_EQ(names, expected) << show(names);
}

// History search: newest first, each search again from the entry before the last found.
TEST(FindInHistory, NewestFirstThenOlder) {
    const QStringList history = {"print('alpha one')", "beta", "print('alpha two')", "Alpha", "gamma"};
    struct Case {
        const char* text;
        // The search starts at the entry before this index; a value past the end starts at the
        // newest entry, and below 1 nothing is left to search.
        qsizetype before;
        qsizetype found;
    };
    // The "alpha" rows show one search going on: from 5 it passes over gamma and Alpha and finds
    // 2; passing that 2 back skips the entry itself and beta and finds 0; passing 0 ends with -1.
    // From 99, "a" is found in gamma at 4.
    const Case cases[] = {
        {"alpha", 5, 2},                                  // the newest that holds it
        {"alpha", 2, 0},                                  // Ctrl+R again: older
        {"alpha", 0, -1},                                 // none older
        {"Alpha", 5, 3},                                  // case counts
        {"", 5, 4},                                       // the empty text: every entry
        {"", 1, 0},       {"zeta", 5, -1}, {"a", 99, 4},  // from past the end: the newest
        {"beta", -1, -1},
    };
    LineStore stored;
    for (const QString& entry : history) stored.append(entry);
    for (const Case& c : cases) {
        EXPECT_EQ(find_in_history(stored, QString::fromUtf8(c.text), c.before), c.found)
            << c.text << " " << c.before;
    }
    EXPECT_EQ(find_in_history(LineStore{}, u"x", 0), -1);
}

}  // namespace
}  // namespace corvane
