// What assistive technology (a screen reader) is told and can ask, headless: the changes of
// the output view's text as events carry them, the views' names, the reading position and
// what is announced when a line ends. Qt sends no event without a bridge to the bus, so the
// events themselves, on the real bus, are tried in tests/x11/accessibility.sh, and what a
// screen reader says in tests/x11/screen-reader.sh.
#include "support/fixtures.h"
#include "ui/line_announcer.h"
#include "ui/output_view_accessible.h"
#include "ui/views.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QTest>

#include <climits>
#include <functional>
#include <vector>

namespace corvane {
namespace {

using testing::ConsoleHarness;

QAccessibleInterface* accessible(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(iface, nullptr);
    return iface;
}

// The closest object above that presents itself as a window.
QAccessibleInterface* nearest_window(QAccessibleInterface* iface) {
    for (iface = iface->parent(); iface; iface = iface->parent())
        if (iface->role() == QAccessible::Window) return iface;
    return nullptr;
}

// ---- the output view's text changes ---------------------------------------------------

// Each change is told from where it starts, and bounded.
TEST(OutputTextChange, ToldFromItsStartAndBounded) {
    const QString huge(3'000'000, QLatin1Char('x'));
    // A character outside the basic plane straddling the cut.
    const QString pair_at_cut =
        QString(event_chars - 1, QLatin1Char('y')) + QString::fromUcs4(U"\U0001F600") + "z";
    struct Case {
        const char* name;
        std::function<void(OutputLog&, const OutputLog::Version& snapshot)> change;
        qsizetype at;
        QString removed;
        QString inserted;
    };
    // Each starts from "kept\n" + "later\n", with a snapshot taken after "kept\n".
    const std::vector<Case> cases = {
        {"a print", [](OutputLog& log, auto&) { log.append_line(u"hello", LineTag::None); }, 11, "",
         "hello\n"},
        {"one huge print", [&](OutputLog& log, auto&) { log.append_line(huge, LineTag::Info); }, 11, "",
         huge.left(event_chars)},
        {"a pair at the cut", [&](OutputLog& log, auto&) { log.append_line(pair_at_cut, LineTag::None); }, 11,
         "", pair_at_cut.left(event_chars - 1)},
        {"a restored snapshot", [](OutputLog& log, auto& snapshot) { log.reset_to(snapshot, u"\n"); }, 5,
         "later\n", "\n"},
        {"everything replaced",
         [&](OutputLog& log, auto&) {
             log.clear();
             log.append(huge, LineTag::None);
         },
         0, "kept\nlater\n", huge.left(event_chars)},
        {"nothing", [](OutputLog&, auto&) {}, 11, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputLog log;
        log.append_line(u"kept", LineTag::None);
        const OutputLog::Version snapshot = log.version();
        log.append_line(u"later", LineTag::Error);
        const OutputLog::Version before = log.version();
        c.change(log, snapshot);
        const TextChange change = text_change(before, log);
        EXPECT_EQ(change.at, c.at);
        EXPECT_EQ(change.removed, c.removed);
        EXPECT_EQ(change.inserted, c.inserted);
        EXPECT_LE(change.inserted.size(), event_chars);
    }
}

// ---- names and windows -------------------------------------------------------------------

TEST(AccessibleViews, BothViewsAreNamedAndDescribed) {
    ConsoleHarness h;
    const std::vector<std::pair<QWidget*, QString>> views = {{h->output_text().data(), "Output"},
                                                             {h->console_text().data(), "Console"}};
    for (const auto& [view, name] : views) {
        QAccessibleInterface* iface = accessible(view);
        EXPECT_EQ(iface->role(), QAccessible::EditableText);
        EXPECT_EQ(iface->text(QAccessible::Name), name);
        EXPECT_GE(iface->text(QAccessible::Description).size(), 20) << name.toStdString();
    }
}

// The nearest window of each view is its own, in both programs.
TEST(AccessibleViews, NearestWindowIsItsOwn) {
    for (const BuildProfile* profile : {&console_profile(), &console_plain_profile()}) {
        ConsoleHarness h(*profile);
        SCOPED_TRACE(profile->frameless ? "console" : "console-plain");
        const std::vector<std::pair<QWidget*, QWidget*>> pairs = {
            {h->output_text().data(), h->output_window().data()},
            {h->console_text().data(), h->console_window().data()}};
        for (const auto& [view, window] : pairs) {
            QAccessibleInterface* nearest = nearest_window(accessible(view));
            ASSERT_NE(nearest, nullptr);
            EXPECT_EQ(nearest->object(), window);
            EXPECT_EQ(nearest->text(QAccessible::Name), window->windowTitle());
            // Nothing between the window and the view poses as a window or a frame.
            for (QAccessibleInterface* i = accessible(view)->parent(); i && i != nearest; i = i->parent())
                EXPECT_EQ(i->role(), QAccessible::Client) << i->object()->metaObject()->className();
        }
    }
}

// ---- the output view's text interface --------------------------------------------------------

TEST(AccessibleOutput, AttributeRunsHoldTheirOffset) {
    ConsoleHarness h;
    h->print_output("Corvane v1.0.0");
    h->print_output("second", "error");
    h->sync_output_view();
    QAccessibleTextInterface* text = accessible(h->output_text().data())->textInterface();
    ASSERT_NE(text, nullptr);
    const int size = text->characterCount();
    for (int offset : {0, 7, 13, 14, 15, size - 1}) {
        int start = -2, end = -2;
        text->attributes(offset, &start, &end);
        EXPECT_LE(start, offset);
        EXPECT_GT(end, offset);
    }
}

// ---- the reading position ---------------------------------------------------------------------

class ReadingPosition : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 100; ++i) h->print_output(QStringLiteral("line %1").arg(i));
        h->sync_output_view();
        view()->resize(400, 300);
        view()->sync();
    }
    OutputView* view() { return h->output_text().data(); }
    qsizetype line_start(qsizetype line) { return h->output_log().line_start(line); }
    int caret() { return accessible(view())->textInterface()->cursorPosition(); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(view(), k, mods); }

