// The row breaker, the scroll model and the output view's layout, with plain numbers for
// widths and row counts: the rules of wrapping and scrolling without a font or a widget.
#include "core/output_log.h"
#include "ui/output_layout.h"
#include "ui/row_breaker.h"
#include "ui/row_scroll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace corvane {
namespace {

// Every cluster is 10 pixels wide, a cluster of a character and its marks included.
RowBreaker breaker_of_width(int width) {
    RowBreaker breaker;
    breaker.set_measure([](QStringView) { return 10.0; });
    breaker.set_width(width);
    return breaker;
}

struct BreakCase {
    const char* name;
    QString text;
    int width;
    std::vector<qsizetype> starts;
};

TEST(RowBreaker, BreaksByTheRules) {
    const QString e_acute = QStringLiteral("e\u0301");
    const std::vector<BreakCase> cases = {
        {"empty", "", 50, {0}},
        {"fits exactly", "abcde", 50, {0}},
        {"at the last word boundary that fits", "abc def", 50, {0, 4}},
        {"a long word at the edge", "aaaaaaaaaaaa", 50, {0, 5, 10}},
        {"a word after a long one", "aaaaaaa bbbb", 50, {0, 5, 8}},
        {"blanks run past the edge", "abcde   fgh", 50, {0, 8}},
        {"after a line separator", QStringLiteral("ab\u2028cd"), 50, {0, 3}},
        {"after a paragraph separator at once", QStringLiteral("\u2029x"), 50, {0, 1}},
        {"a separator at the end", QStringLiteral("ab\u2028"), 50, {0}},
        {"a carriage return", QStringLiteral("ab\rcd"), 50, {0, 3}},
        {"marks stay with their letter", e_acute.repeated(6), 50, {0, 10}},
        {"a tab reaches the next stop", "a\tbc", 100, {0}},
        {"a tab past the edge", "abcdefghi\tx", 100, {0, 10}},
        {"one column", "abc", 1, {0, 1, 2}},
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.name);
        RowBreaker breaker = breaker_of_width(c.width);
        EXPECT_EQ(breaker.rows(c.text), c.starts);
    }
}

// A pass from any row start finds the rows that the whole pass found after it, also in a
// text long enough to be read in several windows.
TEST(RowBreaker, APassFromARowStartFindsTheSameRows) {
    QString text;
    for (int i = 0; i < 6000; ++i) text += QStringLiteral("word%1 ").arg(i % 97);
    text += QString(40000, QLatin1Char('x'));
    RowBreaker breaker = breaker_of_width(300);
    const std::vector<qsizetype> all = breaker.rows(text);
    ASSERT_GT(all.size(), 1000u);
    for (std::size_t k : {std::size_t(1), all.size() / 3, all.size() - 20}) {
        std::vector<qsizetype> after;
        breaker.rows_after(text, all[k], [&](qsizetype start) {
            after.push_back(start);
            return true;
        });
        EXPECT_EQ(after, std::vector<qsizetype>(all.begin() + static_cast<std::ptrdiff_t>(k) + 1, all.end()))
            << "from row " << k;
    }
}

// A line broken piece by piece, each piece going on from the row the last one stopped in
// (as a huge line is, between events), gets the rows of the whole pass, whatever the size
// of the pieces: words, a long word, a run of blanks wider than a piece, marks, tabs.
TEST(RowBreaker, PiecesFindTheRowsOfTheWholeLine) {
    QString text;
    for (int i = 0; i < 3000; ++i) text += QStringLiteral("word%1 ").arg(i % 97);
    text += QString(30000, QLatin1Char('x')) + QString(50000, QLatin1Char(' ')) + QStringLiteral("tail ");
    text += QStringLiteral("e\u0301").repeated(2000) + QStringLiteral("a\tb ").repeated(1000);
    RowBreaker breaker = breaker_of_width(300);
    const std::vector<qsizetype> all = breaker.rows(text);
    for (qsizetype piece : {qsizetype{1000}, qsizetype{17000}, qsizetype{1} << 16}) {
        SCOPED_TRACE(piece);
        std::vector<qsizetype> rows{0};
        qsizetype size = piece;
        for (;;) {
            const qsizetype from = rows.back();
            const qsizetype to = std::min(text.size(), from + size);
            const std::size_t before = rows.size();
            breaker.rows_after(
                QStringView(text).mid(from, to - from), 0,
                [&](qsizetype start) {
                    rows.push_back(from + start);
                    return true;
                },
                to == text.size());
            if (to == text.size()) break;
            size = rows.size() == before ? size * 2 : piece;
        }
        EXPECT_EQ(rows, all);
    }
}

