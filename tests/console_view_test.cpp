// The console view as a user sees it: long input wrapping at the edge with the cursor on
// screen, moving by rows, the colors of selections and scroll bars in both views, and
// text dropped into the view going where a paste goes.
#include "support/console_input.h"
#include "support/fixtures.h"
#include "ui/view_look.h"
#include "ui/views.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <functional>
#include <string>

namespace corvane {
namespace {

using testing::ConsoleHarness;
using testing::enter;
using testing::press;
using testing::type;

// The pointer is borrowed from the harness, so it must not outlive h, and nothing here deletes it.
ConsoleView* view_of(ConsoleHarness& h) {
    return h->console_text().data();
}

// Exposure belongs to the top-level window, hence view->window(). Grabs and geometry read before
// the window is exposed could show a layout that is not final. A failing ASSERT_TRUE returns from
// this helper alone; the calling test still goes on.
void show(QWidget* view) {
    view->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
}

// Goes the way a user's paste goes, through the clipboard and Ctrl+V, so whatever the clipboard
// held before is replaced.
void paste(ConsoleHarness& h, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(view_of(h), Qt::Key_V, Qt::ControlModifier);
}

// The document margin is a floating-point value; the cast cuts it to whole pixels for the integer
// arithmetic of the row and column checks.
int margin(QPlainTextEdit* view) {
    return static_cast<int>(view->document()->documentMargin());
}

// The rows of text painted in a color: for each band of pixel rows holding it, the
// rightmost pixel of the color.
std::vector<int> band_right_edges(const QImage& image, QRgb color) {
    // One entry per band, top to bottom. If the rightmost hits of five pixel rows are -1, 5, 9, -1
    // and 4, the result is {9, 4}: the 5 opens a band, the 9 widens it, the -1 closes it and the 4
    // opens the next.
    std::vector<int> edges;
    bool in_band = false;
    for (int y = 0; y < image.height(); ++y) {
        // -1 stands for a pixel row without the color, since 0 is a valid column.
        int right = -1;
        // The or forces the alpha byte to 255 before comparing, because qRgb gives opaque values
        // and an image format without alpha may leave that byte undefined.
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) | 0xFF000000u) == color) right = x;
        if (right >= 0 && !in_band) edges.push_back(right);
        // back() has an entry to refer to here: either the line above has just pushed one, or
        // in_band says that an earlier pixel row did. Two text rows with no blank pixel row
        // between them would count as one band.
        if (right >= 0) edges.back() = std::max(edges.back(), right);
        in_band = right >= 0;
    }
    return edges;
}

// Whether a color lies on the way from one color to another, no further than `most` of
// it (with a little room for rounding), and how far.
bool between(QColor c, QColor from, QColor to, double most, double* share = nullptr) {
    // The share is measured on the channel with the widest distance, which keeps rounding errors
    // small and the divisor away from zero. From black to lime that is green: (0, 128, 0) gives t
    // = 128 / 255, about 0.50, and passes a limit of 0.55, while (0, 200, 0) gives about 0.78 and
    // fails.
    const int dr = to.red() - from.red(), dg = to.green() - from.green(), db = to.blue() - from.blue();
    const int span = std::max({std::abs(dr), std::abs(dg), std::abs(db)});
    // Stays 0 when both end colors are equal; the color then has to match that one color within
    // the tolerance below.
    double t = 0;
    if (span > 0) {
        if (std::abs(dr) == span)
            t = double(c.red() - from.red()) / dr;
        else if (std::abs(dg) == span)
            t = double(c.green() - from.green()) / dg;
        else
            t = double(c.blue() - from.blue()) / db;
    }
    // Written before the verdict, so the caller gets the share for a rejected color too.
    if (share) *share = t;
    // All three channels must fit the same t within 3 steps of 255. A color with the right green
    // but a stray red is thereby rejected, though its t alone would pass.
    auto near = [&](int got, int base, int d) { return std::abs(got - (base + t * d)) <= 3; };
    return t >= -0.01 && t <= most + 0.01 && near(c.red(), from.red(), dr) &&
           near(c.green(), from.green(), dg) && near(c.blue(), from.blue(), db);
}

// ---- a long word wraps at the edge --------------------------------------------------------

struct LongInput {
    // Becomes the suffix of the test's name, so it has to be unique in the suite and made of
    // letters, digits or underscores.
    const char* name;
    // How the word gets into the input; the test body is the same whichever way is taken.
    std::function<void(ConsoleHarness&, const QString&)> enter_text;
    int length;
};

class LongWord : public ::testing::TestWithParam<LongInput> {};