    ConsoleHarness h;
};

// Keys move it line by line while the view scrolls as before.
TEST_F(ReadingPosition, KeysMoveItLineByLine) {
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        qsizetype line;  // the reading position's line afterwards, at its start
        qsizetype top;   // the first line shown afterwards
    };
    const std::vector<Step> steps = {
        {Qt::Key_Home, Qt::ControlModifier, 0, 0},
        {Qt::Key_Down, {}, 1, 1},
        {Qt::Key_Down, {}, 2, 2},
        {Qt::Key_Up, {}, 1, 1},
        {Qt::Key_Up, {}, 0, 0},
        {Qt::Key_Up, {}, 0, 0},
    };
    for (const Step& s : steps) {
        key(s.key, s.mods);
        EXPECT_EQ(view()->reading_position(), line_start(s.line)) << "after key " << s.key;
        EXPECT_EQ(caret(), line_start(s.line));
        EXPECT_EQ(view()->first_visible_line(), s.top) << "after key " << s.key;
    }
    // A page down moves it as far as the view scrolls.
    const qsizetype top = view()->first_visible_line();
    key(Qt::Key_PageDown);
    const qsizetype paged = view()->first_visible_line() - top;
    EXPECT_GT(paged, 3);
    EXPECT_EQ(view()->reading_position(), line_start(paged));
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view()->reading_position(), h->output_log().size());
    EXPECT_TRUE(view()->at_end());
}

// New output puts it at the end, where the view follows it: Up reads the newest line, even
// when the old position is still on screen.
TEST_F(ReadingPosition, AfterOutputUpReadsNewestLine) {
    ASSERT_TRUE(view()->at_end());
    EXPECT_EQ(view()->reading_position(), h->output_log().size());
    const qsizetype top = view()->first_visible_line();
    key(Qt::Key_Up);
    EXPECT_EQ(view()->reading_position(), line_start(99));
    EXPECT_EQ(view()->first_visible_line(), top - 1) << "the view scrolls by one row, as before";
    key(Qt::Key_Up);
    h->print_output("newest");
    h->sync_output_view();
    EXPECT_EQ(caret(), h->output_log().size());
    key(Qt::Key_Up);
    EXPECT_EQ(view()->reading_position(), line_start(100));
}

