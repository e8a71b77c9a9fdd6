// The output view as a user reads it: what it paints, what a selection holds while output
// keeps coming, copying, wrapping, scrolling and following the end.
#include "core/line_kind.h"
#include "support/console_input.h"
#include "support/fixtures.h"
#include "support/paint_watch.h"
#include "ui/views.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>
#include <vector>

namespace corvane {
namespace {

using testing::ConsoleHarness;
using testing::Line;

const QColor lime(0x00, 0xFF, 0x00);

OutputView* view_of(ConsoleHarness& h) {
    return h->output_text().data();
}

QImage shot(OutputView* view) {
    return view->viewport()->grab().toImage();
}

// Colors painted inside a rectangle of the viewport.
QSet<QRgb> colors_in(const QImage& image, QRect rect) {
    QSet<QRgb> colors;
    rect &= image.rect();
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) colors.insert(image.pixel(x, y) | 0xFF000000u);
    return colors;
}

// A point on the row of `offset`, right at the character's left edge.
QPoint point_of(OutputView* view, qsizetype offset) {
    const QRect r = view->character_rect(offset);
    EXPECT_FALSE(r.isEmpty()) << "offset " << offset << " is not on screen";
    return QPoint(r.left() + 1, r.center().y());
}

void print_numbers(ConsoleHarness& h, int from, int to) {
    for (int i = from; i < to; ++i) h->print_output(QString::number(i));
    h->sync_output_view();
}

// ---- selection and copy ---------------------------------------------------------------

// Select-all keeps the same text while output is appended.
TEST(OutputViewSelection, SelectAllKeepsTextWhileAppending) {
    ConsoleHarness h;
    print_numbers(h, 0, 50);
    const QString before = h->output_plain_text();
    QTest::keyClick(view_of(h), Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(view_of(h)->selected_text(), before);
    print_numbers(h, 50, 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(view_of(h)->selected_text(), before) << "the selection grew with the output";
    QGuiApplication::clipboard()->setText("sentinel");
    QTest::keyClick(view_of(h), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), before);
}

// A mouse drag selects exactly the text between press and release.
TEST(OutputViewSelection, MouseDragSelectsPressToRelease) {
    ConsoleHarness h;
    h->print_output("first line of text");
    h->print_output("second line here");
    h->print_output("third");
    h->sync_output_view();
    OutputView* view = view_of(h);
    view->scroll_rows(-1000);
    // From "line" in the first line to just before "here" in the second.
    const qsizetype from = QStringLiteral("first ").size();
    const qsizetype to = QStringLiteral("first line of text\nsecond line ").size();
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, point_of(view, from));
    QTest::mouseMove(view->viewport(), point_of(view, to));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, point_of(view, to));
    EXPECT_EQ(view->selected_text(), "line of text\nsecond line ");
    print_numbers(h, 0, 10);
    EXPECT_EQ(view->selected_text(), "line of text\nsecond line ");
    QGuiApplication::clipboard()->setText("sentinel");
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "line of text\nsecond line ");
    if (QGuiApplication::clipboard()->supportsSelection())
        EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), "line of text\nsecond line ");
}

// A double click selects a word, and a shift click extends the selection.
TEST(OutputViewSelection, DoubleClickWordShiftClickExtends) {
    ConsoleHarness h;
    h->print_output("alpha beta_2 gamma");
    h->print_output("delta");
    h->sync_output_view();
    OutputView* view = view_of(h);
    view->scroll_rows(-1000);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, point_of(view, 8));
    EXPECT_EQ(view->selected_text(), "beta_2");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, point_of(view, 2));
    EXPECT_FALSE(view->has_selection());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, point_of(view, 21));
    EXPECT_EQ(view->selected_text(), "pha beta_2 gamma\nde");
}

// A selection larger than what goes to the clipboard as text at once: the clipboard reads it
// from the log when asked, and still reads the same after appends and after a restore.
TEST(OutputViewSelection, LargeCopySurvivesAppendsAndRestores) {
    ConsoleHarness h(console_plain_profile());
    print_numbers(h, 0, 30'000);
    const QString before = h->output_plain_text();
    ASSERT_GT(before.size(), 1 << 16);
    QTest::keyClick(view_of(h), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view_of(h), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), before);
    print_numbers(h, 0, 100);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), before);
    h->take_snapshot();
    print_numbers(h, 0, 5);
    ASSERT_TRUE(h->restore_snapshot());
    h->output_text()->replace_all("short");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), before);
    h.console.reset();  // the log is gone; the copy is not
    EXPECT_EQ(QGuiApplication::clipboard()->text(), before);
}

