// The find bar as a user meets it: Ctrl+F in either window, the match newest first selected
// and scrolled to, Enter and Shift+Enter through the matches with the count and its
// wrapping, Escape giving the focus back with the match still selected, the other matches
// marked, new output counted, undo closing the bar, and what a screen reader is told.
#include "ui/find_bar.h"
#include "support/console_input.h"
#include "support/fixtures.h"
#include "ui/view_look.h"
#include "ui/views.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextCursor>

namespace corvane {
namespace {

using testing::ConsoleHarness;

FindBar* bar_of(ConsoleHarness& h) {
    return h->find_bar().data();
}

// Types into the find field and works the search off.
void find(ConsoleHarness& h, const QString& text) {
    FindBar* bar = bar_of(h);
    bar->field()->clear();
    QTest::keyClicks(bar->field(), text);
    bar->finish();
}

void press_in_field(ConsoleHarness& h, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(bar_of(h)->field(), key, modifiers);
    bar_of(h)->finish();
}

QString selected(ConsoleHarness& h) {
    return h->output_text()->selected_text();
}

// Lines "item 0" .. "item n-1", with the log's offset of each.
void print_items(ConsoleHarness& h, int n) {
    for (int i = 0; i < n; ++i) h->print_output(QStringLiteral("item %1").arg(i));
    h->sync_output_view();
}

qsizetype offset_of_line(ConsoleHarness& h, const QString& line) {
    return h->output_plain_text().indexOf(line + QLatin1Char('\n'));
}

TEST(FindBar, CtrlFInEitherWindowOpensItFocused) {
    for (bool from_output : {false, true}) {
        SCOPED_TRACE(from_output ? "from the output view" : "from the console view");
        ConsoleHarness h;
        QWidget* from =
            from_output ? static_cast<QWidget*>(h->output_text().data()) : h->console_text().data();
        from->activateWindow();
        from->setFocus();
        ASSERT_FALSE(bar_of(h)->isVisible());
        QTest::keyClick(from, Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(bar_of(h)->isVisible());
        EXPECT_EQ(bar_of(h)->window()->focusWidget(), bar_of(h)->field());
        EXPECT_EQ(bar_of(h)->window(), h->output_window().data()) << "at the foot of the output window";
        EXPECT_EQ(bar_of(h)->field()->accessibleName(), QStringLiteral("Find"));
        if (from_output)
            EXPECT_TRUE(h->console_text()->toPlainText().endsWith(QStringLiteral("> ")));
        else
            EXPECT_EQ(h->input_region(), QString()) << "the key typed nothing";
    }
}

TEST(FindBar, GoesThroughTheMatchesNewestFirstAndWraps) {
    ConsoleHarness h;
    print_items(h, 30);  // "item 1" matches items 1 and 10..19
    bar_of(h)->open();
    find(h, QStringLiteral("item 1"));
    const QString count = QStringLiteral("%1 of 11");
    EXPECT_EQ(bar_of(h)->count_text(), count.arg(1));
    EXPECT_EQ(h->output_text()->selection_start(), offset_of_line(h, QStringLiteral("item 19")));
    EXPECT_EQ(selected(h), QStringLiteral("item 1"));

    press_in_field(h, Qt::Key_Return);
    EXPECT_EQ(bar_of(h)->count_text(), count.arg(2));
    EXPECT_EQ(h->output_text()->selection_start(), offset_of_line(h, QStringLiteral("item 18")));
    press_in_field(h, Qt::Key_F3);
    EXPECT_EQ(h->output_text()->selection_start(), offset_of_line(h, QStringLiteral("item 17")));
    press_in_field(h, Qt::Key_F3, Qt::ShiftModifier);
    press_in_field(h, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(bar_of(h)->count_text(), count.arg(1));

    // Past the newest to the oldest, and past the oldest back to the newest: the count says so.
    press_in_field(h, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(h->output_text()->selection_start(), offset_of_line(h, QStringLiteral("item 1")));
    EXPECT_EQ(bar_of(h)->count_text(), QStringLiteral("11 of 11, wrapped to the oldest"));
    press_in_field(h, Qt::Key_Enter);
    EXPECT_EQ(bar_of(h)->count_text(), QStringLiteral("1 of 11, wrapped to the newest"));
    EXPECT_EQ(h->output_text()->selection_start(), offset_of_line(h, QStringLiteral("item 19")));
    press_in_field(h, Qt::Key_Return);
    EXPECT_EQ(bar_of(h)->count_text(), count.arg(2)) << "no longer wrapped";

    find(h, QStringLiteral("nothing like it"));
    EXPECT_EQ(bar_of(h)->count_text(), QStringLiteral("No matches"));
}

TEST(FindBar, SmartCase) {
    ConsoleHarness h;
    h->print_output(QStringLiteral("Error one"));
    h->print_output(QStringLiteral("error two"));
    h->print_output(QStringLiteral("ERROR three"));
    h->sync_output_view();
    bar_of(h)->open();
    find(h, QStringLiteral("error"));
    EXPECT_EQ(bar_of(h)->count_text(), QStringLiteral("1 of 3"));
    find(h, QStringLiteral("Error"));
    EXPECT_EQ(bar_of(h)->count_text(), QStringLiteral("1 of 1"));
    EXPECT_EQ(h->output_text()->selection_start(), 0);
}

// The match far back in a long log is scrolled into view, and the reading position is on it.
TEST(FindBar, ScrollsTheMatchIntoViewAndReadsItsRow) {
    ConsoleHarness h;
    h->print_output(QStringLiteral("the needle is here"));
    print_items(h, 3000);
    ASSERT_GT(h->output_text()->first_visible_line(), 2000);
    bar_of(h)->open();
    find(h, QStringLiteral("needle"));
    OutputView* view = h->output_text().data();
    EXPECT_LE(view->first_visible_line(), 0);
    EXPECT_EQ(view->reading_position(), 4);
    EXPECT_EQ(bar_of(h)->said(), QStringLiteral("the needle is here, 1 of 1"));
    const QRect r = view->character_rect(4);
    EXPECT_TRUE(view->viewport()->rect().contains(r.center()));
}

// Escape gives the focus back where it was; the match stays selected and Ctrl+C copies it.
TEST(FindBar, EscapeGivesTheFocusBackAndTheMatchCopies) {
    ConsoleHarness h;
    print_items(h, 5);
    OutputView* view = h->output_text().data();
    view->activateWindow();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    find(h, QStringLiteral("item 3"));
    QTest::keyClick(bar_of(h)->field(), Qt::Key_Escape);
    EXPECT_FALSE(bar_of(h)->isVisible());
    EXPECT_EQ(view->window()->focusWidget(), view);
    EXPECT_EQ(selected(h), QStringLiteral("item 3"));
    QApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("item 3"));

    // From the console view, the focus goes back there.
    h->console_text()->activateWindow();
    h->console_text()->setFocus();
    QTest::keyClick(h->console_text().data(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(bar_of(h)->field()->text(), QStringLiteral("item 3")) << "kept, and selected to type over";
    EXPECT_EQ(bar_of(h)->field()->selectedText(), QStringLiteral("item 3"));
    QTest::keyClick(bar_of(h)->field(), Qt::Key_Escape);
    EXPECT_EQ(h->console_window()->focusWidget(), h->console_text().data());
    EXPECT_NE(h->output_window()->focusWidget(), bar_of(h)->field());
    // There, with nothing selected in the console view, Ctrl+C copies the match too; a
    // selection of the console view's own is copied instead.
    QApplication::clipboard()->clear();
    QTest::keyClick(h->console_text().data(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("item 3"));
    h->console_text()->select_all_text();
    QTest::keyClick(h->console_text().data(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), h->console_text()->plain_text());
    // Once the output view's selection is no longer the match, Ctrl+C there copies nothing of it.
    QApplication::clipboard()->clear();
    QTextCursor cursor = h->console_text()->textCursor();
    cursor.clearSelection();
    h->console_text()->setTextCursor(cursor);
    view->select(0, 2);
    QTest::keyClick(h->console_text().data(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QString());
}

// Other matches on screen are marked in a color of their own; closing the bar takes the
// marks away, the selection stays.
TEST(FindBar, MarksTheOtherMatchesInView) {
    ConsoleHarness h;
    for (int i = 0; i < 5; ++i) h->print_output(QStringLiteral("xx ab xx"));
    h->sync_output_view();
    OutputView* view = h->output_text().data();
    auto marked_rows = [&] {
        const QImage image = view->viewport()->grab().toImage();
        const QColor mark = blend(QColor(Qt::black), QColor(0, 255, 0), 0.35);
        int rows = 0;
        for (int line = 0; line < 5; ++line) {
            const QRect r =
                view->character_rect(h->output_plain_text().indexOf(QStringLiteral("ab"), line * 9));
            const QRgb pixel = image.pixel(r.left() + 1, r.top() + 1) | 0xFF000000u;
            rows += pixel == (mark.rgb() | 0xFF000000u);
        }
        return rows;
    };
    EXPECT_EQ(marked_rows(), 0);
    bar_of(h)->open();
    find(h, QStringLiteral("ab"));
    EXPECT_EQ(marked_rows(), 4) << "the match itself shows as selected";
    bar_of(h)->close_bar();
    EXPECT_EQ(marked_rows(), 0);
    EXPECT_EQ(selected(h), QStringLiteral("ab"));
}

TEST(FindBar, NewOutputUpdatesTheCount) {
    ConsoleHarness h;
    print_items(h, 3);
    bar_of(h)->open();
    find(h, QStringLiteral("item"));
    EXPECT_EQ(bar_of(h)->count_text(), QStringLiteral("1 of 3"));
    h.run(QStringLiteral("print('item x')"));
    h->sync_output_view();
    bar_of(h)->finish();
    EXPECT_EQ(bar_of(h)->count_text(), QStringLiteral("2 of 4"))
        << "the match shown is one further from the newest";
    EXPECT_EQ(selected(h), QStringLiteral("item"));
}

TEST(FindBar, UndoClosesTheBar) {
    ConsoleHarness h(console_plain_profile());
    print_items(h, 3);
    h->take_snapshot();
    print_items(h, 3);
    bar_of(h)->open();
    find(h, QStringLiteral("item"));
    EXPECT_EQ(bar_of(h)->count_text(), QStringLiteral("1 of 6"));
    h.run(QStringLiteral("undo"));
    EXPECT_FALSE(bar_of(h)->isVisible());
    bar_of(h)->open();
    bar_of(h)->finish();
    EXPECT_EQ(bar_of(h)->count_text(), QStringLiteral("1 of 3"))
        << "searched afresh in the text undo brought back";
}

}  // namespace
}  // namespace corvane