// Characters, words and the ends of a row, as a text view moves its caret, and the text
// interface's pieces at each place (what a screen reader speaks and spells).
TEST_F(ReadingPosition, CharactersWordsAndRowEnds) {
    h->print_output("alpha beta, gamma");
    h->sync_output_view();
    const qsizetype line = line_start(100);
    QAccessibleTextInterface* text = accessible(view())->textInterface();
    key(Qt::Key_Up);
    ASSERT_EQ(view()->reading_position(), line);
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        qsizetype at;  // in the line afterwards
    };
    const std::vector<Step> steps = {
        {Qt::Key_Right, {}, 1},
        {Qt::Key_Right, {}, 2},
        {Qt::Key_Right, Qt::ControlModifier, 5},   // the end of "alpha"
        {Qt::Key_Right, Qt::ControlModifier, 10},  // the end of "beta"
        {Qt::Key_Right, Qt::ControlModifier, 17},  // the end of "gamma", the line's end
        {Qt::Key_Left, Qt::ControlModifier, 12},   // the start of "gamma"
        {Qt::Key_Left, Qt::ControlModifier, 6},    // the start of "beta"
        {Qt::Key_Left, {}, 5},
        {Qt::Key_End, {}, 17},
        {Qt::Key_Home, {}, 0},
        {Qt::Key_Left, {}, -1},  // back over the line break, onto the line before
    };
    for (const Step& s : steps) {
        key(s.key, s.mods);
        EXPECT_EQ(view()->reading_position(), line + s.at) << "after key " << s.key << " " << s.mods;
    }
    int start = 0, end = 0;
    EXPECT_EQ(text->textAtOffset(static_cast<int>(line + 7), QAccessible::CharBoundary, &start, &end), "e");
    EXPECT_EQ(text->textAtOffset(static_cast<int>(line + 7), QAccessible::WordBoundary, &start, &end),
              "beta");
    EXPECT_EQ(start, line + 6);
    EXPECT_EQ(text->textAfterOffset(static_cast<int>(line + 7), QAccessible::WordBoundary, &start, &end),
              ",");
    EXPECT_EQ(text->textBeforeOffset(static_cast<int>(line + 7), QAccessible::WordBoundary, &start, &end),
              " ");
    EXPECT_EQ(text->textAtOffset(static_cast<int>(line + 7), QAccessible::LineBoundary, &start, &end),
              "alpha beta, gamma\n");
}

// A wrapped line is read row by row: the text interface's lines are the rows, Down keeps
// its place across, Page Down lands on the row it reached, and Home and End go to the ends
// of the row.
TEST_F(ReadingPosition, WrappedLineReadsRowByRow) {
    QStringList words;
    for (int i = 0; i < 600; ++i) words << QStringLiteral("w%1").arg(i, 3, 10, QLatin1Char('0'));
    h->print_output(words.join(QLatin1Char(' ')));
    h->sync_output_view();
    const qsizetype line = line_start(100);
    const QStringList rows = view()->row_texts(100);
    ASSERT_GT(rows.size(), 2 * view()->height() / view()->row_height());
    QAccessibleTextInterface* text = accessible(view())->textInterface();
    std::vector<qsizetype> starts{line};
    for (const QString& row : rows) starts.push_back(starts.back() + row.size());
    int start = 0, end = 0;
    for (int r : {0, 1, static_cast<int>(rows.size()) - 1}) {
        const QString got =
            text->textAtOffset(static_cast<int>(starts[r] + 2), QAccessible::LineBoundary, &start, &end);
        EXPECT_EQ(got, r + 1 < rows.size() ? rows[r] : rows[r] + "\n") << "row " << r;
        EXPECT_EQ(start, starts[r]);
    }
    EXPECT_EQ(text->textAfterOffset(static_cast<int>(starts[0]), QAccessible::LineBoundary, &start, &end),
              rows[1]);
    EXPECT_EQ(text->textBeforeOffset(static_cast<int>(starts[1]), QAccessible::LineBoundary, &start, &end),
              rows[0]);
    // From the line's start, three characters in: Down keeps them across.
    view()->set_reading_position(line + 3);
    key(Qt::Key_Down);
    EXPECT_EQ(view()->reading_position(), starts[1] + 3);
    key(Qt::Key_Down);
    EXPECT_EQ(view()->reading_position(), starts[2] + 3);
    const qsizetype top = view()->first_visible_row();
    key(Qt::Key_PageDown);
    const qsizetype paged = view()->first_visible_row() - top;
    ASSERT_GT(paged, 3);
    EXPECT_EQ(view()->reading_position(), starts[2 + paged] + 3) << "on the row reached";
    key(Qt::Key_End);
    EXPECT_EQ(view()->reading_position(), starts[3 + paged] - 1) << "before the next row starts";
    key(Qt::Key_Home);
    EXPECT_EQ(view()->reading_position(), starts[2 + paged]);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view()->reading_position(), h->output_log().size());
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view()->reading_position(), 0);
}