TEST_P(LongWord, WrapsWithTheCursorOnScreen) {
    ConsoleHarness h;
    ConsoleView* view = view_of(h);
    show(view);
    const QString word(GetParam().length, QLatin1Char('x'));
    GetParam().enter_text(h, word);
    // Lets queued layout, scroll and paint events run before anything is measured.
    QCoreApplication::processEvents();
    ASSERT_EQ(h->input_region(), word);

    const int width = view->viewport()->width();
    const int advance = QFontMetrics(view->font()).horizontalAdvance(QLatin1Char('x'));
    // The 2 counts the prompt's characters. With an advance of 8 and 600 usable pixels, 600 typed
    // characters give 602 * 8 / 600 + 1 = 9 rows: eight full ones of 75 characters and a ninth
    // with the last two.
    const int expected_rows = (2 + GetParam().length) * advance / (width - 2 * margin(view)) + 1;
    const std::vector<int> rows = band_right_edges(view->viewport()->grab().toImage(), qRgb(0, 255, 0));
    // The grab holds just what is on screen, so a word with more rows than fit is held to the
    // visible number.
    const int shown = std::min(expected_rows, view->rows_on_screen());
    ASSERT_GE(static_cast<int>(rows.size()), shown) << "the word is not broken into rows";
    for (int right : rows) EXPECT_LT(right, width - margin(view) + 1) << "a row runs past the edge";
    // A maximum of 0 means there is nothing to scroll to sideways, which a word running on past
    // the edge would change.
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    // Joining the rows must give back the line exactly: no character lost, doubled or added where
    // a row breaks.
    EXPECT_EQ(view->row_texts(0).join(QString()), QStringLiteral("> ") + word);

    // The cursor at the end of the word is on screen; one more character keeps it there.
    EXPECT_TRUE(view->viewport()->rect().contains(view->cursorRect())) << "cursor off screen";
    QTest::keyClick(view, Qt::Key_X);
    EXPECT_TRUE(view->viewport()->rect().contains(view->cursorRect())) << "cursor off screen after a key";

    // After Enter the new prompt shows at the left, nothing scrolled sideways.
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(h->console_plain_text().endsWith(QStringLiteral("\n> ")));
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
    const QRect cursor = view->cursorRect();
    EXPECT_TRUE(view->viewport()->rect().contains(cursor));
    // Exactly behind the prompt, so this catches both a leftover sideways scroll and a cursor
    // placed by the old long line.
    EXPECT_EQ(cursor.left(),
              margin(view) + QFontMetrics(view->font()).horizontalAdvance(QStringLiteral("> ")));
}

