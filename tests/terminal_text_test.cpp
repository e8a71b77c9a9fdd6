// Text as a terminal shows it: bytes in, closed rows, the open row and their colour spans
// out, whatever the pieces the text arrives in.
#include "core/terminal_text.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

// A row with its spans written as "start:style" where style is a name from the table below.
struct Row {
    std::string text;
    // Each style holds from its start to the next entry's start or the end of the row; no entries
    // means plain throughout.
    std::vector<std::pair<int, std::string>> spans;
    bool operator==(const Row&) const = default;
};

// Lets gtest print a failed row in the table's terms, such as "red plain" 0:fgcd0000 3:plain.
std::ostream& operator<<(std::ostream& os, const Row& row) {
    os << '"' << row.text << '"';
    for (const auto& [start, style] : row.spans) os << ' ' << start << ':' << style;
    return os;
}

// Compared as a whole, so an extra closed row or a stray span fails a case just as wrong text
// does.
struct Result {
    std::vector<Row> closed;
    Row open;
    bool operator==(const Result&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Result& r) {
    os << "closed {";
    for (const Row& row : r.closed) os << row << ", ";
    return os << "} open " << r.open;
}

// The flag matters as much as the value: name_of skips a colour whose has_foreground is false, so
// black stays distinct from no colour.
TextStyle fg(std::uint32_t rgb) {
    TextStyle s;
    s.foreground = rgb;
    s.has_foreground = true;
    return s;
}

// Spells a style as foreground, background and bold joined by "+", in that order, e.g.
// fg040506+bg070809. The expected strings in the table have to keep this order to match.
std::string name_of(StyleId id) {
    const TextStyle s = style_of(id);
    if (s == TextStyle{}) return "plain";
    std::string out;
    char buf[32];
    // The comma keeps the append under the if, so buf is read only after it was filled.
    if (s.has_foreground) std::snprintf(buf, sizeof buf, "fg%06x", s.foreground), out += buf;
    if (s.has_background)
        std::snprintf(buf, sizeof buf, "bg%06x", s.background), out += out.empty() ? "" : "+", out += buf;
    if (s.bold) out += out.empty() ? "bold" : "+bold";
    return out;
}

Row row_of(QStringView text, const StyleSpans& spans) {
    Row row{text.toString().toStdString(), {}};
    for (const StyleSpan& s : spans) row.spans.push_back({static_cast<int>(s.start), name_of(s.style)});
    return row;
}

// Feeds the bytes in pieces of `piece` bytes (0: all at once), decoded as the reader does.
Result feed(const std::string& bytes, std::size_t piece) {
    TerminalText t;
    // One decoder serves all pieces, since it holds back a character cut in two: \xc3 alone gives
    // no text until \xa9 follows.
    QStringDecoder decoder(QStringDecoder::Utf8);
    Result r;
    const std::size_t step = piece ? piece : std::max<std::size_t>(bytes.size(), 1);
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        const QString text =
            decoder.decode(QByteArrayView(bytes.data() + at, std::min(step, bytes.size() - at)));
        // Closed rows arrive during write(); the open one is read once at the end, because later
        // text can still change it: "10%\r20%\r30%" closes nothing and leaves "30%".
        t.write(text,
                [&](QStringView line, const StyleSpans& spans) { r.closed.push_back(row_of(line, spans)); });
    }
    r.open = row_of(t.open_text(), t.open_spans());
    return r;
}

struct Case {
    const char* what;
    // A literal is split where a hex digit follows an escape, because "\x07b" would be read as one
    // longer escape.
    std::string bytes;
    Result expected;
};

// Spelled as name_of does; they are what SGR 31 and 32 give without bold.
const std::string red = "fgcd0000", green = "fg00cd00";