// Extents are true on screen and on the right side of it off screen, so that a reader's
// search for the rows on screen finds them wherever the view is.
TEST_F(ReadingPosition, ExtentsOffScreenLieOffScreen) {
    key(Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 40; ++i) key(Qt::Key_Down);
    const int top = static_cast<int>(view()->first_visible_line());
    ASSERT_GT(top, 20);
    const int height = view()->viewport()->height();
    QAccessibleTextInterface* text = accessible(view())->textInterface();
    const QRect shown = view()->viewport()->rect().translated(view()->viewport()->mapToGlobal(QPoint(0, 0)));
    int last_y = INT_MIN;
    for (int line = 0; line < 100; ++line) {
        const QRect local = view()->character_rect(line_start(line));
        const QRect global = text->characterRect(static_cast<int>(line_start(line)));
        EXPECT_FALSE(global.isEmpty()) << line;
        EXPECT_GE(local.top(), last_y) << "not in text order at line " << line;
        last_y = local.top();
        if (line < top) EXPECT_LT(global.top(), shown.top()) << line;
        if (line >= top && local.bottom() < height) EXPECT_TRUE(shown.contains(global)) << line;
        if (line > top + 30) EXPECT_GT(global.top(), shown.bottom()) << line;
    }
    EXPECT_EQ(view()->character_rect(line_start(top)).top(), view()->line_rect(top).top());
}

// A click sets it, and the view follows it off screen.
TEST_F(ReadingPosition, ClickSetsItViewFollows) {
    const qsizetype target = line_start(95) + 2;
    const QRect r = view()->character_rect(target);
    ASSERT_FALSE(r.isEmpty());
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 1, r.center().y()));
    EXPECT_EQ(view()->reading_position(), target);
    // Down from a line near the end of the text stays on screen with it.
    for (int i = 0; i < 3; ++i) key(Qt::Key_Down);
    EXPECT_EQ(view()->reading_position(), line_start(98) + 2) << "in the same place across";
    // A click elsewhere across: Up keeps to that place.
    const QRect at = view()->character_rect(line_start(97) + 5);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, QPoint(at.left() + 1, at.center().y()));
    key(Qt::Key_Up);
    EXPECT_EQ(view()->reading_position(), line_start(96) + 5);
    EXPECT_TRUE(view()->viewport()->rect().contains(view()->character_rect(view()->reading_position())));
    // Assistive technology may move it too; the view scrolls to show it.
    accessible(view())->textInterface()->setCursorPosition(static_cast<int>(line_start(10)));
    EXPECT_EQ(view()->reading_position(), line_start(10));
    EXPECT_TRUE(view()->viewport()->rect().contains(view()->character_rect(line_start(10))));
}

// ---- announcing a typed line's output -----------------------------------------------------------

// The first lines that say something, and how many follow.
TEST(Announcement, FirstLinesAndHowManyFollow) {
    const QString long_line(500, QLatin1Char('w'));
    struct Case {
        const char* name;
        QStringList printed;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, ""},
        {"one line", {"Corvane v1.0.0"}, "Corvane v1.0.0"},
        {"three lines", {"a", "b", "c"}, "a\nb\nc"},
        {"four lines", {"a", "b", "c", "d"}, "a\nb\nc\nand 1 more line"},
        {"ten lines", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, "0\n1\n2\nand 7 more lines"},
        {"blank lines", {"", "  ", "Undo successful."}, "Undo successful."},
        {"only blank lines", {"", ""}, ""},
        {"a long word", {long_line}, long_line.left(announced_line_chars) + more_follows},
        {"a long line of words",
         {QString("word ").repeated(100)},
         QString("word ").repeated(32).trimmed() + more_follows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputLog log;
        log.append_line(u"before", LineTag::None);
        const qsizetype from = log.size();
        for (const QString& line : c.printed) log.append_line(line, LineTag::None);
        EXPECT_EQ(announcement_of(log, from, log.size()), c.expected);
    }
    // A million printed lines cost no more than a few.
    OutputLog log;
    for (int i = 0; i < 1'000'000; ++i) log.append_line(u"", LineTag::None);
    log.append_line(u"last", LineTag::None);
    EXPECT_EQ(announcement_of(log, 0, log.size()), "");
}