// The paste brings all 3000 characters in one change, while keyClicks sends a key event for each
// character, so wrapping is also checked as the line grows.
INSTANTIATE_TEST_SUITE_P(
    Ways, LongWord,
    ::testing::Values(
        LongInput{"Pasted3000", [](ConsoleHarness& h, const QString& text) { paste(h, text); }, 3000},
        LongInput{"Typed600",
                  [](ConsoleHarness& h, const QString& text) { QTest::keyClicks(view_of(h), text); }, 600}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ConsoleViewRows, BreakAtWordsAndAfterSeparators) {
    ConsoleHarness h;
    ConsoleView* view = view_of(h);
    show(view);
    // Whole characters per row, rounded down. Measuring by one letter holds for a font whose
    // characters share one width.
    const int columns = (view->viewport()->width() - 2 * margin(view)) /
                        QFontMetrics(view->font()).horizontalAdvance(QLatin1Char('w'));
    QStringList words;
    // Runs until the words alone fill three rows; the prompt adds two more characters, so at least
    // three rows are certain. The growing numbers also make the rows' texts differ, which the
    // comparison with rows.back() below relies on.
    for (int i = 0; words.join(QLatin1Char(' ')).size() < 3 * columns; ++i)
        words << QStringLiteral("word%1").arg(i);
    paste(h, words.join(QLatin1Char(' ')));
    const QStringList rows = view->row_texts(0);
    ASSERT_GE(rows.size(), 3);
    for (const QString& row : rows) {
        // Trimmed because the space at which a row breaks may hang over the edge without being
        // visible.
        EXPECT_LE(row.trimmed().size(), columns);
        // A row may end in something other than a space only if it is the last one; elsewhere that
        // would mean a word was cut.
        EXPECT_TRUE(row == rows.back() || row.endsWith(QLatin1Char(' '))) << row.toStdString();
    }

    // Text after a line separator is painted on the next row, not cut off.
    QTest::keyClick(view, Qt::Key_Return);
    paste(h, QStringLiteral("abc") + QChar(0x2028) + QStringLiteral("########"));
    EXPECT_EQ(view->row_texts(1), (QStringList{QStringLiteral("> abc") + QChar(0x2028), "########"}));
    const QImage image = view->viewport()->grab().toImage();
    // The strip runs from the margin to the cursor, which stands behind the last #, so it covers
    // exactly the text painted after the separator.
    const QRect last_row(margin(view), view->cursorRect().top(), view->cursorRect().left() - margin(view),
                         view->row_height());
    // Counts pixels in the pure text color; the blended edges of smoothed glyphs do not match,
    // which is why the check asks for a modest number.
    int lime = 0;
    for (int y = last_row.top(); y <= last_row.bottom(); ++y)
        for (int x = last_row.left(); x < last_row.right(); ++x)
            lime += (image.pixel(x, y) | 0xFF000000u) == qRgb(0, 255, 0);
    EXPECT_GT(lime, 20) << "nothing painted after the separator";
    EXPECT_EQ(h->input_region(), QStringLiteral("abc") + QChar(0x2028) + QStringLiteral("########"));
}

// The mouse and the row keys go by the rows on screen.
TEST(ConsoleViewRows, ClicksAndRowKeysFollowTheWrappedRows) {
    ConsoleHarness h;
    ConsoleView* view = view_of(h);
    show(view);
    paste(h, QString(3000, QLatin1Char('x')));
    const int end = view->textCursor().position();
    // Starts at 2, the first position behind the prompt, and covers the middle and the end of the
    // one long line.
    for (int position : {2, 100, 1500, end - 40, end}) {
        QTextCursor target(view->document());
        target.setPosition(position);
        const QRect at = view->cursorRect(target);
        // The line has more rows than the view may show, and a click can reach just the visible
        // ones.
        if (!view->viewport()->rect().contains(at)) continue;
        // One pixel right of the character's left edge, so the nearest gap between characters is
        // the one at the wanted position.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(at.left() + 1, at.center().y()));
        EXPECT_EQ(view->textCursor().position(), position);
    }
    // A click in the scroll bar's groove pages by rows.
    QScrollBar* bar = view->verticalScrollBar();
    // Ensures that a page up from the bottom has its full distance to go; otherwise the bar would
    // stop at its minimum and the difference below would come out short.
    ASSERT_GT(bar->maximum(), bar->pageStep());
    bar->setValue(bar->maximum());
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(bar->value(), bar->maximum() - view->rows_on_screen());
    // Paging with the bar moved the view but not the cursor, so this key has to bring the end of
    // the text back on screen.
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the cursor at the end is not brought on screen";
    const QRect last = view->cursorRect();
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(view->cursorRect().top(), last.top()) << "Home left its row";
    // The last row of a wrapped line carries no prompt, so its start is the bare margin and not
    // the input start.
    EXPECT_EQ(view->cursorRect().left(), margin(view));
    // A row number that does not depend on scrolling: the first row shown plus the rows above the
    // cursor. With first row 12, cursor top 52, margin 4 and row height 16 this is 12 + 48 / 16 =
    // 15.
    const int row =
        view->first_visible_row() + (view->cursorRect().top() - margin(view)) / view->row_height();
    QTest::keyClick(view, Qt::Key_PageUp);
    const int paged =
        view->first_visible_row() + (view->cursorRect().top() - margin(view)) / view->row_height();
    // One row less than a screenful, so one row of the old page stays in sight.
    EXPECT_EQ(paged, row - (view->rows_on_screen() - 1));
    EXPECT_TRUE(view->viewport()->rect().contains(view->cursorRect()));
    const int paged_top = view->cursorRect().top();
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(view->cursorRect().top(), paged_top) << "End left its row";
    EXPECT_GT(view->cursorRect().left(), view->viewport()->width() / 2) << "End did not reach the row's end";
}

// Left and Right step over a character with its marks and shrink a selection to its end,
// as in any editor.
TEST(ConsoleViewRows, ArrowKeysStepByCharacters) {
    ConsoleHarness h;
    ConsoleView* view = view_of(h);
    QTest::keyClicks(view, "1");
    QTest::keyClick(view, Qt::Key_Return);
    paste(h, QStringLiteral("abe\u0301c"));  // "> 1\n> abéc", the é an e with a combining accent
    // The text before the input is "> 1", a line break and the prompt, with no a in it, so the
    // first a found is the pasted one.
    const int start = h->console_plain_text().indexOf(QLatin1Char('a'));
    auto at = [&] { return view->cursor_position(); };
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int position, anchor;  // relative to the a
    };
    // Relative to the a, the e is at 2, its accent at 3, the c at 4 and the end at 5. Position 3
    // must not turn up, as it would split the e from its accent. With 1 to 4 selected, a plain
    // Right lands on 4, the selection's right end; with 2 to 4 selected, a plain Left lands on 2
    // and does not move on to 1.
    for (const Step& step :
         {Step{Qt::Key_Left, Qt::NoModifier, 4, 4}, Step{Qt::Key_Left, Qt::NoModifier, 2, 2},
          Step{Qt::Key_Right, Qt::NoModifier, 4, 4}, Step{Qt::Key_Left, Qt::ShiftModifier, 2, 4},
          Step{Qt::Key_Left, Qt::ShiftModifier, 1, 4}, Step{Qt::Key_Right, Qt::NoModifier, 4, 4},
          Step{Qt::Key_Left, Qt::ShiftModifier, 2, 4}, Step{Qt::Key_Left, Qt::NoModifier, 2, 2}}) {
        QTest::keyClick(view, step.key, step.modifiers);
        EXPECT_EQ(at() - start, step.position);
        EXPECT_EQ(view->anchor_position() - start, step.anchor);
    }
    // From the input start into the prompt (the key guard brings the cursor back first).
    QTest::keyClick(view, Qt::Key_Home);
    QTest::keyClick(view, Qt::Key_Left);
    // One step back from the input start is between the prompt's > and its space, so the prompt
    // can be entered with the cursor.
    EXPECT_EQ(at(), start - 1);
}

