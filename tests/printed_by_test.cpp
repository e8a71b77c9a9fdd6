// Which line printed this: the cursor on an entered line marks the output it printed, a
// click on an output line marks the entered line that printed it and says so to a screen
// reader, scripts count as their run line, late output of a thread as nobody's, and the
// marks leave when the input line is edited.
#include "support/console_input.h"
#include "support/fixtures.h"
#include "ui/line_announcer.h"
#include "ui/views.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

namespace corvane {
namespace {

using testing::click_at;
using testing::ConsoleHarness;
using testing::enter;
using testing::type;
using Lines = std::pair<qsizetype, qsizetype>;

// The log line that holds the text (the first such line).
qsizetype line_of(ConsoleHarness& h, const QString& text) {
    const OutputLog& log = h->output_log();
    for (qsizetype i = 0; i < log.line_count(); ++i)
        if (log.line(i) == text) return i;
    return -1;
}

void click_output_line(ConsoleHarness& h, qsizetype line) {
    OutputView* view = h->output_text().data();
    view->sync();
    const QRect r = view->character_rect(h->output_log().line_start(line));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left() + 1, r.center().y()));
}

LineAnnouncer* printed_by(ConsoleHarness& h) {
    return h->output_text()->findChild<LineAnnouncer*>(QStringLiteral("printed_by"));
}

TEST(PrintedBy, TheCursorOnAnEnteredLineMarksItsOutput) {
    ConsoleHarness h;
    enter(h, QStringLiteral("print('a'); print('b')"));  // console line 1
    enter(h, QStringLiteral("x = 1"));                   // 2: prints nothing
    enter(h, QStringLiteral("40 + 2"));                  // 3
    OutputView* view = h->output_text().data();
    const qsizetype a = line_of(h, QStringLiteral("a"));
    ASSERT_GE(a, 0);
    EXPECT_EQ(view->marked_lines(), (Lines{0, 0}));
    click_at(h, {1, 4});
    EXPECT_EQ(view->marked_lines(), (Lines{a, a + 2}));
    click_at(h, {2, 1});
    EXPECT_EQ(view->marked_lines(), (Lines{0, 0})) << "a line that printed nothing marks nothing";
    testing::press(h, Qt::Key_Down);  // the keys move the cursor too
    click_at(h, {3, 0});
    const qsizetype answer = line_of(h, QStringLiteral("42"));
    EXPECT_EQ(view->marked_lines(), (Lines{answer, answer + 1}));
    // Editing the input line takes the marks away.
    type(h, QStringLiteral("z"));
    EXPECT_EQ(view->marked_lines(), (Lines{0, 0}));
}

TEST(PrintedBy, ScrollsTheOutputViewToTheFirstOfItsLines) {
    ConsoleHarness h;
    enter(h, QStringLiteral("print('first')"));
    enter(h, QStringLiteral("for i in range(3000): print(i)"));
    OutputView* view = h->output_text().data();
    view->sync();
    ASSERT_GT(view->first_visible_line(), 100);
    click_at(h, {1, 2});
    const qsizetype first = line_of(h, QStringLiteral("first"));
    EXPECT_LE(view->first_visible_line(), first);
    EXPECT_TRUE(
        view->viewport()->rect().contains(view->character_rect(h->output_log().line_start(first)).center()));
}

TEST(PrintedBy, AnOutputLineMarksTheLineThatPrintedIt) {
    ConsoleHarness h;
    enter(h, QStringLiteral("print('from one')"));
    enter(h, QStringLiteral("print('from two')"));
    click_output_line(h, line_of(h, QStringLiteral("from one")));
    EXPECT_EQ(h->console_text()->marked_blocks(), (std::pair<int, int>{0, 0}));
    EXPECT_EQ(printed_by(h)->said(), QStringLiteral("printed by: print('from one')"));
    click_output_line(h, line_of(h, QStringLiteral("from two")));
    EXPECT_EQ(h->console_text()->marked_blocks(), (std::pair<int, int>{1, 1}));
    EXPECT_EQ(printed_by(h)->said(), QStringLiteral("printed by: print('from two')"));
    type(h, QStringLiteral("q"));
    EXPECT_EQ(h->console_text()->marked_blocks(), (std::pair<int, int>{-1, -1}));
}

// A script's lines count as the run line; what a thread prints after its line ended is
// nobody's, as the start-up's output is.
TEST(PrintedBy, ScriptsCountAsTheirRunLineLateOutputAsNobodys) {
    ConsoleHarness h;
    h->print_output(QStringLiteral("start-up says hello"));
    const std::filesystem::path script = h.folder.write("three.cvn", "print('s1')\nprint('s2')\nversion\n");
    enter(h, QStringLiteral("run ") + QString::fromStdString(script.string()));
    enter(h, QStringLiteral("import threading; threading.Timer(0.2, lambda: print('late')).start()"));
    QElapsedTimer clock;
    clock.start();
    while (line_of(h, QStringLiteral("late")) < 0 && clock.elapsed() < 5000) QTest::qWait(20);
    ASSERT_GE(line_of(h, QStringLiteral("late")), 0);
    const OutputSources& sources = h->output_sources();
    EXPECT_EQ(sources.entry_of(line_of(h, QStringLiteral("start-up says hello"))), OutputSources::none);
    EXPECT_EQ(sources.entry_of(line_of(h, QStringLiteral("s1"))), 0);
    EXPECT_EQ(sources.entry_of(line_of(h, QStringLiteral("Corvane v1.0.0"))), 0);
    EXPECT_EQ(sources.entry_of(line_of(h, QStringLiteral("late"))), OutputSources::none);
    EXPECT_EQ(sources.lines_of(0, h->output_log().line_count()),
              (Lines{line_of(h, QStringLiteral("s1")), line_of(h, QStringLiteral("Corvane v1.0.0")) + 1}));
}

}  // namespace
}  // namespace corvane