// Lines of 1, 3, 2 and 1 rows: seven rows in all.
RowScroll scroll_of(const std::vector<int>& rows) {
    return RowScroll(static_cast<qsizetype>(rows.size()),
                     [rows](qsizetype line) { return rows[static_cast<std::size_t>(line)]; });
}
const std::vector<int> seven_rows = {1, 3, 2, 1};

TEST(RowScroll, LastPageStartsWhereTheLastRowEndsTheScreen) {
    const RowScroll scroll = scroll_of(seven_rows);
    const std::vector<std::pair<qsizetype, RowPosition>> cases = {
        {1, {3, 0}}, {2, {2, 1}}, {3, {2, 0}}, {4, {1, 2}}, {6, {1, 0}}, {7, {0, 0}}, {100, {0, 0}},
    };
    for (const auto& [rows, top] : cases) EXPECT_EQ(scroll.last_page(rows), top) << rows << " rows";
}

TEST(RowScroll, StepsAcrossLinesAndStopsAtTheEnds) {
    const RowScroll scroll = scroll_of(seven_rows);
    EXPECT_EQ(scroll.step({0, 0}, 1), (RowPosition{1, 0}));
    EXPECT_EQ(scroll.step({0, 0}, 4), (RowPosition{2, 0}));
    EXPECT_EQ(scroll.step({2, 1}, -2), (RowPosition{1, 2}));
    EXPECT_EQ(scroll.step({1, 1}, -100), (RowPosition{0, 0}));
    EXPECT_EQ(scroll.step({1, 1}, 100), (RowPosition{3, 0}));
    EXPECT_EQ(scroll.step({2, 0}, 0), (RowPosition{2, 0}));
}

TEST(RowScroll, ClampsATopRowAndCountsRowsBelowIt) {
    const RowScroll scroll = scroll_of(seven_rows);
    const RowPosition last = scroll.last_page(3);  // {2, 0}
    EXPECT_EQ(scroll.clamp({-1, 2}, last), (RowPosition{0, 0}));
    EXPECT_EQ(scroll.clamp({3, 0}, last), last);
    EXPECT_EQ(scroll.clamp({1, 7}, last), (RowPosition{1, 2}));
    EXPECT_EQ(scroll.clamp({1, -1}, last), (RowPosition{1, 0}));

    EXPECT_EQ(scroll.rows_below({1, 1}, {1, 1}, 5), 0);
    EXPECT_EQ(scroll.rows_below({1, 1}, {2, 1}, 5), 3);
    EXPECT_EQ(scroll.rows_below({1, 1}, {3, 0}, 3), -1) << "further down than the limit";
    EXPECT_EQ(scroll.rows_below({1, 1}, {0, 0}, 5), -1) << "above the top";
}

// ---- the output view's layout ----------------------------------------------------------

// A log laid out five characters a row (10 pixels each, 50 wide inside the margins) on a
// screen of `rows` rows (a row is a pixel high while no font is given).
struct LaidOutLog {
    explicit LaidOutLog(int rows) : rows_shown(rows) {
        layout.breaker().set_measure([](QStringView) { return 10.0; });
        layout.forget();
    }
    QSize area() const { return {2 * layout.margin() + width, 2 * layout.margin() + rows_shown}; }
    OutputLog log;
    int width = 50;
    int rows_shown;
    OutputLayout layout{&log, [this] { return area(); }};
};

TEST(OutputLayout, BreaksLinesAndFindsOffsetsInRows) {
    LaidOutLog t(3);
    t.log.append(QStringLiteral("abc def ghi\n\nxy"), LineTag::None);  // rows 3, 1, 1
    t.layout.forget_end();
    EXPECT_EQ(t.layout.wrap_width(), 50);
    EXPECT_EQ(t.layout.rows_on_screen(), 3);
    EXPECT_EQ(t.layout.row_texts(0), (QStringList{"abc ", "def ", "ghi"}));
    EXPECT_EQ(t.layout.row_count(1), 1);
    EXPECT_EQ(t.layout.row_count(3), 0) << "no such line";
    const std::vector<std::pair<qsizetype, RowPosition>> cases = {
        {0, {0, 0}},  {3, {0, 0}},  {4, {0, 1}},  {8, {0, 2}},  {11, {0, 2}},
        {12, {1, 0}}, {13, {2, 0}}, {15, {2, 0}}, {99, {2, 0}},
    };
    for (const auto& [offset, position] : cases) EXPECT_EQ(t.layout.position_of(offset), position) << offset;
    const OutputLayout::RowSpan middle = t.layout.span_of({0, 1});
    EXPECT_EQ(middle.start, 4);
    EXPECT_EQ(middle.end, 8);
    EXPECT_FALSE(middle.ends_line);
    const OutputLayout::RowSpan last = t.layout.span_of({0, 2});
    EXPECT_EQ(last.end, 11);
    EXPECT_TRUE(last.ends_line);
}