// Shift+Ctrl+Left and Shift+Ctrl+Right select by words through earlier lines too, across
// line ends, as they do in the input; Ctrl+Left and Ctrl+Right there end the selection at
// the next word.
TEST(ConsoleViewRows, WordMovesReachEarlierLines) {
    ConsoleHarness h;
    ConsoleView* view = view_of(h);
    for (const char* line : {"x = 1", "y_2 = x"}) {
        QTest::keyClicks(view, line);
        QTest::keyClick(view, Qt::Key_Return);
    }
    QTest::keyClicks(view, "z");
    ASSERT_EQ(h->console_plain_text(), "> x = 1\n> y_2 = x\n> z");
    // Selects back to 18, the start of the row, and not to 20, the input start: with Shift the
    // prompt is taken too.
    QTest::keyClick(view, Qt::Key_Home, Qt::ShiftModifier);
    ASSERT_EQ(view->cursor_position(), 18);
    ASSERT_EQ(view->anchor_position(), 21);
    const Qt::KeyboardModifiers word = Qt::ControlModifier;
    const Qt::KeyboardModifiers select = Qt::ControlModifier | Qt::ShiftModifier;
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int position, anchor;
    };
    // The second line starts at 8 and its line break is at 17. Going left, the stops are 17 (line
    // end), 16 (x), 14 (=), 10 (y_2, one word with its underscore and digit), 8 (the prompt) and 7
    // (the first line's end). The anchor stays at 21 through all Shift moves. The last step,
    // without Shift, goes a word left from the cursor at 10 and drops the selection.
    for (const Step& step : {Step{Qt::Key_Left, select, 17, 21}, Step{Qt::Key_Left, select, 16, 21},
                             Step{Qt::Key_Left, select, 14, 21}, Step{Qt::Key_Left, select, 10, 21},
                             Step{Qt::Key_Left, select, 8, 21}, Step{Qt::Key_Left, select, 7, 21},
                             Step{Qt::Key_Left, select, 6, 21}, Step{Qt::Key_Right, select, 7, 21},
                             Step{Qt::Key_Right, select, 8, 21}, Step{Qt::Key_Right, select, 10, 21},
                             Step{Qt::Key_Right, select, 14, 21}, Step{Qt::Key_Left, select, 10, 21},
                             Step{Qt::Key_Left, word, 8, 8}}) {
        QTest::keyClick(view, step.key, step.modifiers);
        EXPECT_EQ(view->cursor_position(), step.position);
        EXPECT_EQ(view->anchor_position(), step.anchor);
    }
}

// Text an input method is still composing shows at the cursor before it goes in.
TEST(ConsoleViewRows, TextBeingComposedShowsAtTheCursor) {
    ConsoleHarness h;
    ConsoleView* view = view_of(h);
    show(view);
    const QFontMetrics fm(view->font());
    // Starts 2 pixels behind the insertion point so that the cursor, drawn in the same color, is
    // not counted, and ends just before the place where the cursor stands after two characters.
    const QRect composed(margin(view) + fm.horizontalAdvance(QStringLiteral("> ")) + 2,
                         view->cursorRect().top(), fm.horizontalAdvance(QStringLiteral("##")) - 2,
                         view->row_height());
    auto lime_in = [&] {
        const QImage image = view->viewport()->grab().toImage();
        int lime = 0;
        for (int y = composed.top(); y <= composed.bottom(); ++y)
            for (int x = composed.left(); x <= composed.right(); ++x)
                lime += (image.pixel(x, y) | 0xFF000000u) == qRgb(0, 255, 0);
        return lime;
    };
    // With nothing there beforehand, the pixels counted later must come from the composed text.
    ASSERT_EQ(lime_in(), 0);
    // The attribute puts the cursor behind both composed characters; its length of 1 keeps the
    // cursor visible, where 0 would hide it.
    QInputMethodEvent composing(QStringLiteral("##"),
                                {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 2, 1)});
    QApplication::sendEvent(view, &composing);
    // The composed text is painted but not yet part of the text, so reading the console must not
    // return it.
    EXPECT_EQ(h->console_plain_text(), "> ");
    EXPECT_GT(lime_in(), 20) << "the text being composed is not shown";
    // An event without composing text ends the composition, and its commit string is what really
    // goes in.
    QInputMethodEvent done;
    done.setCommitString(QStringLiteral("##"));
    QApplication::sendEvent(view, &done);
    EXPECT_EQ(h->console_plain_text(), "> ##");
    EXPECT_GT(lime_in(), 20);
}

