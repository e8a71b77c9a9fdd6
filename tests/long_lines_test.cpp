// Lines of a million characters and more, printed from a line: the log keeps them as the
// strings they were printed as, and they keep their place among the other lines, their tags
// and their line breaks, also while a selection or a search stands in the output window.
#include "support/fixtures.h"
#include "ui/find_bar.h"
#include "ui/views.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <vector>

namespace corvane {
namespace {

using testing::ConsoleHarness;
using testing::error;
using testing::Line;
using testing::normal;

// Whole lines, told by their text: a long one by its length and character.
QString shown(const Line& line) {
    if (line.text.size() < 1000) return line.text;
    return QStringLiteral("%1 x %2").arg(line.text.size()).arg(line.text.front());
}

std::vector<QString> shown(const std::vector<Line>& lines) {
    std::vector<QString> out;
    for (const Line& line : lines)
        out.push_back(shown(line) + (line.tag == LineTag::Error ? " (error)" : ""));
    return out;
}

TEST(LongLines, KeepTheirPlaceTagsAndBreaks) {
    struct Case {
        const char* name;
        const char* line;
        std::vector<QString> lines;
    };
    const std::vector<Case> cases = {
        {"one long line between short ones",
         "print('a'); print('x' * 1_200_000); print('b')",
         {"a", "1200000 x x", "b"}},
        {"just below and at the length kept",
         "print('x' * (2**20 - 1)); print('y' * 2**20); print('z' * (2**20 + 1))",
         {"1048575 x x", "1048576 x y", "1048577 x z"}},
        {"line breaks inside, an error's",
         "print('b\\n' + 'y' * 1_100_000 + '\\n\\nc\\n' + 'w' * 1_050_000, 'error')",
         {"b (error)", "1100000 x y (error)", " (error)", "c (error)", "1050000 x w (error)"}},
        {"after an open line of the stream, which closes first",
         "import sys; sys.stdout.write('open'); print('v' * 1_100_000); sys.stdout.write('more\\n')",
         {"open", "1100000 x v", "more"}},
        {"through sys.stdout and sys.stderr, the open line closed first",
         "import sys; sys.stdout.write('q' * 1_100_000 + '\\n' + 'r' * 1_100_000); "
         "sys.stderr.write('e' * 1_200_000 + '\\n'); print('after')",
         {"1100000 x q", "1100000 x r", "1200000 x e (error)", "after"}},
        {"a function's print, through sys.stdout",
         "def f(): print('g' * 1_100_000, 'h')\nf()",
         {"1100002 x g"}},
        {"a long open line, shown and then closed at the line's end",
         "import sys, time; sys.stdout.write('o' * 1_100_000); sys.stdout.flush(); time.sleep(0.2)",
         {"1100000 x o"}},
        {"a long open line shown, then rewritten after a carriage return",
         "import sys, time; sys.stdout.write('o' * 1_100_000); sys.stdout.flush(); time.sleep(0.2); "
         "sys.stdout.write('\\rab\\n'); print('next')",
         {"1100000 x a", "next"}},
        {"escapes read as what they mean", "print('u' * 1_100_000 + '\\x1b[1m!\\x1b[0m')", {"1100001 x u"}},
        {"two long lines from two threads, whole",
         "import threading; t = threading.Thread(target=lambda: print('s' * 1_300_000)); t.start(); "
         "t.join(); print('t' * 1_300_000)",
         {"1300000 x s", "1300000 x t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleHarness h;
        h.take();
        EXPECT_EQ(shown(h.run(QString::fromUtf8(c.line))), c.lines);
    }
}

// The text that follows a long line, and the text the view and its copies read, is the text
// printed: the log reads the kept string where it reads its own storage.
TEST(LongLines, ReadAsPrinted) {
    ConsoleHarness h;
    h.run(QStringLiteral("big = ''.join(chr(0x41 + i % 26) for i in range(1_200_000)); print(big)"));
    h.run(QStringLiteral("print('after')"));
    h->sync_output_view();
    QString big;
    for (int i = 0; i < 1'200'000; ++i) big += QChar(0x41 + i % 26);
    const QString all = h->output_plain_text();
    const qsizetype at = all.indexOf(big);
    ASSERT_GE(at, 0);
    EXPECT_EQ(all.mid(at + big.size()), QStringLiteral("\nafter\n"));
    OutputView* view = h->output_text().data();
    view->select_all();
    EXPECT_EQ(view->selected_text(), all);
}

// A long line that arrives while a selection stands, or while the find bar counts, leaves
// the selection where it was and is searched as any line.
TEST(LongLines, ArriveWhileASelectionAndASearchStand) {
    ConsoleHarness h;
    for (int i = 0; i < 3; ++i) h->print_output(QStringLiteral("item %1").arg(i));
    h->sync_output_view();
    FindBar* bar = h->find_bar().data();
    bar->open();
    bar->field()->clear();
    QTest::keyClicks(bar->field(), QStringLiteral("item"));
    bar->finish();
    ASSERT_EQ(bar->count_text(), QStringLiteral("1 of 3"));
    OutputView* view = h->output_text().data();
    const QString before = view->selected_text();
    EXPECT_EQ(before, QStringLiteral("item"));
    h.run(QStringLiteral("print('-' * 1_200_000 + 'item' + '-' * 10)"));
    h->sync_output_view();
    bar->finish();
    EXPECT_EQ(bar->count_text(), QStringLiteral("2 of 4")) << "the long line's match counted";
    EXPECT_EQ(view->selected_text(), before);
}

}  // namespace
}  // namespace corvane