TEST(OutputLayout, ScrollsByRowsAndKnowsWhatIsOnScreen) {
    LaidOutLog t(3);
    t.log.append(QStringLiteral("abc def ghi\n\nxy"), LineTag::None);
    t.layout.forget_end();
    EXPECT_EQ(t.layout.end_position(), (RowPosition{0, 2})) << "the last three rows of five";
    t.layout.set_top({5, 0});
    EXPECT_TRUE(t.layout.at_end()) << "a top past the end is clamped to the last page";
    EXPECT_TRUE(t.layout.on_screen(13));
    EXPECT_FALSE(t.layout.on_screen(4));
    EXPECT_EQ(t.layout.screen_row({2, 0}), 2);
    EXPECT_EQ(t.layout.rows_from_top({0, 0}), -2);
    t.layout.set_top({0, 0});
    EXPECT_EQ(t.layout.rows_from_top({2, 0}), 4);
    EXPECT_EQ(t.layout.screen_row({2, 0}), 4) << "counted up to two rows past the screen";
    EXPECT_FALSE(t.layout.on_screen(13));

    // More text: the last page is found again when the layout is told.
    t.log.append(QStringLiteral("\nmore"), LineTag::None);
    t.layout.forget_end();
    EXPECT_EQ(t.layout.end_position(), (RowPosition{1, 0}));
}

// A narrower area breaks rows anew only when the owner says so (after a resize).
TEST(OutputLayout, AResizeTakesEffectWhenForgotten) {
    LaidOutLog t(3);
    t.log.append(QStringLiteral("abcdefghij"), LineTag::None);
    EXPECT_EQ(t.layout.row_count(0), 2);
    t.width = 30;
    EXPECT_EQ(t.layout.area_wrap_width(), 30);
    EXPECT_EQ(t.layout.wrap_width(), 50);
    EXPECT_EQ(t.layout.row_count(0), 2);
    t.layout.forget();
    EXPECT_EQ(t.layout.row_count(0), 4);
}

// A line of more than a million characters shows its first slice at once and is broken in
// slices after it, between events, into the rows one pass finds.
TEST(OutputLayout, AHugeLineIsBrokenInSlices) {
    LaidOutLog t(3);
    QString huge;
    for (int i = 0; huge.size() < (1 << 21); ++i) huge += QStringLiteral("w%1 ").arg(i % 9973);
    t.log.append(huge, LineTag::None);
    int asked = 0;
    t.layout.set_pending_handler([&] { ++asked; });
    const int first = t.layout.row_count(0);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(t.layout.any_pending());
    EXPECT_LT(first, 100000);
    while (t.layout.any_pending()) ASSERT_TRUE(t.layout.break_pending(1000));
    EXPECT_FALSE(t.layout.break_pending(1000)) << "nothing left to break";
    EXPECT_EQ(t.layout.line(0).row_starts, t.layout.breaker().rows(huge));
}