TEST(OutputViewSelection, NoTextCursorIsDrawnAfterAClick) {
    ConsoleHarness h;
    h->print_output("some text to click into");
    h->sync_output_view();
    OutputView* view = view_of(h);
    view->scroll_rows(-1000);
    const QImage before = shot(view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, point_of(view, 5));
    EXPECT_TRUE(view->hasFocus() || !view->isActiveWindow());
    EXPECT_FALSE(view->has_selection());
    EXPECT_EQ(shot(view), before) << "the click drew something (a cursor?)";
}

TEST(OutputViewReadOnly, TypingChangesNothing) {
    ConsoleHarness h;
    h->print_output("kept");
    h->sync_output_view();
    QGuiApplication::clipboard()->setText("pasted");
    QWidget* view = h->output_text().data();
    QTest::keyClicks(view, "typed");
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return}) QTest::keyClick(view, key);
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(h->output_plain_text(), "kept\n");
    EXPECT_EQ(h->console_plain_text(), "> ") << "keys to the output view leaked into the console view";
}

TEST(OutputViewSelection, KeyboardSelectAllAndCopy) {
    ConsoleHarness h;
    h->print_output("alpha");
    h->print_output("beta", LineTag::Error);
    h->print_output("gamma delta", LineTag::Info);
    h->sync_output_view();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("sentinel");
    ASSERT_EQ(clipboard->text(), "sentinel") << "the platform offers no clipboard";
    QTest::keyClick(h->output_text().data(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(h->output_text().data(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "alpha\nbeta\ngamma delta\n");
    EXPECT_EQ(h->output_plain_text(), "alpha\nbeta\ngamma delta\n");
}

// Shift with the moving keys selects from the reading position, as in a text view; a plain
// move or Escape ends a selection, one of Ctrl+A too; Ctrl+C copies what is selected.
TEST(OutputViewSelection, KeysSelectFromTheReadingPosition) {
    using Key = std::pair<Qt::Key, Qt::KeyboardModifiers>;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, none = Qt::NoModifier;
    struct Case {
        const char* name;
        std::vector<Key> keys;  // after Ctrl+Home
        QString selected;       // and copied by Ctrl+C; empty: nothing selected
    };
    const std::vector<Case> cases = {
        {"Shift+Down", {{Qt::Key_Down, shift}}, "alpha\n"},
        {"Shift+Down twice", {{Qt::Key_Down, shift}, {Qt::Key_Down, shift}}, "alpha\nbeta\n"},
        {"down, then Shift+Down", {{Qt::Key_Down, none}, {Qt::Key_Down, shift}}, "beta\n"},
        {"Shift+Down and back", {{Qt::Key_Down, shift}, {Qt::Key_Up, shift}}, ""},
        {"Shift+End", {{Qt::Key_End, shift}}, "alpha"},
        {"Shift+Right three times",
         {{Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift}},
         "alp"},
        {"Shift+Ctrl+Right", {{Qt::Key_Right, shift | ctrl}}, "alpha"},
        {"Shift+Ctrl+End", {{Qt::Key_End, shift | ctrl}}, "alpha\nbeta\ngamma delta\n"},
        {"Shift+Page Down", {{Qt::Key_PageDown, shift}}, "alpha\nbeta\ngamma delta\n"},
        {"a plain move ends it", {{Qt::Key_Down, shift}, {Qt::Key_Right, none}}, ""},
        {"Escape ends it", {{Qt::Key_Down, shift}, {Qt::Key_Escape, none}}, ""},
        {"Escape ends select-all", {{Qt::Key_A, ctrl}, {Qt::Key_Escape, none}}, ""},
        {"Down ends select-all", {{Qt::Key_A, ctrl}, {Qt::Key_Down, none}}, ""},
        {"Ctrl+Home ends select-all", {{Qt::Key_A, ctrl}, {Qt::Key_Home, ctrl}}, ""},
        {"Shift+Up shrinks select-all", {{Qt::Key_A, ctrl}, {Qt::Key_Up, shift}}, "alpha\nbeta\n"},
        {"then a new selection",
         {{Qt::Key_A, ctrl}, {Qt::Key_Escape, none}, {Qt::Key_Down, shift}},
         "alpha\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleHarness h;
        OutputView* view = view_of(h);
        h->print_output("alpha");
        h->print_output("beta");
        h->print_output("gamma delta");
        h->sync_output_view();
        QTest::keyClick(view, Qt::Key_Home, ctrl);
        for (const auto& [key, modifiers] : c.keys) QTest::keyClick(view, key, modifiers);
        EXPECT_EQ(view->has_selection(), !c.selected.isEmpty());
        EXPECT_EQ(view->selected_text(), c.selected);
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText("sentinel");
        QTest::keyClick(view, Qt::Key_C, ctrl);
        EXPECT_EQ(clipboard->text(), c.selected.isEmpty() ? QString("sentinel") : c.selected);
    }
}

// ---- look ---------------------------------------------------------------------------

TEST(OutputViewLook, ColorsRecolorsThePaintedPixels) {
    ConsoleHarness h;
    h->print_output("####################");
    h->sync_output_view();
    OutputView* view = view_of(h);
    view->scroll_rows(-1000);
    const QRect row = view->line_rect(0);
    QSet<QRgb> colors = colors_in(shot(view), row);
    ASSERT_TRUE(colors.contains(qRgb(0, 255, 0)));
    ASSERT_TRUE(colors.contains(qRgb(0, 0, 0)));
    h->run_line("colors red blue");
    view->scroll_rows(-1000);
    const QImage after = shot(view);
    colors = colors_in(after, row);
    EXPECT_TRUE(colors.contains(qRgb(255, 0, 0))) << "no text in the new color";
    EXPECT_FALSE(colors.contains(qRgb(0, 255, 0))) << "text still lime";
    EXPECT_EQ(after.pixel(after.width() - 2, after.height() - 2) | 0xFF000000u, qRgb(0, 0, 255))
        << "background not recolored";
}

TEST(OutputViewLook, CtrlWheelNeverChangesTheFont) {
    ConsoleHarness h;
    print_numbers(h, 0, 200);
    OutputView* view = view_of(h);
    const QFont font = view->font();
    const qsizetype top = view->first_visible_line();
    const QPoint at = view->viewport()->rect().center();
    for (int notch : {120, 120, -120}) {
        QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
    }
    EXPECT_EQ(view->font(), font);
    EXPECT_EQ(view->font().pointSize(), 11);
    EXPECT_EQ(view->row_height(), QFontMetrics(font).lineSpacing());
    EXPECT_LT(view->first_visible_line(), top) << "two notches up, one down: scrolled up";
}

// Text after a character that ends a line for the layout engine is painted on a row of its
// own, and a copy still holds the character.
TEST(OutputViewLook, RowEndsAfterALineSeparator) {
    for (char16_t separator : {u'\u2028', u'\u2029', u'\u000B', u'\u000C', u'\u000D', u'\u0085', u'\u001C',
                               u'\u001D', u'\u001E'}) {
        SCOPED_TRACE(QString::number(separator, 16).toStdString());
        ConsoleHarness h;
        const QString text = QStringLiteral("sep: abc") + QChar(separator) + QStringLiteral("########");
        h->print_output(text);
        h->print_output("next");
        h->sync_output_view();
        OutputView* view = view_of(h);
        view->scroll_rows(-1000);
        EXPECT_EQ(view->row_texts(0), (QStringList{text.left(9), "########"}));
        // The second row holds the hashes: lime across their width, below the first row.
        const QRect first = view->line_rect(0);
        const QRect second = first.translated(0, view->row_height());
        const int hashes = QFontMetrics(view->font()).horizontalAdvance(QStringLiteral("########"));
        const QImage image = shot(view);
        EXPECT_TRUE(colors_in(image, QRect(second.left(), second.top(), hashes, second.height()))
                        .contains(qRgb(0, 255, 0)))
            << "nothing painted after the separator";
        EXPECT_EQ(view->line_rect(1).top(), second.bottom() + 1)
            << "the next line is not below the second row";
        view->select(0, text.size());
        EXPECT_EQ(view->selected_text(), text);
    }
}

// A long word breaks at the edge, and words at their boundaries.
TEST(OutputViewLook, WrapsAtTheEdgeAndAtWordBoundaries) {
    ConsoleHarness h;
    OutputView* view = view_of(h);
    const int columns = view->wrap_width() / QFontMetrics(view->font()).horizontalAdvance(QLatin1Char('x'));
    ASSERT_GT(columns, 10);
    const QString word(columns * 5 / 2, QLatin1Char('x'));
    h->print_output(word);
    h->sync_output_view();
    EXPECT_EQ(view->row_texts(0),
              (QStringList{word.left(columns), word.mid(columns, columns), word.mid(2 * columns)}));

    // Words that overrun the edge move to the next row whole.
    QStringList words;
    for (int i = 0; i < columns; ++i) words << QStringLiteral("w%1").arg(i);
    const QString sentence = words.join(QLatin1Char(' '));
    h->print_output(sentence);
    h->sync_output_view();
    const QStringList rows = view->row_texts(1);
    ASSERT_GT(rows.size(), 1);
    EXPECT_EQ(rows.join(QString()), sentence);
    for (const QString& row : rows) {
        EXPECT_LE(row.trimmed().size(), columns);
        EXPECT_TRUE(row.startsWith(QLatin1Char('w'))) << row.toStdString();
        EXPECT_TRUE(row.endsWith(QLatin1Char(' ')) || row == rows.back()) << row.toStdString();
    }
    // And what is painted is as many rows: the next line starts below the last of them.
    view->scroll_rows(-1000);
    EXPECT_EQ(view->line_rect(1).top() - view->line_rect(0).top(), 3 * view->row_height());
    EXPECT_EQ(view->horizontalScrollBar()->isVisible(), false);
}

TEST(OutputViewLook, ReplacedTextIsLaidOutAfresh) {
    ConsoleHarness h;
    OutputView* view = view_of(h);
    const int columns = view->wrap_width() / QFontMetrics(view->font()).horizontalAdvance(QLatin1Char('x'));
    h->print_output(QString(columns * 3, QLatin1Char('x')));
    h->sync_output_view();
    ASSERT_EQ(view->row_count(0), 3);
    view->replace_all("short\n");
    EXPECT_EQ(view->row_texts(0), QStringList{"short"});
    // Also when the log is reset behind the view's back: the next sync notices.
    h->print_output(QString(columns * 3, QLatin1Char('y')));
    h->sync_output_view();
    ASSERT_EQ(view->row_count(1), 3);
    const OutputLog::Version empty;
    h->output_text()->log()->reset_to(empty, u"a\nb\n");
    h->sync_output_view();
    EXPECT_EQ(view->row_texts(0), QStringList{"a"});
    EXPECT_EQ(view->row_texts(1), QStringList{"b"});
    EXPECT_FALSE(view->has_selection());
}

// ---- scrolling ----------------------------------------------------------------------

TEST(OutputViewScrolling, FollowsTheEndAfterWheelAndPageUp) {
    ConsoleHarness h;
    print_numbers(h, 0, 500);
    OutputView* view = view_of(h);
    ASSERT_TRUE(view->at_end());
    QTest::keyClick(view, Qt::Key_PageUp);
    QTest::keyClick(view, Qt::Key_PageUp);
    EXPECT_FALSE(view->at_end());
    const qsizetype back = view->first_visible_line();
    QTest::keyClick(view, Qt::Key_PageDown);
    EXPECT_GT(view->first_visible_line(), back);
    h->print_output("one more");
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->at_end());
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    // The last printed line is painted on the last full row.
    const QRect last = view->line_rect(h->output_log().line_count() - 2);
    ASSERT_FALSE(last.isEmpty());
    EXPECT_LE(last.bottom(), view->viewport()->height());
}

// Follows the end of a line longer than the view.
TEST(OutputViewScrolling, FollowsTheEndOfALongLine) {
    ConsoleHarness h;
    print_numbers(h, 0, 10);
    OutputView* view = view_of(h);
    view->scroll_rows(-1000);
    h->print_output(QString(40'000, QLatin1Char('y')));
    h->sync_output_view();
    EXPECT_TRUE(view->at_end());
    EXPECT_EQ(view->first_visible_line(), 10);
    EXPECT_GT(view->first_visible_row(), 0) << "the top of the long line is shown, not its end";
}

// A huge line is broken into rows a slice at a time, between events: it shows at once with
// the rows found so far, and ends with the rows of one whole pass, the view at its end.
TEST(OutputViewScrolling, HugeLineIsBrokenInSlices) {
    ConsoleHarness h;
    OutputView* view = view_of(h);
    QString text;
    while (text.size() < 3'000'000) text += QStringLiteral("words of a huge line %1 ").arg(text.size());
    h->print_output(text);
    h->sync_output_view();
    RowBreaker whole;
    whole.set_font(view->font());
    whole.set_width(view->wrap_width());
    const std::vector<qsizetype> rows = whole.rows(text);
    const int first = view->row_count(0);
    EXPECT_GE(first, 1);
    EXPECT_LT(static_cast<std::size_t>(first), rows.size()) << "the whole line was broken at once";
    for (int i = 0; i < 10'000 && view->row_count(0) < static_cast<int>(rows.size()); ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(static_cast<std::size_t>(view->row_count(0)), rows.size());
    const QStringList texts = view->row_texts(0);
    for (std::size_t r : {std::size_t(0), rows.size() / 2, rows.size() - 1})
        EXPECT_EQ(texts[static_cast<qsizetype>(r)],
                  text.mid(rows[r], (r + 1 < rows.size() ? rows[r + 1] : text.size()) - rows[r]));
    EXPECT_TRUE(view->at_end());
}

TEST(OutputViewScrolling, ScrollBarJumpsAnywhereInALongLog) {
    ConsoleHarness h;
    for (int i = 0; i < 200'000; ++i) h->output_text()->log()->append_line(QString::number(i), LineTag::None);
    h->output_text()->text_appended();
    h->sync_output_view();
    OutputView* view = view_of(h);
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(123'456);
    EXPECT_EQ(view->first_visible_line(), 123'456);
    const QImage image = shot(view);
    EXPECT_TRUE(colors_in(image, view->line_rect(123'456)).contains(qRgb(0, 255, 0)));
    EXPECT_EQ(view->offset_at(view->line_rect(123'457).topLeft() + QPoint(0, 1)),
              h->output_log().line_start(123'457));
}

// Every print brings the end into view, even after the user scrolled back.
TEST(OutputViewScrolling, PrintsScrollBackToTheEnd) {
    ConsoleHarness h;
    for (int i = 0; i < 300; ++i) h->print_output(QString::number(i));
    h->sync_output_view();
    QScrollBar* bar = h->output_text()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(0);
    h->print_output("one more");
    h->sync_output_view();
    EXPECT_EQ(bar->value(), bar->maximum());

    // And through a typed line, with the event loop doing the flushing.
    bar->setValue(bar->maximum() / 2);
    testing::enter(h, "6*7");
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(h.lines().back(), testing::normal("42"));
}

// ---- live output while a line runs --------------------------------------------------

// Creates a file, empty.
void touch(const std::filesystem::path& file) {
    std::ofstream(file).close();
}

// Python lines, indented as given, that wait up to a deadline for the file named `f`;
// `step` is what each turn does ("time.sleep(0.001)" to sleep, "pass" to compute).
QString wait_for_file(const char* step, const char* indent = "") {
    return QStringLiteral(
               "%2end = time.monotonic() + 20\n"
               "%2while not os.path.exists(f) and time.monotonic() < end: %1\n")
        .arg(QLatin1String(step), QLatin1String(indent));
}

// Output that keeps coming while a line runs is painted as it comes, frame by frame: the
// line prints in bursts and after each waits until the view has painted something new, so
// the view is seen painting during the line; and it paints far less often than the line
// prints.
TEST(OutputViewLive, RunningLineIsPaintedFrameByFrame) {
    ConsoleHarness h;
    OutputView* view = view_of(h);
    QCoreApplication::processEvents();
    testing::ScratchDir dir;
    const std::filesystem::path flag = dir.file("painted");
    h->run_line(QStringLiteral("import os, time; f = '%1'").arg(QString::fromStdString(flag.string())));
    testing::PaintWatch painted(&h->output_log());
    qsizetype shown = h->output_log().size();
    painted.on_paint = [&](const testing::PaintWatch::Paint& paint) {
        if (paint.log_size > shown) touch(flag);
        shown = paint.log_size;
    };
    view->viewport()->installEventFilter(&painted);
    constexpr int bursts = 4, per_burst = 500;
    h->run_line(QStringLiteral("for b in range(%1):\n"
                               "    os.path.exists(f) and os.remove(f)\n"
                               "    for i in range(%2): print(i)\n")
                    .arg(bursts)
                    .arg(per_burst) +
                wait_for_file("time.sleep(0.001)", "    "));
    const qsizetype end_size = h->output_log().size();
    view->viewport()->removeEventFilter(&painted);
    size_t during = 0;
    for (const auto& paint : painted.paints) during += paint.log_size > 0 && paint.log_size < end_size;
    EXPECT_GE(during, static_cast<size_t>(bursts - 1)) << "the output was not painted while the line ran";
    EXPECT_LE(painted.paints.size(), static_cast<size_t>(bursts * per_burst / 20))
        << "painted once per print";
}

// A print too soon after a paint for a paint of its own is painted when that paint falls
// due, while the line runs on: in Python code that sleeps, and in code that computes. The
// line waits until a paint has shown its second line (a paint cannot come from the line's
// end then), and says so if it never came.
TEST(OutputViewLive, TooSoonPrintIsPaintedWhenDue) {
    ConsoleHarness h;
    OutputView* view = view_of(h);
    QCoreApplication::processEvents();
    testing::ScratchDir dir;
    const std::filesystem::path flag = dir.file("second-painted");
    h->run_line(QStringLiteral("import os, time; f = '%1'").arg(QString::fromStdString(flag.string())));
    testing::PaintWatch painted(&h->output_log());
    painted.on_paint = [&](const testing::PaintWatch::Paint&) {
        const std::vector<Line> lines = h.lines();
        if (!lines.empty() && lines.back() == testing::normal("second")) touch(flag);
    };
    view->viewport()->installEventFilter(&painted);
    for (const char* step : {"time.sleep(0.001)", "pass"}) {
        SCOPED_TRACE(step);
        std::filesystem::remove(flag);
        painted.paints.clear();
        h.take();
        // As typed: the line runs on the interpreter thread, the view on this one.
        h->run_line(QStringLiteral("print('first'); print('second')\n") + wait_for_file(step) +
                    QStringLiteral("os.path.exists(f) or print('never painted')"));
        EXPECT_EQ(h.take(), (std::vector<Line>{testing::normal("first"), testing::normal("second")}))
            << "the second line was not painted before the line ended";
        ASSERT_FALSE(painted.paints.empty()) << "nothing painted while the line ran";
        EXPECT_LE(painted.paints.size(), 3u);
    }
    view->viewport()->removeEventFilter(&painted);
}

// Each kind of line is painted as its row of the kind table says: in a color of its own,
// or else in the view's text color, which `colors` changes. Printed through Python's
// printer by the row's own name, so the printer's parsing is part of the road.
TEST(OutputViewLook, EachKindIsPaintedAsItsRowSays) {
    ConsoleHarness h;
    for (const char* colors : {"", "colors red blue"}) {
        SCOPED_TRACE(colors);
        if (*colors) h->run_line(colors);
        const QColor view_text = *colors ? QColor(Qt::red) : lime;
        for (const LineKind& kind : line_kinds) {
            SCOPED_TRACE(kind.printer_name);
            h->run_line(
                QStringLiteral("print('%1', '%2')").arg(QString(40, QLatin1Char('#')), kind.printer_name));
            h->sync_output_view();
            OutputView* view = view_of(h);
            const qsizetype line = h->output_log().line_count() - 2;
            ASSERT_EQ(h->output_log().tag(line), kind.tag);
            view->scroll_to_end();
            const QRect row = view->line_rect(line);
            ASSERT_FALSE(row.isEmpty());
            const QColor expected = kind.color ? QColor::fromRgb(*kind.color) : view_text;
            const QSet<QRgb> painted = colors_in(shot(view), row);
            EXPECT_TRUE(painted.contains(expected.rgb()))
                << "not painted in " << expected.name().toStdString();
        }
    }
}

// The open line rewritten in place: select-all and copy see it as it stands, a selection
// past its new end comes back to it, and its rows are laid out afresh.
TEST(OutputViewText, TheOpenLineAsItStands) {
    ConsoleHarness h;
    h->print_output("closed");
    OutputView* view = view_of(h);
    OutputLog& log = *view->log();
    log.replace_last_line(u"progress 50%", LineTag::None, {}, false);
    view->text_appended();
    view->sync();
    view->select_all();
    EXPECT_EQ(view->selected_text(), QStringLiteral("closed\nprogress 50%"));
    EXPECT_EQ(view->row_texts(1), QStringList{QStringLiteral("progress 50%")});
    log.replace_last_line(u"done", LineTag::None, {}, false);
    view->text_appended();
    view->sync();
    EXPECT_EQ(view->selected_text(), QStringLiteral("closed\ndone"));
    EXPECT_EQ(view->row_texts(1), QStringList{QStringLiteral("done")});
    view->select_all();
    view->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("closed\ndone"));
}

// Colours a program wrote as escape sequences are painted as its spans say, the rest of the
// line in the view's own colour, which `colors` still sets; the escapes show nowhere.
TEST(OutputViewLook, SpansArePaintedInTheirColours) {
    ConsoleHarness h;
    for (const char* colors : {"", "colors yellow navy"}) {
        SCOPED_TRACE(colors);
        if (*colors) h->run_line(colors);
        const QColor view_text = *colors ? QColor(Qt::yellow) : lime;
        h->print_output(QStringLiteral("\x1b[38;2;255;0;255m%1\x1b[0m%2\x1b[48;5;21m%3\x1b[0m")
                            .arg(QString(12, QLatin1Char('#')), QString(12, QLatin1Char('#')),
                                 QString(12, QLatin1Char('#'))));
        h->sync_output_view();
        OutputView* view = view_of(h);
        const qsizetype line = h->output_log().line_count() - 2;
        EXPECT_EQ(h->output_log().line(line), QString(36, QLatin1Char('#')));
        view->scroll_to_end();
        const QRect row = view->line_rect(line);
        ASSERT_FALSE(row.isEmpty());
        const QImage image = shot(view);
        const QSet<QRgb> painted = colors_in(image, row);
        EXPECT_TRUE(painted.contains(QColor(0xff, 0x00, 0xff).rgb())) << "no magenta text";
        EXPECT_TRUE(painted.contains(view_text.rgb())) << "no text in the view's colour";
        EXPECT_TRUE(painted.contains(QColor(0x00, 0x00, 0xff).rgb())) << "no blue background";
    }
}

// Bold text is drawn with the bold face, not only in its colour: the same characters light
// more of their cells than on a plain line.
TEST(OutputViewLook, BoldSpansAreDrawnBold) {
    ConsoleHarness h;
    const QString hashes(12, QLatin1Char('#'));
    h->print_output(QStringLiteral("\x1b[1m%1\x1b[0m").arg(hashes));
    h->print_output(hashes);
    h->sync_output_view();
    OutputView* view = view_of(h);
    const qsizetype plain = h->output_log().line_count() - 2, bold = plain - 1;
    ASSERT_EQ(h->output_log().line(bold), hashes);
    view->scroll_to_end();
    const QRect bold_row = view->line_rect(bold), plain_row = view->line_rect(plain);
    ASSERT_FALSE(bold_row.isEmpty());
    ASSERT_FALSE(plain_row.isEmpty());
    const QImage image = shot(view);
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1) | 0xFF000000u;
    const auto lit = [&](QRect row) {
        int n = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x) n += (image.pixel(x, y) | 0xFF000000u) != background;
        return n;
    };
    const int bold_lit = lit(bold_row), plain_lit = lit(plain_row);
    EXPECT_GT(bold_lit, plain_lit * 21 / 20) << "bold " << bold_lit << " against plain " << plain_lit;
}

// ---- read-only and assistive technology --------------------------------------------

TEST(OutputViewAccess, AssistiveTechnologyReadsTheText) {
    ConsoleHarness h;
    h->print_output("hello world");
    h->print_output("second", LineTag::Error);
    h->sync_output_view();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view_of(h));
    ASSERT_NE(iface, nullptr);
    QAccessibleTextInterface* text = iface->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(iface->state().readOnly);
    EXPECT_EQ(text->characterCount(), 19);
    EXPECT_EQ(text->text(0, 19), "hello world\nsecond\n");
    EXPECT_EQ(iface->text(QAccessible::Value), "hello world\nsecond\n");
    int start = 0, end = 0;
    EXPECT_EQ(text->textAtOffset(14, QAccessible::LineBoundary, &start, &end), "second\n");
    EXPECT_EQ(start, 12);
    EXPECT_EQ(text->textAtOffset(7, QAccessible::WordBoundary, &start, &end), "world");
    text->setSelection(0, 6, 11);
    EXPECT_EQ(view_of(h)->selected_text(), "world");
}

}  // namespace
}  // namespace corvane