// The console view's text as assistive technology reads it: its characters where the view
// shows them, one after another along a row; an edit it asks for goes where a paste would.
TEST(AccessibleConsole, PlacesAsShownEditsGuarded) {
    ConsoleHarness h;
    ConsoleView* view = h->console_text().data();
    view->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    QTest::keyClicks(view, "abc");
    QAccessibleTextInterface* text = accessible(view)->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 5);
    EXPECT_EQ(text->text(0, 5), "> abc");
    const QRect area(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size());
    QRect before;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QRect r = text->characterRect(i);
        EXPECT_GT(r.width(), 0);
        EXPECT_GT(r.height(), 0);
        EXPECT_TRUE(area.contains(r.topLeft()));
        if (i > 0) EXPECT_EQ(r.top(), before.top());
        if (i > 0) EXPECT_GT(r.left(), before.left());
        EXPECT_EQ(text->offsetAtPoint(r.center()), i);
        before = r;
    }
    // Asked to insert into the prompt, the text goes in at the input start.
    QAccessibleEditableTextInterface* edit = accessible(view)->editableTextInterface();
    ASSERT_NE(edit, nullptr);
    edit->insertText(0, "x");
    EXPECT_EQ(h->console_plain_text(), "> xabc");
    edit->deleteText(0, 6);
    EXPECT_EQ(h->console_plain_text(), "> ");
}

// A line read out in part ends at a word, and says that more follows.
TEST(Announcement, CutAtAWord) {
    const QString pair = QString::fromUcs4(U"\U0001F600");
    struct Case {
        const char* name;
        QString text;
        qsizetype limit;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"within the limit", "lin input", 9, "lin input"},
        {"a blank at the limit", "input, line more", 11, QString("input, line") + more_follows},
        {"inside a word", "input, line more", 9, QString("input") + more_follows},
        {"blanks before the cut", "input;    line", 9, QString("input") + more_follows},
        {"one long word", "abcdefghijkl", 8, QString("abcdefgh") + more_follows},
        {"a word longer than half", "ab cdefghijkl", 8, QString("ab cdefg") + more_follows},
        {"a pair at the cut", "abcdefg" + pair + "xyz", 8, QString("abcdefg") + more_follows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cut_at_word(c.text, c.limit), c.expected);
    }
}

// Enter in the console view announces the line's output: the name of a notification in a
// status bar inside the view. (Qt tells nothing here, without a bridge to the bus: that the
// notification is shown, and read out, for each line is heard in tests/x11/screen-reader.sh.)
TEST(Announcement, EnterAnnouncesTheLinesOutput) {
    ConsoleHarness h;
    LineAnnouncer* announcer = h->console_text()->announcer();
    QTest::keyClicks(h->console_text().data(), "for i in range(5): print('row %d' % i)");
    QTest::keyClick(h->console_text().data(), Qt::Key_Return);
    const QString expected = "row 0\nrow 1\nrow 2\nand 2 more lines";
    EXPECT_EQ(announcer->text(), expected);
    QAccessibleInterface* bar = accessible(announcer);
    EXPECT_EQ(bar->role(), QAccessible::StatusBar);
    EXPECT_EQ(bar->parent()->object(), h->console_text().data()) << "the focused view holds it";
    QAccessibleInterface* notice = accessible(announcer->notice());
    EXPECT_EQ(notice->role(), QAccessible::Notification);
    EXPECT_EQ(notice->parent()->object(), announcer);
    EXPECT_EQ(notice->text(QAccessible::Name), expected);
    EXPECT_EQ(notice->text(QAccessible::Description), "") << "it would be read out after each line";
    for (QAccessibleInterface* iface : {bar, notice}) EXPECT_FALSE(iface->state().focusable);
    // A line that prints nothing leaves the last announcement.
    QTest::keyClicks(h->console_text().data(), "x = 1");
    QTest::keyClick(h->console_text().data(), Qt::Key_Return);
    EXPECT_EQ(announcer->text(), "row 0\nrow 1\nrow 2\nand 2 more lines");
    // Undo announces its message, not the restored text.
    ConsoleHarness plain(console_plain_profile());
    plain->print_output("kept");
    plain->take_snapshot();
    QTest::keyClicks(plain->console_text().data(), "undo");
    QTest::keyClick(plain->console_text().data(), Qt::Key_Return);
    EXPECT_EQ(plain->console_text()->announcer()->text(), "Undo successful.");
}

}  // namespace
}  // namespace corvane