// ---- colors ------------------------------------------------------------------------------

struct ColorCase {
    const char* name;
    const char* line;  // the colors line, or empty for the default
    QColor text, background;
};

const ColorCase color_cases[] = {
    {"Default", "", QColor(0, 255, 0), QColor(0, 0, 0)},
    {"YellowOnNavy", "colors yellow navy", QColor(255, 255, 0), QColor(0, 0, 128)}};

class Colors : public ::testing::TestWithParam<ColorCase> {};

// A selection shows reversed, in the view's own two colors.
TEST_P(Colors, SelectionsInViewColors) {
    ConsoleHarness h;
    if (*GetParam().line) h->run_line(GetParam().line);
    const QString hashes(20, QLatin1Char('#'));
    h->print_output(hashes);
    h->sync_output_view();
    OutputView* output = h->output_text().data();
    ConsoleView* console = view_of(h);
    show(output);
    show(console);
    output->scroll_rows(-1000);
    output->select(0, 10);
    QTest::keyClicks(console, hashes);
    // textCursor() returns a copy, so moving it selects nothing in the view until setTextCursor
    // hands it back.
    QTextCursor selection = console->textCursor();
    selection.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 10);
    console->setTextCursor(selection);

    const int cell = QFontMetrics(console->font()).horizontalAdvance(QLatin1Char('#'));
    // Eight of the ten selected cells, starting one pixel in, so the edges of the selection and a
    // cursor at its end stay out of the sample.
    const QRect output_cells(output->line_rect(0).left() + 1, output->line_rect(0).top(), 8 * cell,
                             output->row_height());
    QTextCursor from = console->textCursor();
    from.setPosition(selection.selectionStart());
    const QRect console_cells(console->cursorRect(from).left() + 1, console->cursorRect(from).top(), 8 * cell,
                              console->row_height());
    for (auto [view, cells] : {std::pair<QWidget*, QRect>{output->viewport(), output_cells},
                               std::pair<QWidget*, QRect>{console->viewport(), console_cells}}) {
        SCOPED_TRACE(view == output->viewport() ? "output view" : "console view");
        const QImage image = view->grab().toImage();
        int fill = 0, ink = 0;
        for (int y = cells.top(); y <= cells.bottom(); ++y) {
            for (int x = cells.left(); x <= cells.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Smoothed glyph edges may have any blend of the two colors, hence the full range
                // of 1.0. A highlight color from the platform's palette would lie off that line
                // and fail.
                ASSERT_TRUE(between(c, GetParam().background, GetParam().text, 1.0))
                    << "a selected pixel of color " << c.name().toStdString() << " at " << x << "," << y;
                fill += c == GetParam().text;
                ink += c == GetParam().background;
            }
        }
        // Text and background swap roles in a selection: the area is filled with the text color
        // and the strokes are left in the background color.
        EXPECT_GT(fill, cells.width() * cells.height() / 3)
            << "the selection is not filled in the text color";
        EXPECT_GT(ink, 10) << "no glyph drawn in the background color";
    }
}