// A line that grows (the open line, a long write arriving in pieces) keeps the rows the new
// text cannot change and finds the rest again: at every size it has the rows that breaking
// the same text at once finds, whatever the pieces, the width and the text (words, a word
// longer than a row, blanks, tabs, wide characters, marks, surrogate pairs, a line long
// enough to be broken in slices).
TEST(OutputLayout, ALineGrownInPiecesHasTheRowsOfTheWholeLine) {
    auto wide = [](QStringView cluster) { return cluster.front().unicode() >= 0x1100 ? 20.0 : 10.0; };
    auto repeat = [](const QString& unit, qsizetype size) {
        QString text;
        while (text.size() < size) text += unit;
        return text;
    };
    QString words;
    for (int i = 0; words.size() < 60000; ++i) words += QStringLiteral("word%1 ").arg(i % 97);
    // Punctuation, digits and soft breaks in no order: a character added can move the start
    // of the last row (a break before "1" after "(" goes, for one).
    const QString marks = QStringLiteral("a -/(\"'1.,!?\u2014\u00ad\u200b)%$:");
    QString jumble;
    for (unsigned n = 1; jumble.size() < 18000;) {
        n = n * 1103515245u + 12345u;
        jumble += marks[static_cast<qsizetype>((n >> 16) % static_cast<unsigned>(marks.size()))];
    }
    struct GrowCase {
        const char* name;
        QString text;
        int width;
        std::vector<qsizetype> pieces;  // sizes of the pieces, taken in turn
        qsizetype head = 0;             // a first piece of this size, when given
    };
    const std::vector<GrowCase> cases = {
        {"words, a character at a time", words.left(3000), 50, {1}},
        {"words in odd pieces", words, 300, {7, 1000, 333}},
        {"words in pieces wider than a window", words, 300, {17000}},
        {"one column", words.left(2000), 1, {3}},
        {"a word longer than a row",
         repeat(QStringLiteral("x"), 40000) + QStringLiteral(" tail"),
         300,
         {999}},
        {"blanks past the edge",
         QStringLiteral("ab ") + repeat(QStringLiteral(" "), 50000) + QStringLiteral("cd"),
         50,
         {4096}},
        {"tabs", repeat(QStringLiteral("a\tbc\t\tdef "), 30000), 100, {5, 2500}},
        {"wide characters and pairs",
         repeat(QStringLiteral("\u6f22\u5b57 \U0001F600x\u0301 kana\u30ab "), 30000),
         130,
         {3, 1234}},
        {"punctuation, numbers and hyphens",
         repeat(QStringLiteral("(a)-1 b/2 c\u2014d 'e' f,g: h!i ?j 3.5 -4 $5 10% x-y "), 40000),
         70,
         {1, 2, 9}},
        {"punctuation in no order, a character at a time", jumble, 50, {1}, 16500},
        {"a line broken in slices",
         repeat(QStringLiteral("w1 w22 w333 "), (qsizetype{1} << 20) + 300000),
         300,
         {qsizetype{1} << 18, 700000}},
    };
    for (const GrowCase& c : cases) {
        SCOPED_TRACE(c.name);
        LaidOutLog t(3);
        t.width = c.width;
        t.layout.breaker().set_measure(wide);
        t.layout.forget();
        RowBreaker whole;
        whole.set_measure(wide);
        whole.set_width(c.width);
        qsizetype at = 0;
        for (std::size_t step = 0; at < c.text.size(); ++step) {
            const qsizetype size =
                std::min(step == 0 && c.head ? c.head : c.pieces[step % c.pieces.size()], c.text.size() - at);
            t.log.append(QStringView(c.text).mid(at, size), LineTag::None);
            at += size;
            ASSERT_GE(t.layout.row_count(0), 1);
            // Compared at some sizes on the way (each comparison breaks the whole text).
            if (step % 97 == 0 || at == c.text.size()) {
                while (t.layout.any_pending()) ASSERT_TRUE(t.layout.break_pending(1000));
                ASSERT_EQ(t.layout.line(0).row_starts, whole.rows(QStringView(c.text).left(at)))
                    << "after " << at << " characters";
            }
        }
    }
}

// Growth is told from a rewrite: a line rewritten in place (`\r`) and longer than before is
// broken afresh, not continued from rows of a text it no longer holds; a line that another
// call closes keeps its rows; the lines before it stay as they were.
TEST(OutputLayout, ARewrittenLineIsBrokenAfresh) {
    LaidOutLog t(3);
    t.log.append_line(QStringLiteral("abcdefghij"), LineTag::None);
    const QString first = QStringLiteral("aaaa ").repeated(4000);
    t.log.replace_last_line(first, LineTag::None, {}, false);
    EXPECT_EQ(t.layout.row_count(1), 4000);
    const QString second = QStringLiteral("x ") + QStringLiteral("yyyyyy ").repeated(3000);
    t.log.replace_last_line(second, LineTag::None, {}, false);
    RowBreaker whole = breaker_of_width(50);
    EXPECT_EQ(t.layout.line(1).row_starts, whole.rows(second));
    t.log.replace_last_line(QStringLiteral("more"), LineTag::None, {}, true, second.size());
    EXPECT_EQ(t.layout.line(1).row_starts, whole.rows(second + QStringLiteral("more")));
    EXPECT_EQ(t.layout.row_texts(0), (QStringList{"abcde", "fghij"}));
}

}  // namespace
}  // namespace corvane