// Colour numbers can be worked out: 196 is 16 + 36*5, so red is at its top step and the name is
// fgff0000; 21 is 16 + 5, full blue; 232 starts the grey ramp at 8, hence 080808. Bold turns SGR
// 34's 0000ee into 5c5cff but leaves the same blue picked by 38;5;4 alone. Erasing does not move
// the cursor: after "abc", ESC[2K leaves it at column 3, so "d" follows three blanks.
const std::vector<Case> cases = {
    {"plain lines", "one\ntwo\n", {{{"one", {}}, {"two", {}}}, {"", {}}}},
    {"text without a break is the open line", "waiting...", {{}, {"waiting...", {}}}},
    {"a break closes the open line", "wait\ning", {{{"wait", {}}}, {"ing", {}}}},
    {"\\r overwrites from the start", "10%\r20%\r30%", {{}, {"30%", {}}}},
    {"\\r keeps what is not overwritten", "abcdef\rXY", {{}, {"XYcdef", {}}}},
    {"a progress bar then its end", "[#   ]\r[##  ]\r[####]\n", {{{"[####]", {}}}, {"", {}}}},
    {"\\r\\n ends a line", "dos\r\nline\r\n", {{{"dos", {}}, {"line", {}}}, {"", {}}}},
    {"\\b steps back one", "abc\bX", {{}, {"abX", {}}}},
    {"\\b stops at the start", "a\b\b\bZ", {{}, {"Z", {}}}},
    {"ESC[K erases to the end", "abcdef\r\x1b[Kxy", {{}, {"xy", {}}}},
    {"ESC[0K from the middle", "abcdef\b\b\b\x1b[0K!", {{}, {"abc!", {}}}},
    {"ESC[2K blanks the line", "abc\x1b[2Kd", {{}, {"   d", {}}}},
    {"a tab is text", "a\tb\n", {{{"a\tb", {}}}, {"", {}}}},
    {"bells and other controls are dropped",
     "a\x07"
     "b\x01"
     "c\x7f\n",
     {{{"abc", {}}}, {"", {}}}},
    {"SGR 31 colours what follows",
     "\x1b[31mred\x1b[0m plain\n",
     {{{"red plain", {{0, red}, {3, "plain"}}}}, {"", {}}}},
    {"a colour runs on into the next line",
     "\x1b[32mab\ncd\x1b[m\n",
     {{{"ab", {{0, green}}}, {"cd", {{0, green}}}}, {"", {}}}},
    {"bold and bright",
     "\x1b[1;91mB\x1b[22mb\x1b[39mc\n",
     {{{"Bbc", {{0, "fgff0000+bold"}, {1, "fgff0000"}, {2, "plain"}}}}, {"", {}}}},
    {"bold brightens the eight basic colours, in either order",
     "\x1b[1;34md\x1b[0m \x1b[34;1md\x1b[22m n\x1b[1m b\x1b[38;5;4m x\n",
     {{{"d d n b x",
        {{0, "fg5c5cff+bold"},
         {1, "plain"},
         {2, "fg5c5cff+bold"},
         {3, "fg0000ee"},
         {5, "fg5c5cff+bold"},
         {7, "fg0000ee+bold"}}}},
      {"", {}}}},
    {"256 colours",
     "\x1b[38;5;196mx\x1b[48;5;21my\x1b[0m\n",
     {{{"xy", {{0, "fgff0000"}, {1, "fgff0000+bg0000ff"}}}}, {"", {}}}},
    {"true colour, both separators",
     "\x1b[38;2;1;2;3mx\x1b[38:2::4:5:6my\x1b[48:2:7:8:9mz\n",
     {{{"xyz", {{0, "fg010203"}, {1, "fg040506"}, {2, "fg040506+bg070809"}}}}, {"", {}}}},
    {"grey ramp", "\x1b[38;5;232mx\n", {{{"x", {{0, "fg080808"}}}}, {"", {}}}},
    {"overwriting recolours only what it covers",
     "\x1b[31mabcd\r\x1b[32mXY",
     {{}, {"XYcd", {{0, green}, {2, red}}}}},
    {"cursor moves and screen modes are dropped",
     "a\x1b[2J\x1b[H\x1b[10;20Hb\x1b[?25l\x1b[?1049hc\n",
     {{{"abc", {}}}, {"", {}}}},
    {"reports are never answered, only dropped", "\x1b[6n\x1b[c\x1b[>0cx\n", {{{"x", {}}}, {"", {}}}},
    {"a title (OSC) is dropped, to BEL or ST",
     "\x1b]0;title\x07"
     "a\x1b]2;t\x1b\\b\n",
     {{{"ab", {}}}, {"", {}}}},
    {"clipboard writes (OSC 52) are dropped",
     "\x1b]52;c;aGk=\x07"
     "ok\n",
     {{{"ok", {}}}, {"", {}}}},
    {"DCS and APC strings are dropped", "\x1bPq#0;1\x1b\\a\x1b_x\x1b\\b\n", {{{"ab", {}}}, {"", {}}}},
    {"charset and keypad escapes are dropped",
     "\x1b(Ba\x1b=b\x1b>c\x1b"
     "7d\n",
     {{{"abcd", {}}}, {"", {}}}},
    {"C1 controls as characters are dropped",
     "a\xc2\x9b"
     "31mb\xc2\x9d"
     "0;t\x07"
     "c\xc2\x85\n",
     {{{"abc", {{1, red}}}}, {"", {}}}},
    {"a break inside a sequence still breaks", "a\x1b[3\nb\n", {{{"a", {}}, {"b", {}}}, {"", {}}}},
    {"non-ASCII text is kept", "\xc3\xa9t\xc3\xa9\r\xc3\x89\n", {{{"\xc3\x89t\xc3\xa9", {}}}, {"", {}}}},
    {"SGR with no parameters resets", "\x1b[31ma\x1b[mb\n", {{{"ab", {{0, red}, {1, "plain"}}}}, {"", {}}}},
    {"ESC[K in colour keeps the spans before",
     "\x1b[31mab\x1b[0mcd\b\b\x1b[K\n",
     {{{"ab", {{0, red}}}}, {"", {}}}},
};