// The scroll bars are dark on a dark view, in shades of its colors.
TEST_P(Colors, ScrollBarsNearBackground) {
    ConsoleHarness h;
    if (*GetParam().line) h->run_line(GetParam().line);
    for (QAbstractScrollArea* view : {static_cast<QAbstractScrollArea*>(h->output_text().data()),
                                      static_cast<QAbstractScrollArea*>(view_of(h))}) {
        SCOPED_TRACE(view == h->output_text().data() ? "output view" : "console view");
        show(view);
        const QImage image = view->verticalScrollBar()->grab().toImage();
        // An empty image would let the pixel loops pass without looking at a single pixel.
        ASSERT_FALSE(image.isNull());
        QSet<QRgb> shades;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // At most 55 percent of the way to the text color: for lime on black, a green up
                // to about 142 with the slack in between().
                ASSERT_TRUE(between(c, GetParam().background, GetParam().text, 0.55))
                    << "scroll bar pixel " << c.name().toStdString() << " at " << x << "," << y;
                shades.insert(c.rgb());
            }
        }
        EXPECT_GE(shades.size(), 2) << "groove and handle look the same";
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, Colors, ::testing::ValuesIn(color_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- dropped text -------------------------------------------------------------------------

struct DropCase {
    const char* name;
    // The line counts from 1, the column from 0 with the prompt included, so {2, 3} lies between
    // the a and the b of "> ab".
    TextPosition at;        // where the text is dropped
    QString expected_text;  // the whole console view afterwards
};

class Drop : public ::testing::TestWithParam<DropCase> {};

// Dropped text goes where pasted text goes: into the input region, at the input start when
// dropped on an earlier line.
TEST_P(Drop, GoesIntoTheInputRegion) {
    ConsoleHarness h;
    ConsoleView* view = view_of(h);
    show(view);
    QTest::keyClicks(view, "6*7");
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClicks(view, "ab");
    // line_start takes a line number from 0, hence the - 1. For {2, 3} the second line starts at
    // 6, which gives position 9.
    const QRect at = view->position_rect(view->line_start(GetParam().at.line - 1) + GetParam().at.column);
    QMimeData data;
    data.setText("xyz");
    const QPoint point(at.left() + 1, at.center().y());
    // A drop is delivered as enter, move and drop, in this order, and to the viewport as the
    // widget under the mouse. This variable hides the helper enter() for the rest of the test.
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    EXPECT_EQ(h->console_plain_text(), GetParam().expected_text);
    QTest::keyClick(view, Qt::Key_Return);
    // section with -1 takes what follows the last prompt, such as xyzab. Finding it in the history
    // shows that the dropped text became real input and was not merely displayed.
    EXPECT_EQ(h->history().back(), GetParam().expected_text.section(QStringLiteral("\n> "), -1));
}

INSTANTIATE_TEST_SUITE_P(Places, Drop,
                         ::testing::Values(DropCase{"OnAnEarlierLine", {1, 3}, "> 6*7\n> xyzab"},
                                           DropCase{"OnThePrompt", {2, 0}, "> 6*7\n> xyzab"},
                                           DropCase{"InsideTheInput", {2, 3}, "> 6*7\n> axyzb"}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- what a paste brings -----------------------------------------------------------------

struct PasteCase {
    const char* name;
    // A function and not an object, because the clipboard takes ownership of what it is given and
    // the test needs fresh data for each of its two key sequences.
    std::function<QMimeData*()> data;  // what the clipboard holds
    QString expected_input;            // behind the prompt after "ab", all selected, the paste
};

// The caller owns the result until it is passed to the clipboard. Formats are added in the order
// listed, which is the order of preference they are offered in.
QMimeData* with_formats(std::initializer_list<std::pair<const char*, const char*>> formats) {
    auto* data = new QMimeData;
    for (const auto& [mime, bytes] : formats) data->setData(QString::fromLatin1(mime), QByteArray(bytes));
    return data;
}

class Paste : public ::testing::TestWithParam<PasteCase> {};

// Only plain text goes in, as it is; a clipboard that brings none (empty, a picture, an
// empty text) changes nothing, selected text included, and the program goes on.
TEST_P(Paste, PlainTextOnly) {
    // Both paste shortcuts go through the same steps, each with a harness of its own so that text
    // and history start afresh.
    for (const auto keys : {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}) {
        ConsoleHarness h;
        ConsoleView* view = view_of(h);
        show(view);
        enter(h, "6*7");
        type(h, "ab");
        QGuiApplication::clipboard()->setMimeData(GetParam().data());
        // Selecting all first makes the paste a replacement: plain text takes the place of ab,
        // while the earlier line and the prompt stay although they were selected as well.
        press(h, Qt::Key_A, Qt::ControlModifier);
        QTest::keySequence(view, keys);
        EXPECT_EQ(h->console_plain_text(), "> 6*7\n> " + GetParam().expected_input)
            << keys.toString().toStdString();
        press(h, Qt::Key_Return);
        EXPECT_EQ(h->history().back(), GetParam().expected_input);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clipboards, Paste,
    ::testing::Values(PasteCase{"Empty", [] { return new QMimeData; }, "ab"},
                      PasteCase{"PictureOnly",
                                [] {
                                    return with_formats({{"image/png", "\x89PNG"}});
                                },
                                "ab"},
                      PasteCase{"EmptyText",
                                [] {
                                    // Plain text is on offer here but empty. Inserting it would
                                    // replace the selected ab with nothing, so the expected ab
                                    // shows that the paste was left alone.
                                    return with_formats({{"text/plain", ""}});
                                },
                                "ab"},
                      PasteCase{"HtmlOnly",
                                [] {
                                    return with_formats({{"text/html", "<b>x</b>"}});
                                },
                                "ab"},
                      PasteCase{"Text",
                                [] {
                                    return with_formats({{"text/plain", "x = 1"}});
                                },
                                "x = 1"},
                      // Markdown offered first, plain text too: the text as written, not as rendered.
                      PasteCase{
                          "MarkdownFirst",
                          [] {
                              // Rendering the markdown would drop the asterisks and leave a bare
                              // x, so the expected text tells the two formats apart.
                              return with_formats({{"text/markdown", "**x**"}, {"text/plain", "**x**"}});
                          },
                          "**x**"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- the cursor, zoom, the new prompt, select-all ----------------------------------------

const QColor default_text(0x00, 0xFF, 0x00);  // lime

// The cursor is drawn in the text color at the insertion point.
TEST(ConsoleView, CursorDrawnInTextColorAtInsertion) {
    ConsoleHarness h;
    EXPECT_EQ(testing::drawn_cursor_color(*h), default_text);
    struct Step {
        QString line;
        QColor color;
    };
    for (const Step& step :
         {Step{"colors red", QColor(0xFF, 0, 0)}, Step{"colors yellow navy", QColor(0xFF, 0xFF, 0)},
          Step{"colors", default_text}}) {
        enter(h, step.line);
        type(h, "ab");
        EXPECT_EQ(testing::drawn_cursor_color(*h), step.color) << step.line.toStdString();
        // The two characters must go again, or the next colors line would be typed behind them and
        // run as another command.
        press(h, Qt::Key_Backspace);
        press(h, Qt::Key_Backspace);
    }
    // Where it is drawn: one narrow column at the insertion point, the height of a line.
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flash_time = hints->cursorFlashTime();
    // A flash time of 0 stops the blinking, so the grab cannot fall into a moment when the cursor
    // is hidden. The setting holds for the whole application, which is why the old value is put
    // back after the grab.
    hints->setCursorFlashTime(0);
    h->console_text()->setFocus();
    ASSERT_TRUE(h->console_text()->hasFocus());
    press(h, Qt::Key_Home);
    const QRect at = h->console_text()->cursorRect();
    const QImage image = h->console_text()->viewport()->grab().toImage();
    hints->setCursorFlashTime(flash_time);
    int drawn = 0;
    // Every pixel of the column must have the text color for the count to reach the full height.
    // The last step above restored the default colors, so lime is the color to look for.
    for (int y = at.top(); y <= at.bottom(); ++y) drawn += image.pixelColor(at.left(), y) == default_text;
    EXPECT_EQ(drawn, at.height()) << "the cursor column at x " << at.left();
}

TEST(ConsoleView, NeitherWheelNorKeysZoom) {
    ConsoleHarness h;
    for (int i = 0; i < 60; ++i) enter(h, "");
    QPlainTextEdit* view = h->console_text().data();
    const QFont font = view->font();
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF at(view->viewport()->rect().center());
        // An angle delta of 120 is one notch of an ordinary wheel, and a positive value scrolls
        // towards the top. The pixel delta stays empty, as with a plain mouse.
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &event);
    };
    bar->setValue(bar->maximum());
    wheel(120, Qt::NoModifier);
    // The distance of one plain notch, measured from the bottom where there is room to move up, is
    // the yardstick for the Ctrl wheel below.
    const int plain_step = bar->maximum() - bar->value();
    ASSERT_GT(plain_step, 0);
    for (int delta : {120, -120, 360}) {
        bar->setValue(bar->maximum());
        wheel(delta, Qt::ControlModifier);
        EXPECT_EQ(view->font(), font) << "wheel " << delta;
        EXPECT_EQ(view->font().pointSizeF(), font.pointSizeF());
    }
    // Ctrl with the wheel scrolls as the wheel alone does.
    bar->setValue(bar->maximum());
    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(bar->maximum() - bar->value(), plain_step);
    const QString text = h->console_plain_text();
    for (const QKeySequence& zoom :
         {QKeySequence(QKeySequence::ZoomIn), QKeySequence(QKeySequence::ZoomOut)}) {
        // A standard key can have several bindings on a platform; the sequence holds the first,
        // and its key and modifiers are sent as one press.
        const QKeyCombination key = zoom[0];
        press(h, key.key(), key.keyboardModifiers());
        EXPECT_EQ(view->font(), font) << zoom.toString().toStdString();
    }
    // The zoom keys must not type their + or - into the input either.
    EXPECT_EQ(h->console_plain_text(), text);
}

TEST(ConsoleView, NewPromptScrollsTheConsoleViewToTheEnd) {
    ConsoleHarness h;
    for (int i = 0; i < 60; ++i) enter(h, "");
    QScrollBar* bar = h->console_text()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Moves the view and not the cursor, as a user reading earlier lines would leave it.
    bar->setValue(0);
    press(h, Qt::Key_Return);
    EXPECT_EQ(bar->value(), bar->maximum());
}

// ---- selecting and copying ----------------------------------------------------------------

TEST(ConsoleView, KeyboardSelectAllAndCopy) {
    ConsoleHarness h;
    enter(h, "6*7");
    type(h, "pending");
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A known text shows whether the platform has a working clipboard at all, and keeps an old
    // content from passing for the result of the copy.
    clipboard->setText("sentinel");
    ASSERT_EQ(clipboard->text(), "sentinel") << "the platform offers no clipboard";
    press(h, Qt::Key_A, Qt::ControlModifier);
    press(h, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "> 6*7\n> pending");
    EXPECT_EQ(h->console_plain_text(), "> 6*7\n> pending");
    // Ctrl+C with a selection copies and does nothing else: the pending input is neither run nor
    // entered in the history.
    EXPECT_EQ(h->history(), QStringList{"6*7"});
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// Entered lines become the log's rows: the editor's document keeps only the prompt and the
// input, while the text, positions, clicks, keys, selections and what a screen reader reads
// still take the whole text, earlier lines first.
TEST(ConsoleView, EarlierLinesLiveInTheLog) {
    ConsoleHarness h;
    ConsoleView* view = view_of(h);
    show(view);
    for (const char* line : {"1+1", "'two words'", "3"}) enter(h, line);
    type(h, "ab");
    const QString whole = QStringLiteral("> 1+1\n> 'two words'\n> 3\n> ab");
    // Three entered lines have left the document, and its one remaining block is the prompt with
    // the input. The document's own positions thus differ from the view's, which count from the
    // start of the whole text.
    EXPECT_EQ(view->document()->blockCount(), 1);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("> ab"));
    EXPECT_EQ(view->log_lines(), 3);
    EXPECT_EQ(view->plain_text(), whole);
    EXPECT_EQ(view->character_count(), whole.size());
    EXPECT_EQ(view->line_count(), 4);
    EXPECT_EQ(view->row_count(), 4);
    EXPECT_EQ(h->input_start(), (TextPosition{4, 2}));
    // row_texts counts lines from 0, whereas TextPosition counts them from 1, so both this line
    // and {2, 3} below mean the second line.
    EXPECT_EQ(view->row_texts(1), QStringList{"> 'two words'"});
    const int two = static_cast<int>(whole.indexOf(QStringLiteral("two")));
    EXPECT_EQ(view->text_position(two), (TextPosition{2, 3}));
    EXPECT_EQ(view->position_of({2, 3}), two);

    // A click on an earlier line puts the cursor there; a drag selects in it; the selection
    // is copied and read out as it stands.
    const QRect at = view->position_rect(two);
    // "two words'" has ten characters, so this is the end of the second line, just before its line
    // break.
    const QRect end = view->position_rect(two + 10);
    EXPECT_TRUE(view->viewport()->rect().contains(at.center()));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(at.left() + 1, at.center().y()));
    EXPECT_EQ(view->cursor_position(), two);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(at.left() + 1, at.center().y()));
    QTest::mouseMove(view->viewport(), QPoint(end.left() + 1, end.center().y()));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                        QPoint(end.left() + 1, end.center().y()));
    EXPECT_EQ(view->selected_text(), QStringLiteral("two words'"));
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(reader && reader->textInterface());
    EXPECT_EQ(reader->textInterface()->characterCount(), whole.size());
    EXPECT_EQ(reader->textInterface()->text(0, static_cast<int>(whole.size())), whole);
    // The drag ended at this position, so the cursor is at the far end and the anchor at two.
    EXPECT_EQ(reader->textInterface()->cursorPosition(), two + 10);
    // Started at -1, which is no valid position, so a selection call that fills in nothing cannot
    // pass.
    int from = -1, to = -1;
    reader->textInterface()->selection(0, &from, &to);
    EXPECT_EQ(std::pair(from, to), std::pair(two, two + 10));
    press(h, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("two words'"));
    // Shift+Page Down from there reaches into the input: one selection across both.
    QTest::keyClick(view, Qt::Key_PageDown, Qt::ShiftModifier);
    // Fewer rows follow than a page holds, so the cursor goes to the very end and the selection
    // runs from the log into the input.
    EXPECT_EQ(view->selected_text(), whole.mid(two));
    // Typing acts on the input only, as before.
    type(h, "x");
    // The selection also covered parts of the log, yet the typed x replaces just the selected
    // input ab; the entered lines stay whole.
    EXPECT_EQ(view->plain_text(), QStringLiteral("> 1+1\n> 'two words'\n> 3\n> x"));
    // A triple click takes an earlier line with its line break.
    const QRect first = view->position_rect(3);
    // Position 3 is the + in "> 1+1", which counts as a word of its own beside the digits. The
    // single click that follows at the same point completes the triple click.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    EXPECT_EQ(view->selected_text(), QStringLiteral("+"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    EXPECT_EQ(view->selected_text(), QStringLiteral("> 1+1\n"));
}

}  // namespace
}  // namespace corvane
