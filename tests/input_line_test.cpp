// The window pair, the output view and the input line, driven the way a user drives them:
// real key and mouse events into the console view, and what both views show afterwards.
#include "support/fixtures.h"
#include "ui/views.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QWheelEvent>

#include <functional>
#include <string>
#include <vector>

namespace corvane {
namespace {

using testing::ConsoleHarness;
using testing::error;
using testing::info;
using testing::Line;
using testing::normal;

// ---- driving the console view -----------------------------------------------------------

void type(ConsoleHarness& h, const QString& text) {
    QTest::keyClicks(h->console_text.data(), text);
}

void press(ConsoleHarness& h, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(h->console_text.data(), key, modifiers);
}

// Types a line and presses Enter, as the user would.
void enter(ConsoleHarness& h, const QString& text) {
    type(h, text);
    press(h, Qt::Key_Return);
}

int cursor_position(ConsoleHarness& h) {
    return h->console_text->textCursor().position();
}

int end_of_console(ConsoleHarness& h) {
    return h->console_text->document()->characterCount() - 1;
}

// Absolute offset of a line/column position of the console view.
int offset_of(ConsoleHarness& h, TextPosition p) {
    return h->console_text->document()->findBlockByNumber(p.line - 1).position() + p.column;
}

// Clicks with the mouse at a line/column of the console view and checks the click landed.
void click_at(ConsoleHarness& h, TextPosition p) {
    QTextCursor target(h->console_text->document());
    target.setPosition(offset_of(h, p));
    const QRect rect = h->console_text->cursorRect(target);
    QTest::mouseClick(h->console_text->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(rect.left() + 1, rect.center().y()));
    ASSERT_EQ(cursor_position(h), offset_of(h, p)) << "the click did not place the cursor";
}

void process_deferred_deletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList texts(const std::vector<Line>& lines) {
    QStringList out;
    for (const Line& line : lines) out << line.text;
    return out;
}

// Guards a run() call that would otherwise hang the whole test binary; it only fires on a
// fault. It first takes the output window away, which ends a run() that honours it; if
// even that does not help, it ends every event loop, which also ends the test binary's
// later loops, but reports rather than hangs.
class RunWatchdog {
public:
    explicit RunWatchdog(ConsoleHarness& h) {
        rescue_.setSingleShot(true);
        QObject::connect(&rescue_, &QTimer::timeout, [&h] {
            ADD_FAILURE() << "run() did not return";
            delete h->output_window.data();
        });
        rescue_.start(20000);
        last_resort_.setSingleShot(true);
        QObject::connect(&last_resort_, &QTimer::timeout, [] {
            ADD_FAILURE() << "run() did not return even after the output window was destroyed";
            QCoreApplication::exit(1);
        });
        last_resort_.start(30000);
    }

private:
    QTimer rescue_;
    QTimer last_resort_;
};

const QColor lime(0x00, 0xFF, 0x00);
const QColor black(0x00, 0x00, 0x00);

// ---- start -------------------------------------------------------------------------------

TEST(InputLineStart, OnePromptWithCursorAndInputStartBehindIt) {
    ConsoleHarness h;
    EXPECT_EQ(h->console_plain_text(), "> ");
    EXPECT_EQ(h->prompt, "> ");
    EXPECT_EQ(h->input_start, (TextPosition{1, 2}));
    EXPECT_EQ(h->resolve(h->input_start), (TextPosition{1, 2}));
    EXPECT_EQ(cursor_position(h), 2);
    EXPECT_EQ(h->input_region(), "");
    EXPECT_TRUE(h.lines().empty());
    EXPECT_TRUE(h->history.isEmpty());
    EXPECT_EQ(h->history_index, -1);
    EXPECT_FALSE(h->closed());
}

// ---- Enter -------------------------------------------------------------------------------

TEST(InputLineEnter, BlanksAroundTheLineAreStrippedBeforeHistoryAndRun) {
    ConsoleHarness h;
    enter(h, "  help  ");
    EXPECT_EQ(h->history, QStringList{"help"});
    EXPECT_EQ(h->history_index, 1);
    const auto lines = h.lines();
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_TRUE(lines[0].text.startsWith("Commands: ")) << lines[0];
    EXPECT_EQ(lines[0].tag, LineTag::Info);
    EXPECT_EQ(lines[1], info("You can type help <command> for more information."));
    // The typed text stays as typed; the line break and the new prompt follow it.
    EXPECT_EQ(h->console_plain_text(), ">   help  \n> ");
    EXPECT_EQ(h->input_start, (TextPosition{2, 2}));
    EXPECT_EQ(cursor_position(h), end_of_console(h));
}

TEST(InputLineEnter, WhiteSpaceInsideTheLineIsKept) {
    ConsoleHarness h;
    enter(h, "\t 'a  b' \t");
    EXPECT_EQ(h->history, QStringList{"'a  b'"});
    EXPECT_EQ(h.lines(), std::vector<Line>{normal("a  b")});
}

TEST(InputLineEnter, EveryKindOfWhiteSpaceIsStrippedAtBothEnds) {
    ConsoleHarness h;
    // No-break space, ideographic space, line separator, a pasted trailing line break.
    h->console_text->insertPlainText(QString::fromUtf8("\u00a0\u3000 6 * 7\u2028\t\n"));
    press(h, Qt::Key_Return);
    EXPECT_EQ(h->history, QStringList{"6 * 7"});
    EXPECT_EQ(h.lines(), std::vector<Line>{normal("42")});
}

TEST(InputLineEnter, BlankLineWritesLineBreakAndPromptAndRunsNothing) {
    ConsoleHarness h;
    enter(h, "6*7");
    press(h, Qt::Key_Up);  // leave the browsing position somewhere other than the end
    ASSERT_EQ(h->history_index, 0);
    press(h, Qt::Key_Backspace);
    press(h, Qt::Key_Backspace);
    press(h, Qt::Key_Backspace);
    ASSERT_EQ(h->input_region(), "");
    const auto before = h.lines();

    enter(h, "   \t ");
    EXPECT_EQ(h->console_plain_text(), "> 6*7\n>    \t \n> ");
    EXPECT_EQ(h->history, QStringList{"6*7"});
    EXPECT_EQ(h->history_index, 0);
    EXPECT_EQ(h.lines(), before);
    EXPECT_EQ(h->input_start, (TextPosition{3, 2}));

    // A bare Enter on an empty input region behaves the same.
    press(h, Qt::Key_Return);
    EXPECT_EQ(h->console_plain_text(), "> 6*7\n>    \t \n> \n> ");
    EXPECT_EQ(h->history, QStringList{"6*7"});
    EXPECT_EQ(h.lines(), before);
}

// Wherever the cursor stands when Enter comes, the whole input region is the line and the
// line break goes to the end of the view.
struct CursorPlacement {
    const char* name;
    std::function<void(ConsoleHarness&)> place;
};

class EnterWithCursorElsewhere : public ::testing::TestWithParam<CursorPlacement> {};

TEST_P(EnterWithCursorElsewhere, TakesTheWholeInputRegion) {
    ConsoleHarness h;
    type(h, "12+34");
    GetParam().place(h);
    ASSERT_LT(cursor_position(h), end_of_console(h));
    press(h, Qt::Key_Return);
    EXPECT_EQ(h->history, QStringList{"12+34"});
    EXPECT_EQ(h.lines(), std::vector<Line>{normal("46")});
    EXPECT_EQ(h->console_plain_text(), "> 12+34\n> ");
    EXPECT_EQ(h->input_start, (TextPosition{2, 2}));
    // The next key brings the cursor into the new input region.
    type(h, "9");
    EXPECT_EQ(h->input_region(), "9");
    EXPECT_EQ(h->console_plain_text(), "> 12+34\n> 9");
}

INSTANTIATE_TEST_SUITE_P(Placements, EnterWithCursorElsewhere,
                         ::testing::Values(CursorPlacement{"MiddleOfTypedText",
                                                           [](ConsoleHarness& h) {
                                                               press(h, Qt::Key_Left);
                                                               press(h, Qt::Key_Left);
                                                           }},
                                           CursorPlacement{"StartOfInputRegion",
                                                           [](ConsoleHarness& h) {
                                                               for (int i = 0; i < 5; ++i)
                                                                   press(h, Qt::Key_Left);
                                                           }},
                                           CursorPlacement{"HomeBeforeThePrompt",
                                                           [](ConsoleHarness& h) { press(h, Qt::Key_Home); }},
                                           CursorPlacement{"MouseClickIntoThePrompt",
                                                           [](ConsoleHarness& h) {
                                                               click_at(h, {1, 0});
                                                           }}),
                         [](const auto& p) { return std::string(p.param.name); });

// Text with line breaks inside is one line for history and interpreter alike.
struct PasteCase {
    const char* name;
    QString text;
    std::function<void(ConsoleHarness&, const QString&)> paste;
    std::vector<Line> output;
};

class EnterAfterPaste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(EnterAfterPaste, OneHistoryEntryAndOneRun) {
    ConsoleHarness h;
    const PasteCase& c = GetParam();
    c.paste(h, c.text);
    ASSERT_EQ(h->input_region(), c.text);
    press(h, Qt::Key_Return);
    EXPECT_EQ(h->history, QStringList{c.text});
    EXPECT_EQ(h->history_index, 1);
    EXPECT_EQ(h.lines(), c.output);
    EXPECT_EQ(h->console_plain_text(), "> " + c.text + "\n> ");
    const int breaks = static_cast<int>(c.text.count(QLatin1Char('\n')));
    EXPECT_EQ(h->input_start, (TextPosition{breaks + 2, 2}));
}

INSTANTIATE_TEST_SUITE_P(Pastes, EnterAfterPaste,
                         ::testing::Values(PasteCase{"InsertedForLoop",
                                                     "for i in range(3):\n    print(i * 10)",
                                                     [](ConsoleHarness& h, const QString& text) {
                                                         h->console_text->insertPlainText(text);
                                                     },
                                                     {normal("0"), normal("10"), normal("20")}},
                                           PasteCase{"ClipboardStatements",
                                                     "x = 5\nprint(x + 1)",
                                                     [](ConsoleHarness& h, const QString& text) {
                                                         QGuiApplication::clipboard()->setText(text);
                                                         press(h, Qt::Key_V, Qt::ControlModifier);
                                                     },
                                                     {normal("6")}}),
                         [](const auto& p) { return std::string(p.param.name); });

// Enter with any modifier held still executes, and never inserts a line break at the cursor.
struct ModifiedKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

class EnterWithModifiers : public ::testing::TestWithParam<ModifiedKey> {};

TEST_P(EnterWithModifiers, Executes) {
    ConsoleHarness h;
    type(h, "6*7");
    press(h, Qt::Key_Left);  // a break at the cursor would split the line
    QTest::keyClick(h->console_text.data(), GetParam().key, GetParam().modifiers);
    EXPECT_EQ(h->history, QStringList{"6*7"});
    EXPECT_EQ(h.lines(), std::vector<Line>{normal("42")});
    EXPECT_EQ(h->console_plain_text(), "> 6*7\n> ");
}

INSTANTIATE_TEST_SUITE_P(Keys, EnterWithModifiers,
                         ::testing::Values(ModifiedKey{"ShiftReturn", Qt::Key_Return, Qt::ShiftModifier},
                                           ModifiedKey{"CtrlReturn", Qt::Key_Return, Qt::ControlModifier},
                                           ModifiedKey{"AltReturn", Qt::Key_Return, Qt::AltModifier},
                                           ModifiedKey{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier},
                                           ModifiedKey{"ShiftKeypadEnter", Qt::Key_Enter,
                                                       Qt::ShiftModifier | Qt::KeypadModifier}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- key guard ---------------------------------------------------------------------------

// After a click into an earlier line, the next editing key acts at the input start.
struct GuardCase {
    const char* name;
    std::function<void(ConsoleHarness&)> key;
    QString region;
};

class KeyGuardAfterClick : public ::testing::TestWithParam<GuardCase> {};

TEST_P(KeyGuardAfterClick, KeyActsAtTheInputStart) {
    ConsoleHarness h;
    enter(h, "1");
    type(h, "abc");
    click_at(h, {1, 1});
    GetParam().key(h);
    EXPECT_EQ(h->input_region(), GetParam().region);
    EXPECT_EQ(h->console_plain_text(), "> 1\n> " + GetParam().region);
    EXPECT_EQ(h->input_start, (TextPosition{2, 2}));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyGuardAfterClick,
    ::testing::Values(GuardCase{"TypedCharacter", [](ConsoleHarness& h) { type(h, "x"); }, "xabc"},
                      GuardCase{"Paste",
                                [](ConsoleHarness& h) {
                                    QGuiApplication::clipboard()->setText("pq");
                                    press(h, Qt::Key_V, Qt::ControlModifier);
                                },
                                "pqabc"},
                      GuardCase{"Delete", [](ConsoleHarness& h) { press(h, Qt::Key_Delete); }, "bc"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(KeyGuard, BackspaceAtEmptyInputThenTwoCharactersRunsOnlyTheSecond) {
    ConsoleHarness h;
    press(h, Qt::Key_Backspace);
    EXPECT_EQ(h->console_plain_text(), ">");
    type(h, "1");
    type(h, "7");
    EXPECT_EQ(h->console_plain_text(), ">17");
    EXPECT_EQ(h->input_region(), "7");
    press(h, Qt::Key_Return);
    EXPECT_EQ(h->history, QStringList{"7"});
    EXPECT_EQ(h.lines(), std::vector<Line>{normal("7")});
    EXPECT_EQ(h->console_plain_text(), ">17\n> ");
}

TEST(KeyGuard, BackspacesWalkBackThroughPromptAndEarlierLines) {
    ConsoleHarness h;
    enter(h, "12");
    ASSERT_EQ(h->console_plain_text(), "> 12\n> ");
    const auto before = h.lines();
    const QString expected[] = {"> 12\n>", "> 12\n", "> 12", "> 1", "> ", ">", "", ""};
    for (const QString& text : expected) {
        press(h, Qt::Key_Backspace);
        EXPECT_EQ(h->console_plain_text(), text);
        EXPECT_EQ(cursor_position(h), end_of_console(h));
    }
    // The recorded input start stays where it was: resolved, it is the end of the text.
    EXPECT_EQ(h->input_start, (TextPosition{2, 2}));
    type(h, "ab");
    EXPECT_EQ(h->console_plain_text(), "ab");
    EXPECT_EQ(h->input_region(), "");
    press(h, Qt::Key_Return);
    EXPECT_EQ(h->history, QStringList{"12"});
    EXPECT_EQ(h.lines(), before);
    EXPECT_EQ(h->console_plain_text(), "ab\n> ");
    EXPECT_EQ(h->input_start, (TextPosition{2, 2}));
}

// Moving keys take effect after the guard, so they may leave the cursor before the input
// start; the next key brings it back before it acts.
struct MoveCase {
    const char* name;
    std::function<void(ConsoleHarness&)> move;
    int cursor;  // where the move leaves the cursor in "> ab"
};

class KeyGuardMovingKeys : public ::testing::TestWithParam<MoveCase> {};

TEST_P(KeyGuardMovingKeys, MayLeaveTheCursorBeforeTheInputStartUntilTheNextKey) {
    ConsoleHarness h;
    type(h, "ab");
    GetParam().move(h);
    EXPECT_EQ(cursor_position(h), GetParam().cursor);
    EXPECT_LT(cursor_position(h), 2);
    EXPECT_EQ(h->console_plain_text(), "> ab");
    type(h, "z");
    EXPECT_EQ(h->console_plain_text(), "> zab");
    EXPECT_EQ(cursor_position(h), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, KeyGuardMovingKeys,
    ::testing::Values(MoveCase{"Home", [](ConsoleHarness& h) { press(h, Qt::Key_Home); }, 0},
                      MoveCase{"ThreeLefts",
                               [](ConsoleHarness& h) {
                                   for (int i = 0; i < 3; ++i) press(h, Qt::Key_Left);
                               },
                               1},
                      MoveCase{"CtrlHome",
                               [](ConsoleHarness& h) { press(h, Qt::Key_Home, Qt::ControlModifier); }, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(KeyGuard, LoneModifierKeyBringsTheCursorBack) {
    ConsoleHarness h;
    type(h, "ab");
    press(h, Qt::Key_Home);
    ASSERT_EQ(cursor_position(h), 0);
    press(h, Qt::Key_Shift);
    EXPECT_EQ(cursor_position(h), 2);
    EXPECT_EQ(h->console_plain_text(), "> ab");
}

// A selection standing before the input start stays through keys that edit nothing, so a
// real Ctrl+C (the Ctrl press arrives on its own first) copies it; the next typed
// character still goes in at the input start.
struct SelectionCase {
    const char* name;
    std::function<void(ConsoleHarness&)> select;
    QString copied;  // the selected text, as the clipboard gets it
};

QString selected_text(ConsoleHarness& h) {
    return h->console_text->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

class KeyGuardSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(KeyGuardSelection, CopyShortcutsCopyItAndTypingGoesToTheInputStart) {
    ConsoleHarness h;
    enter(h, "6*7");
    type(h, "ab");
    GetParam().select(h);
    ASSERT_EQ(selected_text(h), GetParam().copied);
    ASSERT_LT(cursor_position(h), offset_of(h, h->input_start));
    QClipboard* clipboard = QGuiApplication::clipboard();
    QWidget* view = h->console_text.data();
    struct Copy {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Copy& copy :
         {Copy{Qt::Key_C, Qt::ControlModifier}, Copy{Qt::Key_Insert, Qt::ControlModifier}}) {
        clipboard->setText("sentinel");
        for (Qt::Key lone : {Qt::Key_Shift, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_CapsLock, Qt::Key_Control}) {
            QTest::keyPress(view, lone);
            QTest::keyRelease(view, lone);
        }
        QTest::keyPress(view, Qt::Key_Control);
        QTest::keyClick(view, copy.key, copy.modifiers);
        QTest::keyRelease(view, Qt::Key_Control);
        EXPECT_EQ(clipboard->text(), GetParam().copied) << "copy key " << copy.key;
        EXPECT_EQ(selected_text(h), GetParam().copied);
    }
    type(h, "x");
    EXPECT_EQ(h->console_plain_text(), "> 6*7\n> xab");
    EXPECT_EQ(h->input_region(), "xab");
    EXPECT_EQ(cursor_position(h), offset_of(h, h->input_start) + 1);
}

// Drags with the mouse from one line/column of the console view to another.
void drag(ConsoleHarness& h, TextPosition from, TextPosition to) {
    auto point = [&h](TextPosition p) {
        QTextCursor target(h->console_text->document());
        target.setPosition(offset_of(h, p));
        const QRect rect = h->console_text->cursorRect(target);
        return QPoint(rect.left() + 1, rect.center().y());
    };
    QWidget* viewport = h->console_text->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, point(from));
    QTest::mouseMove(viewport, point(to));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, point(to));
}

INSTANTIATE_TEST_SUITE_P(Selections, KeyGuardSelection,
                         ::testing::Values(SelectionCase{"MouseDragOverAnEarlierLine",
                                                         [](ConsoleHarness& h) {
                                                             drag(h, {1, 0}, {1, 5});
                                                         },
                                                         "> 6*7"},
                                           SelectionCase{"MouseDragBackwardsIntoThePrompt",
                                                         [](ConsoleHarness& h) {
                                                             drag(h, {2, 4}, {1, 2});
                                                         },
                                                         "6*7\n> ab"},
                                           SelectionCase{"ShiftHomeOverThePrompt",
                                                         [](ConsoleHarness& h) {
                                                             press(h, Qt::Key_Home, Qt::ShiftModifier);
                                                         },
                                                         "> ab"}),
                         [](const auto& p) { return std::string(p.param.name); });

// Composed text (dead keys, input methods) arrives as input-method events, and is guarded
// as typed characters are.
struct ComposeCase {
    const char* name;
    std::function<void(ConsoleHarness&)> place;
};

class KeyGuardInputMethod : public ::testing::TestWithParam<ComposeCase> {};

void send_input_method(ConsoleHarness& h, const QString& preedit, const QString& commit) {
    QInputMethodEvent event(preedit, {});
    if (!commit.isEmpty()) event.setCommitString(commit);
    QCoreApplication::sendEvent(h->console_text.data(), &event);
}

TEST_P(KeyGuardInputMethod, ComposedTextGoesToTheInputStart) {
    ConsoleHarness h;
    enter(h, "1");
    type(h, "abc");
    GetParam().place(h);
    ASSERT_LT(cursor_position(h), offset_of(h, h->input_start));
    send_input_method(h, QString::fromUtf8("\u00b4"), {});  // the dead key, shown while composing
    send_input_method(h, {}, QString::fromUtf8("\u00e9"));
    EXPECT_EQ(h->console_plain_text(), QString::fromUtf8("> 1\n> \u00e9abc"));
    EXPECT_EQ(h->input_region(), QString::fromUtf8("\u00e9abc"));
    // A commit with no composing before it, as an input method may send.
    click_at(h, {1, 1});
    send_input_method(h, {}, QString::fromUtf8("\u00fc"));
    EXPECT_EQ(h->console_plain_text(), QString::fromUtf8("> 1\n> \u00fc\u00e9abc"));
    press(h, Qt::Key_Return);
    EXPECT_EQ(h->history, (QStringList{"1", QString::fromUtf8("\u00fc\u00e9abc")}));
}

INSTANTIATE_TEST_SUITE_P(Placements, KeyGuardInputMethod,
                         ::testing::Values(ComposeCase{"ClickIntoAnEarlierLine",
                                                       [](ConsoleHarness& h) {
                                                           click_at(h, {1, 1});
                                                       }},
                                           ComposeCase{"MouseSelectionOfAnEarlierLine",
                                                       [](ConsoleHarness& h) {
                                                           drag(h, {1, 0}, {1, 3});
                                                       }},
                                           ComposeCase{"HomeBeforeThePrompt",
                                                       [](ConsoleHarness& h) { press(h, Qt::Key_Home); }}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- history -----------------------------------------------------------------------------

struct WalkStep {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString shows;
};

struct WalkCase {
    const char* name;
    QStringList entries;
    std::vector<WalkStep> steps;
};

class HistoryWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(HistoryWalk, ShowsTheEntries) {
    ConsoleHarness h;
    for (const QString& entry : GetParam().entries) enter(h, entry);
    ASSERT_EQ(h->history, GetParam().entries);
    const TextPosition start = h->input_start;
    int n = 0;
    for (const WalkStep& step : GetParam().steps) {
        press(h, step.key, step.modifiers);
        EXPECT_EQ(h->input_region(), step.shows) << "after key " << n;
        EXPECT_EQ(h->history.at(h->history_index), step.shows) << "after key " << n;
        EXPECT_EQ(cursor_position(h), end_of_console(h)) << "after key " << n;
        EXPECT_EQ(h->input_start, start) << "after key " << n;
        ++n;
    }
    EXPECT_EQ(h->history, GetParam().entries);  // browsing never adds entries
}

const Qt::KeyboardModifiers none = Qt::NoModifier;

INSTANTIATE_TEST_SUITE_P(
    Walks, HistoryWalk,
    ::testing::Values(
        WalkCase{"UpToTheOldestAndDownToTheNewest",
                 {"first", "second", "third"},
                 {{Qt::Key_Up, none, "third"},
                  {Qt::Key_Up, none, "second"},
                  {Qt::Key_Up, none, "first"},
                  {Qt::Key_Up, none, "first"},
                  {Qt::Key_Down, none, "second"},
                  {Qt::Key_Down, none, "third"},
                  {Qt::Key_Down, none, "third"}}},
        WalkCase{"DownRightAfterAnEntryShowsTheNewest",
                 {"first", "second", "third"},
                 {{Qt::Key_Down, none, "third"}, {Qt::Key_Up, none, "second"}}},
        WalkCase{"OneEntryUpThenDown", {"only"}, {{Qt::Key_Up, none, "only"}, {Qt::Key_Down, none, "only"}}},
        WalkCase{"OneEntryDownThenUp", {"only"}, {{Qt::Key_Down, none, "only"}, {Qt::Key_Up, none, "only"}}},
        WalkCase{"DuplicatesAreEntriesOfTheirOwn",
                 {"same", "same", "other"},
                 {{Qt::Key_Up, none, "other"}, {Qt::Key_Up, none, "same"}, {Qt::Key_Up, none, "same"}}},
        WalkCase{"ModifiersStillBrowse",
                 {"first", "second", "third"},
                 {{Qt::Key_Up, Qt::ControlModifier, "third"},
                  {Qt::Key_Up, Qt::ShiftModifier, "second"},
                  {Qt::Key_Up, Qt::AltModifier, "first"},
                  {Qt::Key_Down, Qt::ControlModifier, "second"},
                  {Qt::Key_Down, Qt::ShiftModifier | Qt::ControlModifier, "third"}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(History, EmptyHistoryUpAndDownChangeNothing) {
    ConsoleHarness h;
    type(h, "abc");
    press(h, Qt::Key_Left);
    const QString text = h->console_plain_text();
    const int cursor = cursor_position(h);
    ASSERT_EQ(cursor, 4);
    for (const ModifiedKey& k :
         {ModifiedKey{"Up", Qt::Key_Up, Qt::NoModifier}, ModifiedKey{"Down", Qt::Key_Down, Qt::NoModifier},
          ModifiedKey{"CtrlUp", Qt::Key_Up, Qt::ControlModifier},
          ModifiedKey{"ShiftDown", Qt::Key_Down, Qt::ShiftModifier}}) {
        press(h, k.key, k.modifiers);
        EXPECT_EQ(h->console_plain_text(), text) << k.name;
        EXPECT_EQ(cursor_position(h), cursor) << k.name;
        EXPECT_EQ(h->history_index, -1) << k.name;
    }
    // A blank line entered meanwhile still leaves the history empty.
    press(h, Qt::Key_End);
    for (int i = 0; i < 3; ++i) press(h, Qt::Key_Backspace);
    ASSERT_EQ(h->input_region(), "");
    press(h, Qt::Key_Return);
    press(h, Qt::Key_Up);
    EXPECT_EQ(h->input_region(), "");
    EXPECT_EQ(h->history_index, -1);
}

TEST(History, EditOfARecalledEntryIsDiscardedByTheNextUp) {
    ConsoleHarness h;
    enter(h, "first");
    enter(h, "second");
    press(h, Qt::Key_Up);
    press(h, Qt::Key_Up);
    ASSERT_EQ(h->input_region(), "first");
    type(h, "XYZ");
    ASSERT_EQ(h->input_region(), "firstXYZ");
    press(h, Qt::Key_Up);
    EXPECT_EQ(h->input_region(), "first");
    EXPECT_EQ(h->history, (QStringList{"first", "second"}));
    EXPECT_EQ(h->console_plain_text().count("XYZ"), 0);
}

TEST(History, ACursorInsideTheReplacedTextEndsUpBehindTheNewText) {
    ConsoleHarness h;
    enter(h, "first");
    for (int lefts : {2, 3}) {  // inside the typed text, and right at the input start
        type(h, "abc");
        for (int i = 0; i < lefts; ++i) press(h, Qt::Key_Left);
        ASSERT_LT(cursor_position(h), end_of_console(h));
        press(h, Qt::Key_Up);
        EXPECT_EQ(h->input_region(), "first") << lefts;
        EXPECT_EQ(cursor_position(h), end_of_console(h)) << lefts;
        for (int i = 0; i < 5; ++i) press(h, Qt::Key_Backspace);
        ASSERT_EQ(h->input_region(), "");
    }
}

TEST(History, ReplacingLeavesACursorBeforeTheInputStartWhereItIs) {
    ConsoleHarness h;
    enter(h, "first");
    type(h, "abc");
    press(h, Qt::Key_Home);
    const int cursor = cursor_position(h);
    ASSERT_LT(cursor, offset_of(h, h->input_start));
    press(h, Qt::Key_Up);
    EXPECT_EQ(h->input_region(), "first");
    EXPECT_EQ(cursor_position(h), cursor);
}

TEST(History, EnteringARecalledEntryAppendsItAgain) {
    ConsoleHarness h;
    enter(h, "6*7");
    enter(h, "1+1");
    press(h, Qt::Key_Up);
    press(h, Qt::Key_Up);
    press(h, Qt::Key_Return);
    EXPECT_EQ(h->history, (QStringList{"6*7", "1+1", "6*7"}));
    EXPECT_EQ(h->history_index, 3);
    EXPECT_EQ(texts(h.lines()), (QStringList{"42", "2", "42"}));
    EXPECT_EQ(h->console_plain_text(), "> 6*7\n> 1+1\n> 6*7\n> ");
}

// ---- print_output ------------------------------------------------------------------------

struct KindCase {
    const char* name;
    QString kind;
    LineTag tag;
};

class PrintOutputKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(PrintOutputKinds, TagFollowsTheKindExactly) {
    ConsoleHarness h;
    h->print_output("text of the line", GetParam().kind);
    EXPECT_EQ(h.lines(), (std::vector<Line>{Line{"text of the line", GetParam().tag}}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PrintOutputKinds,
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

TEST(PrintOutput, EmptyTextAndTextsWithLineBreaks) {
    ConsoleHarness h;
    h->print_output("");
    print_line(*h, "a\nb\nc", LineTag::Error);
    print_line(*h, "", LineTag::Info);
    print_line(*h, "x\n", LineTag::Info);
    h->print_output("last");
    EXPECT_EQ(h.lines(), (std::vector<Line>{normal(""), error("a"), error("b"), error("c"), info(""),
                                            info("x"), info(""), normal("last")}));
    EXPECT_EQ(h->output_plain_text(), "\na\nb\nc\n\nx\n\nlast\n");
}

TEST(PrintOutput, TaggedLinesLookLikeAnyOther) {
    ConsoleHarness h;
    // The same text in every kind: the rows painted for the lines must be the same pixels.
    h->print_output("Same text, kind x");
    print_line(*h, "Same text, kind x", LineTag::Info);
    print_line(*h, "Same text, kind x", LineTag::Error);
    h->flush_output();
    ASSERT_EQ(h->output_tags(), (QList<LineTag>{LineTag::None, LineTag::Info, LineTag::Error}));
    OutputView* view = h->output_text.data();
    view->scroll_rows(-1000);
    const QImage shot = view->viewport()->grab().toImage();
    const QRect plain = view->line_rect(0);
    ASSERT_FALSE(plain.isEmpty());
    const QImage plain_row = shot.copy(plain);
    bool painted = false;
    for (int y = 0; y < plain_row.height() && !painted; ++y)
        for (int x = 0; x < plain_row.width() && !painted; ++x)
            painted = QColor(plain_row.pixel(x, y)) == lime;
    ASSERT_TRUE(painted) << "the untagged line shows no text";
    for (int line : {1, 2}) {
        const QRect rect = view->line_rect(line);
        ASSERT_EQ(rect.size(), plain.size()) << "line " << line;
        EXPECT_EQ(shot.copy(rect), plain_row) << "line " << line;
    }
}

// What Python hands to print: any value, shown in its printed form.
struct PythonPrintCase {
    const char* name;
    QString line;
    std::vector<Line> output;
};

class PrintFromPython : public ::testing::TestWithParam<PythonPrintCase> {};

TEST_P(PrintFromPython, WritesThePrintedForm) {
    ConsoleHarness h;
    // Key events cannot carry a line break inside a line; such lines come in as a paste.
    if (GetParam().line.contains(QLatin1Char('\n')))
        h->console_text->insertPlainText(GetParam().line);
    else
        type(h, GetParam().line);
    press(h, Qt::Key_Return);
    EXPECT_EQ(h.lines(), GetParam().output);
    EXPECT_TRUE(h->output_text->isReadOnly());
}

INSTANTIATE_TEST_SUITE_P(
    Values, PrintFromPython,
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

TEST(PrintOutput, ScrollsToTheEndEvenAfterTheUserScrolledBack) {
    ConsoleHarness h;
    for (int i = 0; i < 300; ++i) h->print_output(QString::number(i));
    h->flush_output();
    QScrollBar* bar = h->output_text->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(0);
    h->print_output("one more");
    h->flush_output();
    EXPECT_EQ(bar->value(), bar->maximum());

    // And through a typed line, with the event loop doing the flushing.
    bar->setValue(bar->maximum() / 2);
    enter(h, "6*7");
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(h.lines().back(), normal("42"));
}

TEST(ConsoleView, NewPromptScrollsTheConsoleViewToTheEnd) {
    ConsoleHarness h;
    for (int i = 0; i < 60; ++i) enter(h, "");
    QScrollBar* bar = h->console_text->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    press(h, Qt::Key_Return);
    EXPECT_EQ(bar->value(), bar->maximum());
}

// ---- read-only output, selecting and copying ----------------------------------------------

TEST(OutputView, TypingChangesNothing) {
    ConsoleHarness h;
    h->print_output("kept");
    h->flush_output();
    QGuiApplication::clipboard()->setText("pasted");
    QWidget* view = h->output_text.data();
    QTest::keyClicks(view, "typed");
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return}) QTest::keyClick(view, key);
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(h->output_plain_text(), "kept\n");
    EXPECT_TRUE(h->output_text->isReadOnly());
    EXPECT_EQ(h->console_plain_text(), "> ") << "keys to the output view leaked into the console view";
}

TEST(OutputView, KeyboardSelectAllAndCopy) {
    ConsoleHarness h;
    h->print_output("alpha");
    print_line(*h, "beta", LineTag::Error);
    print_line(*h, "gamma delta", LineTag::Info);
    h->flush_output();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("sentinel");
    ASSERT_EQ(clipboard->text(), "sentinel") << "the platform offers no clipboard";
    QTest::keyClick(h->output_text.data(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(h->output_text.data(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "alpha\nbeta\ngamma delta\n");
    EXPECT_EQ(h->output_plain_text(), "alpha\nbeta\ngamma delta\n");
}

TEST(ConsoleView, KeyboardSelectAllAndCopy) {
    ConsoleHarness h;
    enter(h, "6*7");
    type(h, "pending");
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("sentinel");
    ASSERT_EQ(clipboard->text(), "sentinel") << "the platform offers no clipboard";
    press(h, Qt::Key_A, Qt::ControlModifier);
    press(h, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "> 6*7\n> pending");
    EXPECT_EQ(h->console_plain_text(), "> 6*7\n> pending");
    EXPECT_EQ(h->history, QStringList{"6*7"});
}

// ---- undo --------------------------------------------------------------------------------

// Undo and redo, by key or by the context menu's actions, take back the user's own typing
// in the current input only, never what the program wrote.
struct UndoWay {
    const char* name;
    std::function<void(ConsoleHarness&)> undo;
    std::function<void(ConsoleHarness&)> redo;
};

class Undo : public ::testing::TestWithParam<UndoWay> {};

TEST_P(Undo, NeverTakesBackThePromptOrTheLineBreakOfEnter) {
    ConsoleHarness h;
    enter(h, "version");
    for (int i = 0; i < 3; ++i) GetParam().undo(h);
    EXPECT_EQ(h->console_plain_text(), "> version\n> ");
    EXPECT_FALSE(h->console_text->document()->isUndoAvailable());
    enter(h, "credits");
    EXPECT_EQ(h->history, (QStringList{"version", "credits"}));
    EXPECT_EQ(h->console_plain_text(), "> version\n> credits\n> ");
    for (int i = 0; i < 3; ++i) GetParam().redo(h);
    EXPECT_EQ(h->console_plain_text(), "> version\n> credits\n> ");
}

TEST_P(Undo, TakesBackOwnTypingAndRedoesIt) {
    ConsoleHarness h;
    enter(h, "1");
    type(h, "abc");
    GetParam().undo(h);
    EXPECT_EQ(h->console_plain_text(), "> 1\n> ");
    GetParam().undo(h);
    EXPECT_EQ(h->console_plain_text(), "> 1\n> ");
    GetParam().redo(h);
    EXPECT_EQ(h->console_plain_text(), "> 1\n> abc");
    // Undone typing cannot come back once the program has written.
    GetParam().undo(h);
    press(h, Qt::Key_Return);
    GetParam().redo(h);
    EXPECT_EQ(h->console_plain_text(), "> 1\n> \n> ");
}

TEST_P(Undo, NeverTakesBackARecalledEntry) {
    ConsoleHarness h;
    enter(h, "first");
    enter(h, "second");
    type(h, "draft");
    press(h, Qt::Key_Up);
    ASSERT_EQ(h->input_region(), "second");
    for (int i = 0; i < 3; ++i) GetParam().undo(h);
    EXPECT_EQ(h->console_plain_text(), "> first\n> second\n> second");
    press(h, Qt::Key_Up);
    type(h, "!");
    GetParam().undo(h);
    EXPECT_EQ(h->input_region(), "first");
    for (int i = 0; i < 3; ++i) GetParam().redo(h);
    EXPECT_EQ(h->input_region(), "first!");
    press(h, Qt::Key_Return);
    EXPECT_EQ(h->history.back(), "first!");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Undo,
    ::testing::Values(UndoWay{"Keys", [](ConsoleHarness& h) { press(h, Qt::Key_Z, Qt::ControlModifier); },
                              [](ConsoleHarness& h) {
                                  press(h, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
                              }},
                      UndoWay{"ContextMenuActions", [](ConsoleHarness& h) { h->console_text->undo(); },
                              [](ConsoleHarness& h) { h->console_text->redo(); }}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- the insertion cursor and the font -------------------------------------------------------

TEST(ConsoleView, CursorIsDrawnInTheTextColourAtTheInsertionPoint) {
    ConsoleHarness h;
    EXPECT_EQ(testing::drawn_cursor_colour(*h), lime);
    struct Step {
        QString line;
        QColor colour;
    };
    for (const Step& step : {Step{"colors red", QColor(0xFF, 0, 0)},
                             Step{"colors yellow navy", QColor(0xFF, 0xFF, 0)}, Step{"colors", lime}}) {
        enter(h, step.line);
        type(h, "ab");
        EXPECT_EQ(testing::drawn_cursor_colour(*h), step.colour) << step.line.toStdString();
        press(h, Qt::Key_Backspace);
        press(h, Qt::Key_Backspace);
    }
    // Where it is drawn: one narrow column at the insertion point, the height of a line.
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flash_time = hints->cursorFlashTime();
    hints->setCursorFlashTime(0);
    h->console_text->setFocus();
    ASSERT_TRUE(h->console_text->hasFocus());
    press(h, Qt::Key_Home);
    const QRect at = h->console_text->cursorRect();
    const QImage image = h->console_text->viewport()->grab().toImage();
    hints->setCursorFlashTime(flash_time);
    int drawn = 0;
    for (int y = at.top(); y <= at.bottom(); ++y) drawn += image.pixelColor(at.left(), y) == lime;
    EXPECT_EQ(drawn, at.height()) << "the cursor column at x " << at.left();
}

TEST(ConsoleView, NeitherWheelNorKeysZoom) {
    ConsoleHarness h;
    for (int i = 0; i < 60; ++i) enter(h, "");
    QPlainTextEdit* view = h->console_text.data();
    const QFont font = view->font();
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF at(view->viewport()->rect().center());
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &event);
    };
    bar->setValue(bar->maximum());
    wheel(120, Qt::NoModifier);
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
        const QKeyCombination key = zoom[0];
        press(h, key.key(), key.keyboardModifiers());
        EXPECT_EQ(view->font(), font) << zoom.toString().toStdString();
    }
    EXPECT_EQ(h->console_plain_text(), text);
}

// ---- look --------------------------------------------------------------------------------

struct ProfileCase {
    const char* name;
    const BuildProfile& (*profile)();
};

class WindowLook : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(WindowLook, BothViewsShareTheLook) {
    ConsoleHarness h(GetParam().profile());
    for (QAbstractScrollArea* view : {static_cast<QAbstractScrollArea*>(h->output_text.data()),
                                      static_cast<QAbstractScrollArea*>(h->console_text.data())}) {
        SCOPED_TRACE(view == h->output_text.data() ? "output view" : "console view");
        EXPECT_EQ(view->font().pointSize(), 11);
        // Whatever face stands in, every character must take the same width.
        const QFontMetrics fm(view->font());
        EXPECT_EQ(fm.horizontalAdvance(QLatin1Char('i')), fm.horizontalAdvance(QLatin1Char('W')))
            << QFontInfo(view->font()).family().toStdString();
        EXPECT_EQ(fm.horizontalAdvance(QLatin1Char('.')), fm.horizontalAdvance(QLatin1Char('m')));
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            EXPECT_EQ(view->palette().color(group, QPalette::Text), lime);
            EXPECT_EQ(view->palette().color(group, QPalette::Base), black);
        }
        EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_TRUE(view->verticalScrollBar()->isVisible());
        // Lines wrap at the view's width, at word boundaries: nothing scrolls sideways.
        QTextOption::WrapMode wrap;
        if (auto* console = dynamic_cast<TextView*>(view)) {
            EXPECT_EQ(console->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            wrap = console->wordWrapMode();
        } else {
            EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            wrap = h->output_text->wordWrapMode();
        }
        EXPECT_TRUE(wrap == QTextOption::WordWrap || wrap == QTextOption::WrapAtWordBoundaryOrAnywhere);
        // The view asks for 80 columns by 24 lines of its font besides the scroll bar, and
        // its window asks for at least that. (The window itself may come out smaller: the
        // toolkit caps a new window at two thirds of a small screen.)
        const QSize hint = view->sizeHint();
        EXPECT_GE(hint.width() - view->verticalScrollBar()->sizeHint().width(),
                  80 * fm.horizontalAdvance(QLatin1Char('0')));
        EXPECT_GE(hint.height(), 24 * fm.lineSpacing());
        EXPECT_GE(view->window()->sizeHint().width(), hint.width());
        EXPECT_GE(view->window()->sizeHint().height(), hint.height());
    }
    EXPECT_EQ(testing::drawn_cursor_colour(*h), lime);
    EXPECT_TRUE(h->output_text->isReadOnly());
    EXPECT_FALSE(h->console_text->isReadOnly());
    EXPECT_EQ(h->output_window->windowTitle(), "Corvane Output");
    EXPECT_EQ(h->console_window->windowTitle(), "Corvane Console");
    EXPECT_TRUE(h->output_window->isWindow());
    EXPECT_TRUE(h->console_window->isWindow());
    EXPECT_EQ(h->console_window->parentWidget(), h->output_window.data());
    EXPECT_EQ(h->output_text->window(), h->output_window.data());
    EXPECT_EQ(h->console_text->window(), h->console_window.data());
    EXPECT_EQ(h->console_window->focusWidget(), h->console_text.data());
}

TEST_P(WindowLook, ViewsGrowAndShrinkWithTheirWindows) {
    ConsoleHarness h(GetParam().profile());
    for (auto [window, view] : {std::pair<QWidget*, QWidget*>{h->output_window, h->output_text},
                                std::pair<QWidget*, QWidget*>{h->console_window, h->console_text}}) {
        const QSize window_size = window->size();
        const QSize view_size = view->size();
        window->resize(window_size + QSize(120, 90));
        QCoreApplication::processEvents();
        EXPECT_EQ(view->size(), view_size + QSize(120, 90)) << window->windowTitle().toStdString();
        window->resize(window_size - QSize(100, 80));
        QCoreApplication::processEvents();
        EXPECT_EQ(view->size(), view_size - QSize(100, 80)) << window->windowTitle().toStdString();
    }
}

const ProfileCase both_profiles[] = {{"Console", &console_profile}, {"ConsolePlain", &console_plain_profile}};

INSTANTIATE_TEST_SUITE_P(Profiles, WindowLook, ::testing::ValuesIn(both_profiles),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- the end of the run ------------------------------------------------------------------

TEST(Exit, TypedExitClosesWithoutANewPrompt) {
    ConsoleHarness h;
    enter(h, "6*7");
    enter(h, "exit");
    EXPECT_EQ(h.lines(), (std::vector<Line>{normal("42"), info("Exiting Corvane...")}));
    EXPECT_EQ(h->console_plain_text(), "> 6*7\n> exit\n");
    EXPECT_TRUE(h->closed());
    EXPECT_TRUE(h->stop_autosave);
    EXPECT_EQ(h->history, (QStringList{"6*7", "exit"}));

    // Closed: nothing more is written to either view.
    h->run_line("1+1");
    h->print_output("late");
    h->print_prompt();
    h->replace_input("late");
    if (h->console_text) {
        enter(h, "2+2");
        press(h, Qt::Key_Up);
    }
    EXPECT_EQ(h.lines(), (std::vector<Line>{normal("42"), info("Exiting Corvane...")}));
    EXPECT_TRUE(h->console_plain_text() == "> 6*7\n> exit\n" ||
                h->console_plain_text() == "> 6*7\n> exit\n2+2")
        << h->console_plain_text().toStdString();

    process_deferred_deletes();
    EXPECT_TRUE(h->output_window.isNull());
    EXPECT_TRUE(h->console_window.isNull());
    EXPECT_TRUE(h->output_text.isNull());
    EXPECT_TRUE(h->console_text.isNull());
    h->run_line("3+3");  // must not touch the destroyed views

    RunWatchdog watchdog(h);
    h->run();  // already closed: returns at once
    EXPECT_TRUE(h->stop_autosave);
}

TEST(Exit, ExitWithBlanksAndCapitalsStillCloses) {
    ConsoleHarness h;
    enter(h, "  EXIT  ");
    EXPECT_TRUE(h->closed());
    EXPECT_EQ(h.lines().back(), info("Exiting Corvane..."));
    EXPECT_EQ(h->console_plain_text(), ">   EXIT  \n");
}

class WindowClose : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(WindowClose, ClosingTheOutputWindowClosesTheConsoleSilently) {
    ConsoleHarness h(GetParam().profile());
    enter(h, "6*7");
    const auto before = h.lines();
    ASSERT_TRUE(h->output_window->close());
    EXPECT_EQ(h.lines(), before);  // no farewell line
    process_deferred_deletes();
    EXPECT_TRUE(h->closed());
    EXPECT_TRUE(h->output_window.isNull());
    EXPECT_TRUE(h->console_window.isNull());
    EXPECT_TRUE(h->output_text.isNull());
    EXPECT_TRUE(h->console_text.isNull());
    h->run_line("print('late')");
    h->print_output("late");

    RunWatchdog watchdog(h);
    h->run();
    EXPECT_TRUE(h->stop_autosave);
}

TEST_P(WindowClose, ClosingTheConsoleWindowAloneLeavesTheOutputWindow) {
    ConsoleHarness h(GetParam().profile());
    ASSERT_TRUE(h->console_window->close());
    process_deferred_deletes();
    EXPECT_TRUE(h->console_window.isNull());
    EXPECT_TRUE(h->console_text.isNull());
    ASSERT_FALSE(h->output_window.isNull());
    EXPECT_FALSE(h->closed());
    EXPECT_TRUE(h->output_window->isVisible());
    EXPECT_EQ(h.run("6*7"), std::vector<Line>{normal("42")});
    h->print_prompt();  // no console view to write to
    h->replace_input("x");
    EXPECT_FALSE(h->closed());
}

INSTANTIATE_TEST_SUITE_P(Profiles, WindowClose, ::testing::ValuesIn(both_profiles),
                         [](const auto& p) { return std::string(p.param.name); });

// run() serves events until the output window is gone, however it goes.
struct CloserCase {
    const char* name;
    std::function<void(ConsoleHarness&)> close;
};

class RunUntilClosed : public ::testing::TestWithParam<CloserCase> {};

TEST_P(RunUntilClosed, RunReturns) {
    ConsoleHarness h;
    QTimer::singleShot(0, h->output_window.data(), [&h] { GetParam().close(h); });
    RunWatchdog watchdog(h);
    h->run();
    EXPECT_TRUE(h->closed());
    EXPECT_TRUE(h->stop_autosave);
    process_deferred_deletes();
    EXPECT_TRUE(h->output_window.isNull());
    EXPECT_TRUE(h->console_window.isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Closers, RunUntilClosed,
    ::testing::Values(CloserCase{"WindowManagerClose", [](ConsoleHarness& h) { h->output_window->close(); }},
                      CloserCase{"TypedExit", [](ConsoleHarness& h) { enter(h, "exit"); }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(RunUntilClosed, TypedLinesAreServedWhileRunning) {
    ConsoleHarness h;
    std::vector<Line> seen;
    QTimer::singleShot(0, h->output_window.data(), [&] {
        enter(h, "6*7");
        seen = h.lines();
        h->output_window->close();
    });
    RunWatchdog watchdog(h);
    h->run();
    EXPECT_EQ(seen, std::vector<Line>{normal("42")});
    EXPECT_TRUE(h->closed());
}

}  // namespace
}  // namespace corvane