TEST(TerminalText, RowsAndSpans) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(feed(c.bytes, 0), c.expected);
    }
}

// The same bytes split anywhere (every size of piece, every byte alone) give the same rows.
TEST(TerminalText, ReadsSplitAnywhere) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // At size 1 each escape sequence and multi-byte character is cut at every byte; at the
        // full size the input is whole again.
        for (std::size_t piece = 1; piece <= c.bytes.size(); ++piece)
            EXPECT_EQ(feed(c.bytes, piece), c.expected) << piece;
    }
}

// print_output's text: every line of it whole, nothing carried to the next text.
TEST(TerminalText, WholeLines) {
    std::vector<QString> lines;
    std::vector<StyleSpans> spans;
    TerminalText::whole_lines(QStringLiteral("\x1b[31mred\nstill\x1b[1"), lines, spans);
    // The unfinished ESC[1 at the end leaves no text behind. ASSERT, because the spans are indexed
    // below.
    ASSERT_EQ(lines, (std::vector<QString>{QStringLiteral("red"), QStringLiteral("still")}));
    EXPECT_EQ(spans[0], (StyleSpans{{0, style_id(fg(0xcd0000))}}));
    // The colour outlives the line break, so the second line opens with a red span of its own.
    EXPECT_EQ(spans[1], (StyleSpans{{0, style_id(fg(0xcd0000))}}));
    // Control characters other than escapes stay the text's own there (the view breaks a
    // row after a vertical tab, shows a tab as one).
    lines.clear();
    spans.clear();
    TerminalText::whole_lines(QStringLiteral("a\vb\tc\rd\x1b[31me"), lines, spans);
    ASSERT_EQ(lines, (std::vector<QString>{QStringLiteral("a\vb\tc\rde")}));
    // Seven units come before the "e": a, \v, b, \t, c, \r, d. The escape itself takes no room,
    // and \r is kept rather than moving the cursor as it does in write().
    EXPECT_EQ(spans[0], (StyleSpans{{7, style_id(fg(0xcd0000))}}));
    lines.clear();
    spans.clear();
    TerminalText::whole_lines(QStringLiteral("after"), lines, spans);
    EXPECT_EQ(lines, (std::vector<QString>{QStringLiteral("after")}));
    // The previous text ended in red without a reset; none of it reaches this one.
    EXPECT_TRUE(spans[0].empty());
}

}  // namespace
}  // namespace corvane
