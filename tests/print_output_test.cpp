// print_output as the output view shows it: the kind of each line, texts with line breaks,
// what Python's print hands it, and following the end.
#include "support/console_input.h"
#include "support/fixtures.h"
#include "ui/views.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTest>

#include <string>
#include <vector>

namespace corvane {
namespace {

using testing::ConsoleHarness;
using testing::error;
using testing::info;
using testing::Line;
using testing::normal;
using testing::press;
using testing::type;

// Compared for exact equality with painted pixels below, so blended glyph edges do not count as
// text.
const QColor lime(0x00, 0xFF, 0x00);

// ---- print_output ------------------------------------------------------------------------

struct KindCase {
    const char* name;
    // Handed to print_output unchanged; the test name is kept apart because googletest does not
    // accept an empty name or one with a blank, as two of the kinds have.
    QString kind;
    LineTag tag;
};

class PrintOutputKinds : public ::testing::TestWithParam<KindCase> {};

// Only the exact words "info" and "error" give a tag. Other case, a trailing blank, an unknown
// word or an empty kind all fall back to LineTag::None, and the text is still printed.
TEST_P(PrintOutputKinds, TagFollowsTheKindExactly) {
    ConsoleHarness h;
    h->print_output("text of the line", GetParam().kind);
    EXPECT_EQ(h.lines(), (std::vector<Line>{Line{"text of the line", GetParam().tag}}));
}

INSTANTIATE_TEST_SUITE_P(, PrintOutputKinds,
                         ::testing::Values(KindCase{"Normal", "normal", LineTag::None},
                                           KindCase{"Info", "info", LineTag::Info},
                                           KindCase{"Error", "error", LineTag::Error},
                                           KindCase{"Warning", "warning", LineTag::None},
                                           KindCase{"CapitalInfo", "Info", LineTag::None},
                                           KindCase{"CapitalError", "ERROR", LineTag::None},
                                           KindCase{"Empty", "", LineTag::None},
                                           KindCase{"InfoWithBlank", "info ", LineTag::None}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(PrintOutput, DefaultKindIsNormal) {
    ConsoleHarness h;
    h->print_output("plain");
    EXPECT_EQ(h.lines(), std::vector<Line>{normal("plain")});
}

// Each call adds one line more than its text has line breaks, and all of them carry the call's
// tag. So "" gives one empty line, and "x\n" gives "x" plus an empty line, both tagged Info.
TEST(PrintOutput, EmptyTextAndTextsWithLineBreaks) {
    ConsoleHarness h;
    h->print_output("");
    h->print_output("a\nb\nc", LineTag::Error);
    h->print_output("", LineTag::Info);
    h->print_output("x\n", LineTag::Info);
    h->print_output("last");
    EXPECT_EQ(h.lines(), (std::vector<Line>{normal(""), error("a"), error("b"), error("c"), info(""),
                                            info("x"), info(""), normal("last")}));
    // Each of the eight lines ends in a line break, the last one too, so the empty first line
    // appears as the leading "\n".
    EXPECT_EQ(h->output_plain_text(), "\na\nb\nc\n\nx\n\nlast\n");
}

TEST(PrintOutput, TaggedLinesLookLikeAnyOther) {
    ConsoleHarness h;
    // The same text in every kind: the rows painted for the lines must be the same pixels.
    h->print_output("Same text, kind x");
    h->print_output("Same text, kind x", LineTag::Info);
    h->print_output("Same text, kind x", LineTag::Error);
    h->sync_output_view();
    // The three tags must really differ here, otherwise equal pixels further down would prove
    // nothing.
    ASSERT_EQ(h->output_tags(), (QList<LineTag>{LineTag::None, LineTag::Info, LineTag::Error}));
    OutputView* view = h->output_text().data();
    // Far more rows than three lines can fill, so the view is at its top and the rows to compare
    // are in the picture.
    view->scroll_rows(-1000);
    // One picture serves all three rows, so nothing can change between the shots being compared.
    const QImage shot = view->viewport()->grab().toImage();
    const QRect plain = view->line_rect(0);
    ASSERT_FALSE(plain.isEmpty());
    const QImage plain_row = shot.copy(plain);
    // Blank rows would also be equal to each other, so one pixel in the text colour must be found
    // first; both loops stop at the first hit.
    bool painted = false;
    for (int y = 0; y < plain_row.height() && !painted; ++y)
        for (int x = 0; x < plain_row.width() && !painted; ++x)
            painted = QColor(plain_row.pixel(x, y)) == lime;
    ASSERT_TRUE(painted) << "the untagged line shows no text";
    for (int line : {1, 2}) {
        const QRect rect = view->line_rect(line);
        // Checked before the pixels, because images of different sizes are never equal and the
        // failure would then hide its cause.
        ASSERT_EQ(rect.size(), plain.size()) << "line " << line;
        EXPECT_EQ(shot.copy(rect), plain_row) << "line " << line;
    }
}

// What Python hands to print: any value, shown in its printed form.
struct PythonPrintCase {
    const char* name;
    QString line;
    // One entry per line shown, so a printed text with a break needs two.
    std::vector<Line> output;
};

class PrintFromPython : public ::testing::TestWithParam<PythonPrintCase> {};

TEST_P(PrintFromPython, WritesThePrintedForm) {
    ConsoleHarness h;
    // Key events cannot carry a line break inside a line; such lines come in as a paste.
    if (GetParam().line.contains(QLatin1Char('\n')))
        h->console_text()->insertPlainText(GetParam().line);
    else
        type(h, GetParam().line);
    // Runs whatever was entered, typed or pasted, as one input; the class definition and the print
    // call after it go in together.
    press(h, Qt::Key_Return);
    EXPECT_EQ(h.lines(), GetParam().output);
}

// In TextWithBreak the doubled backslash leaves the escape for Python to resolve, so that line is
// typed, and the break appears only in the printed text. ConversionFails holds real line breaks
// and is pasted. Its __str__ raises, which must show as a single error line with the exception's
// message.
INSTANTIATE_TEST_SUITE_P(
    , PrintFromPython,
    ::testing::Values(PythonPrintCase{"List", "print([1, 2])", {normal("[1, 2]")}},
                      PythonPrintCase{"Number", "print(42)", {normal("42")}},
                      PythonPrintCase{"None", "print(None)", {normal("None")}},
                      PythonPrintCase{"Dict", "print({'a': 1})", {normal("{'a': 1}")}},
                      PythonPrintCase{"EmptyText", "print('')", {normal("")}},
                      PythonPrintCase{"TextWithBreak", "print('a\\nb', 'error')", {error("a"), error("b")}},
                      PythonPrintCase{"Keywords", "print(type='info', text='k')", {testing::info("k")}},
                      PythonPrintCase{"CapitalKind", "print('w', 'Info')", {normal("w")}},
                      PythonPrintCase{"ConversionFails",
                                      "class B:\n    def __str__(self): raise ValueError('bad')\nprint(B())",
                                      {error("Error: bad")}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace corvane
