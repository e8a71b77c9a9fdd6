// The input line, driven the way a user drives it: real key and mouse events into the
// console view, and what the console view shows and the interpreter gets afterwards: the
// prompt and input start, Enter, the key guard, history, and selecting and copying.
#include "support/console_input.h"
#include "support/fixtures.h"
#include "ui/key_gate.h"
#include "ui/line_wait.h"
#include "ui/views.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace corvane {
namespace {

using testing::click_at;
using testing::ConsoleHarness;
using testing::cursor_position;
using testing::end_of_console;
using testing::enter;
using testing::error;
using testing::info;
using testing::Line;
using testing::normal;
using testing::offset_of;
using testing::press;
using testing::type;

QStringList texts(const std::vector<Line>& lines) {
    QStringList out;
    for (const Line& line : lines) out << line.text;
    return out;
}

// ---- start -------------------------------------------------------------------------------

TEST(InputLineStart, OnePromptWithCursorAndInputStartBehindIt) {
    ConsoleHarness h;
    EXPECT_EQ(h->console_plain_text(), "> ");
    EXPECT_EQ(h->prompt(), "> ");
    EXPECT_EQ(h->input_start(), (TextPosition{1, 2}));
    EXPECT_EQ(h->resolve(h->input_start()), (TextPosition{1, 2}));
    EXPECT_EQ(cursor_position(h), 2);
    EXPECT_EQ(h->input_region(), "");
    EXPECT_TRUE(h.lines().empty());
    EXPECT_TRUE(h->history().isEmpty());
    EXPECT_EQ(h->history_index(), -1);
    EXPECT_FALSE(h->closed());
}

// ---- Enter -------------------------------------------------------------------------------

// Blanks around the line are stripped before history and run.
TEST(InputLineEnter, BlanksAroundTheLineAreStripped) {
    ConsoleHarness h;
    enter(h, "  help  ");
    EXPECT_EQ(h->history(), QStringList{"help"});
    EXPECT_EQ(h->history_index(), 1);
    const auto lines = h.lines();
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_TRUE(lines[0].text.startsWith("Commands: ")) << lines[0];
    EXPECT_EQ(lines[0].tag, LineTag::Info);
    EXPECT_EQ(lines[1], info("You can type help <command> for more information."));
    // The typed text stays as typed; the line break and the new prompt follow it.
    EXPECT_EQ(h->console_plain_text(), ">   help  \n> ");
    EXPECT_EQ(h->input_start(), (TextPosition{2, 2}));
    EXPECT_EQ(cursor_position(h), end_of_console(h));
}

TEST(InputLineEnter, WhiteSpaceInsideTheLineIsKept) {
    ConsoleHarness h;
    enter(h, "\t 'a  b' \t");
    EXPECT_EQ(h->history(), QStringList{"'a  b'"});
    EXPECT_EQ(h.lines(), std::vector<Line>{normal("a  b")});
}

TEST(InputLineEnter, EveryWhiteSpaceIsStrippedAtBothEnds) {
    ConsoleHarness h;
    // No-break space, ideographic space, line separator, a pasted trailing line break.
    h->console_text()->insertPlainText(QString::fromUtf8("\u00a0\u3000 6 * 7\u2028\t\n"));
    press(h, Qt::Key_Return);
    EXPECT_EQ(h->history(), QStringList{"6 * 7"});
    EXPECT_EQ(h.lines(), std::vector<Line>{normal("42")});
}

// A blank line writes the line break and a prompt, and runs nothing.
TEST(InputLineEnter, BlankLineRunsNothing) {
    ConsoleHarness h;
    enter(h, "6*7");
    press(h, Qt::Key_Up);  // leave the browsing position somewhere other than the end
    ASSERT_EQ(h->history_index(), 0);
    press(h, Qt::Key_Backspace);
    press(h, Qt::Key_Backspace);
    press(h, Qt::Key_Backspace);
    ASSERT_EQ(h->input_region(), "");
    const auto before = h.lines();

    enter(h, "   \t ");
    EXPECT_EQ(h->console_plain_text(), "> 6*7\n>    \t \n> ");
    EXPECT_EQ(h->history(), QStringList{"6*7"});
    EXPECT_EQ(h->history_index(), 0);
    EXPECT_EQ(h.lines(), before);
    EXPECT_EQ(h->input_start(), (TextPosition{3, 2}));

    // A bare Enter on an empty input region behaves the same.
    press(h, Qt::Key_Return);
    EXPECT_EQ(h->console_plain_text(), "> 6*7\n>    \t \n> \n> ");
    EXPECT_EQ(h->history(), QStringList{"6*7"});
    EXPECT_EQ(h.lines(), before);
}

// Wherever the cursor stands when Enter comes, the whole input region is the line and the
// line break goes to the end of the view.
struct CursorPlacement {
    const char* name;
    std::function<void(ConsoleHarness&)> place;
};

class EnterWithCursorAt : public ::testing::TestWithParam<CursorPlacement> {};

// Enter takes the whole input region, wherever the cursor stands.
TEST_P(EnterWithCursorAt, WholeInput) {
    ConsoleHarness h;
    type(h, "12+34");
    GetParam().place(h);
    ASSERT_LT(cursor_position(h), end_of_console(h));
    press(h, Qt::Key_Return);
    EXPECT_EQ(h->history(), QStringList{"12+34"});
    EXPECT_EQ(h.lines(), std::vector<Line>{normal("46")});
    EXPECT_EQ(h->console_plain_text(), "> 12+34\n> ");
    EXPECT_EQ(h->input_start(), (TextPosition{2, 2}));
    // The next key brings the cursor into the new input region.
    type(h, "9");
    EXPECT_EQ(h->input_region(), "9");
    EXPECT_EQ(h->console_plain_text(), "> 12+34\n> 9");
}

INSTANTIATE_TEST_SUITE_P(, EnterWithCursorAt,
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

// A pasted block is one history entry and one run.
TEST_P(EnterAfterPaste, OneEntryOneRun) {
    ConsoleHarness h;
    const PasteCase& c = GetParam();
    c.paste(h, c.text);
    ASSERT_EQ(h->input_region(), c.text);
    press(h, Qt::Key_Return);
    EXPECT_EQ(h->history(), QStringList{c.text});
    EXPECT_EQ(h->history_index(), 1);
    EXPECT_EQ(h.lines(), c.output);
    EXPECT_EQ(h->console_plain_text(), "> " + c.text + "\n> ");
    const int breaks = static_cast<int>(c.text.count(QLatin1Char('\n')));
    EXPECT_EQ(h->input_start(), (TextPosition{breaks + 2, 2}));
}

INSTANTIATE_TEST_SUITE_P(, EnterAfterPaste,
                         ::testing::Values(PasteCase{"InsertedForLoop",
                                                     "for i in range(3):\n    print(i * 10)",
                                                     [](ConsoleHarness& h, const QString& text) {
                                                         h->console_text()->insertPlainText(text);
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
    QTest::keyClick(h->console_text().data(), GetParam().key, GetParam().modifiers);
    EXPECT_EQ(h->history(), QStringList{"6*7"});
    EXPECT_EQ(h.lines(), std::vector<Line>{normal("42")});
    EXPECT_EQ(h->console_plain_text(), "> 6*7\n> ");
}

INSTANTIATE_TEST_SUITE_P(, EnterWithModifiers,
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

TEST_P(KeyGuardAfterClick, KeyActsAtInputStart) {
    ConsoleHarness h;
    enter(h, "1");
    type(h, "abc");
    click_at(h, {1, 1});
    GetParam().key(h);
    EXPECT_EQ(h->input_region(), GetParam().region);
    EXPECT_EQ(h->console_plain_text(), "> 1\n> " + GetParam().region);
    EXPECT_EQ(h->input_start(), (TextPosition{2, 2}));
}

INSTANTIATE_TEST_SUITE_P(
    , KeyGuardAfterClick,
    ::testing::Values(GuardCase{"TypedCharacter", [](ConsoleHarness& h) { type(h, "x"); }, "xabc"},
                      GuardCase{"Paste",
                                [](ConsoleHarness& h) {
                                    QGuiApplication::clipboard()->setText("pq");
                                    press(h, Qt::Key_V, Qt::ControlModifier);
                                },
                                "pqabc"},
                      GuardCase{"Delete", [](ConsoleHarness& h) { press(h, Qt::Key_Delete); }, "bc"}),
    [](const auto& p) { return std::string(p.param.name); });

// No edit reaches the prompt or the lines before the input start: a selection that reaches
// back over them is cut down to the input for the edit, Backspace stops at the input start.
// Each case starts from a console where `earlier` was entered, edits, and presses Enter.
struct EditCase {
    const char* name;
    QString earlier;  // entered first (empty: nothing)
    std::function<void(ConsoleHarness&)> edit;
    QString input;             // the input region after the edit, behind an untouched prompt
    QString clipboard;         // what the clipboard holds then ("sentinel" when nothing was copied)
    std::vector<Line> output;  // what Enter then runs writes
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

void select_all(ConsoleHarness& h) {
    press(h, Qt::Key_A, Qt::ControlModifier);
}

// Drags with the mouse from one line/column of the console view to another.
void drag(ConsoleHarness& h, TextPosition from, TextPosition to) {
    auto point = [&h](TextPosition p) {
        const QRect rect = h->console_text()->position_rect(offset_of(h, p));
        return QPoint(rect.left() + 1, rect.center().y());
    };
    QWidget* viewport = h->console_text()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, point(from));
    QTest::mouseMove(viewport, point(to));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, point(to));
}

// Opens the view's context menu and picks the action of that name from it.
void menu_action(ConsoleHarness& h, const QString& name) {
    bool found = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(widget);
            if (!menu || !menu->isVisible()) continue;
            for (QAction* action : menu->actions()) {
                if (action->objectName() != name || !action->isEnabled()) continue;
                found = true;
                action->trigger();
            }
            menu->close();
        }
    });
    QWidget* viewport = h->console_text()->viewport();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(4, 4), viewport->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(viewport, &event);
    EXPECT_TRUE(found) << "the menu has no enabled action " << name.toStdString();
}

const EditCase edit_cases[] = {
    {"SelectAllCopyThenTyping",
     "x = 1",
     [](ConsoleHarness& h) {
         select_all(h);
         press(h, Qt::Key_C, Qt::ControlModifier);
         type(h, "x + 100");
     },
     "x + 100",
     "> x = 1\n> ",
     {normal("101")}},
    {"SelectAllThenPaste",
     "x = 1",
     [](ConsoleHarness& h) {
         type(h, "abc");
         select_all(h);
         QGuiApplication::clipboard()->setText("print(x + 6)");
         press(h, Qt::Key_V, Qt::ControlModifier);
     },
     "print(x + 6)",
     "print(x + 6)",
     {normal("7")}},
    {"SelectAllThenCut",
     "x = 1",
     [](ConsoleHarness& h) {
         type(h, "abc");
         select_all(h);
         press(h, Qt::Key_X, Qt::ControlModifier);
     },
     "",
     "abc",
     {}},
    {"SelectAllThenBackspace",
     "x = 1",
     [](ConsoleHarness& h) {
         type(h, "abc");
         select_all(h);
         press(h, Qt::Key_Backspace);
         type(h, "x");
     },
     "x",
     "sentinel",
     {normal("1")}},
    {"SelectAllThenDelete",
     "x = 1",
     [](ConsoleHarness& h) {
         type(h, "abc");
         select_all(h);
         press(h, Qt::Key_Delete);
     },
     "",
     "sentinel",
     {}},
    {"AllOfEmptyInputThenBackspace",
     "x = 1",
     [](ConsoleHarness& h) {
         select_all(h);
         press(h, Qt::Key_Backspace);
         type(h, "x");
     },
     "x",
     "sentinel",
     {normal("1")}},
    {"BackspacesOnAnEmptyInput",
     "",
     [](ConsoleHarness& h) {
         for (int i = 0; i < 3; ++i) press(h, Qt::Key_Backspace);
         type(h, "print(1)");
     },
     "print(1)",
     "sentinel",
     {normal("1")}},
    {"BackspacesPastTheTypedText",
     "x = 1",
     [](ConsoleHarness& h) {
         type(h, "12");
         for (int i = 0; i < 4; ++i) press(h, Qt::Key_Backspace);
         type(h, "34");
     },
     "34",
     "sentinel",
     {normal("34")}},
    {"ShiftHomeThenBackspace",
     "x = 1",
     [](ConsoleHarness& h) {
         type(h, "exit");
         press(h, Qt::Key_Home, Qt::ShiftModifier);
         press(h, Qt::Key_Backspace);
         type(h, "x");
     },
     "x",
     "sentinel",
     {normal("1")}},
    {"ShiftPageUpThenTyping",
     "x = 1",
     [](ConsoleHarness& h) {
         type(h, "abc");
         press(h, Qt::Key_PageUp, Qt::ShiftModifier);
         type(h, "x");
     },
     "x",
     "sentinel",
     {normal("1")}},
    {"CtrlBackspacesPastTheInput",
     "x = 1",
     [](ConsoleHarness& h) {
         // The second press finds the word before the blanks in the prompt.
         type(h, "  x");
         for (int i = 0; i < 3; ++i) press(h, Qt::Key_Backspace, Qt::ControlModifier);
         type(h, "x");
     },
     "x",
     "sentinel",
     {normal("1")}},
    {"CtrlDeleteAfterClickInPrompt",
     "x = 1",
     [](ConsoleHarness& h) {
         type(h, "abc x");
         click_at(h, {2, 0});
         press(h, Qt::Key_Delete, Qt::ControlModifier);
     },
     "x",
     "sentinel",
     {normal("1")}},
    {"BackspaceAfterClickAbove",
     "x = 1",
     [](ConsoleHarness& h) {
         type(h, "x");
         click_at(h, {1, 3});
         press(h, Qt::Key_Backspace);
     },
     "x",
     "sentinel",
     {normal("1")}},
    {"TypingOverDragFromAbove",
     "x = 1",
     [](ConsoleHarness& h) {
         type(h, "abc");
         drag(h, {1, 2}, {2, 4});
         type(h, "x");
     },
     "xc",
     "sentinel",
     {error("Error: name 'xc' is not defined")}},
    {"DeletesOverDragAbove",
     "x = 1",
     [](ConsoleHarness& h) {
         type(h, "x");
         drag(h, {1, 0}, {1, 5});
         press(h, Qt::Key_Delete);
         press(h, Qt::Key_X, Qt::ControlModifier);
         press(h, Qt::Key_Backspace, Qt::ControlModifier);
     },
     "x",
     "sentinel",
     {normal("1")}},
    {"SelectAllThenMenuCut",
     "x = 1",
     [](ConsoleHarness& h) {
         type(h, "abc");
         select_all(h);
         menu_action(h, "edit-cut");
     },
     "",
     "abc",
     {}},
    {"SelectAllThenMenuDelete",
     "x = 1",
     [](ConsoleHarness& h) {
         type(h, "abc");
         select_all(h);
         menu_action(h, "edit-delete");
     },
     "",
     "sentinel",
     {}},
    {"SelectAllThenMenuPaste",
     "x = 1",
     [](ConsoleHarness& h) {
         type(h, "abc");
         select_all(h);
         QGuiApplication::clipboard()->setText("x + 1");
         menu_action(h, "edit-paste");
     },
     "x + 1",
     "x + 1",
     {normal("2")}},
};

class KeyGuardEdit : public ::testing::TestWithParam<std::tuple<EditCase, testing::ProfileCase>> {};

// The prompt and the lines before it stay; the input is as the edit leaves it, and Enter
// runs it.
TEST_P(KeyGuardEdit, Guarded) {
    const auto& [c, program] = GetParam();
    ConsoleHarness h(program.profile());
    if (!c.earlier.isEmpty()) enter(h, c.earlier);
    const QString programs_text = h->console_plain_text();
    const TextPosition start = h->input_start();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("sentinel");
    ASSERT_EQ(clipboard->text(), "sentinel") << "the platform offers no clipboard";
    h.take();

    c.edit(h);
    EXPECT_EQ(h->console_plain_text(), programs_text + c.input);
    EXPECT_EQ(h->input_region(), c.input);
    EXPECT_EQ(h->input_start(), start);
    EXPECT_EQ(clipboard->text(), c.clipboard);

    press(h, Qt::Key_Return);
    EXPECT_EQ(h.take(), c.output);
    EXPECT_EQ(h->console_plain_text(), programs_text + c.input + "\n> ");
    if (!c.input.isEmpty()) EXPECT_EQ(h->history().back(), c.input);
}

INSTANTIATE_TEST_SUITE_P(, KeyGuardEdit,
                         ::testing::Combine(::testing::ValuesIn(edit_cases),
                                            ::testing::ValuesIn(testing::both_profiles)),
                         [](const auto& p) {
                             const bool plain = std::get<1>(p.param).profile == &console_plain_profile;
                             return std::string(std::get<0>(p.param).name) + (plain ? "Plain" : "");
                         });

// Moving keys take effect after the guard, so they may leave the cursor before the input
// start; the next key brings it back before it acts.
struct MoveCase {
    const char* name;
    std::function<void(ConsoleHarness&)> move;
    int cursor;  // where the move leaves the cursor in "> ab"
};

class KeyGuardMovingKeys : public ::testing::TestWithParam<MoveCase> {};

// A moving key may leave the cursor before the input start until the next key.
TEST_P(KeyGuardMovingKeys, UntilTheNextKey) {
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
    , KeyGuardMovingKeys,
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
// character then replaces the selected part of the input, or goes in at the input start
// when none of it is selected.
struct SelectionCase {
    const char* name;
    std::function<void(ConsoleHarness&)> select;
    QString copied;  // the selected text, as the clipboard gets it
    QString input;   // the input after typing "x" over the selection
};

QString selected_text(ConsoleHarness& h) {
    return h->console_text()->selected_text();
}

class KeyGuardSelection : public ::testing::TestWithParam<SelectionCase> {};

// The copy shortcuts copy the selection, and typing acts on the input only.
TEST_P(KeyGuardSelection, Copy) {
    ConsoleHarness h;
    enter(h, "6*7");
    type(h, "ab");
    GetParam().select(h);
    ASSERT_EQ(selected_text(h), GetParam().copied);
    ASSERT_LT(cursor_position(h), offset_of(h, h->input_start()));
    QClipboard* clipboard = QGuiApplication::clipboard();
    QWidget* view = h->console_text().data();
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
    EXPECT_EQ(h->console_plain_text(), "> 6*7\n> " + GetParam().input);
    EXPECT_EQ(h->input_region(), GetParam().input);
    EXPECT_EQ(cursor_position(h), offset_of(h, h->input_start()) + 1);
}

INSTANTIATE_TEST_SUITE_P(, KeyGuardSelection,
                         ::testing::Values(SelectionCase{"MouseDragOverAnEarlierLine",
                                                         [](ConsoleHarness& h) {
                                                             drag(h, {1, 0}, {1, 5});
                                                         },
                                                         "> 6*7", "xab"},
                                           SelectionCase{"MouseDragBackwardsIntoThePrompt",
                                                         [](ConsoleHarness& h) {
                                                             drag(h, {2, 4}, {1, 2});
                                                         },
                                                         "6*7\n> ab", "x"},
                                           SelectionCase{"ShiftHomeOverThePrompt",
                                                         [](ConsoleHarness& h) {
                                                             press(h, Qt::Key_Home, Qt::ShiftModifier);
                                                         },
                                                         "> ab", "x"}),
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
    QCoreApplication::sendEvent(h->console_text().data(), &event);
}

// Composed text goes to the input start.
TEST_P(KeyGuardInputMethod, ComposedText) {
    ConsoleHarness h;
    enter(h, "1");
    type(h, "abc");
    GetParam().place(h);
    ASSERT_LT(cursor_position(h), offset_of(h, h->input_start()));
    send_input_method(h, QString::fromUtf8("\u00b4"), {});  // the dead key, shown while composing
    send_input_method(h, {}, QString::fromUtf8("\u00e9"));
    EXPECT_EQ(h->console_plain_text(), QString::fromUtf8("> 1\n> \u00e9abc"));
    EXPECT_EQ(h->input_region(), QString::fromUtf8("\u00e9abc"));
    // A commit with no composing before it, as an input method may send.
    click_at(h, {1, 1});
    send_input_method(h, {}, QString::fromUtf8("\u00fc"));
    EXPECT_EQ(h->console_plain_text(), QString::fromUtf8("> 1\n> \u00fc\u00e9abc"));
    press(h, Qt::Key_Return);
    EXPECT_EQ(h->history(), (QStringList{"1", QString::fromUtf8("\u00fc\u00e9abc")}));
}

INSTANTIATE_TEST_SUITE_P(, KeyGuardInputMethod,
                         ::testing::Values(ComposeCase{"ClickIntoAnEarlierLine",
                                                       [](ConsoleHarness& h) {
                                                           click_at(h, {1, 1});
                                                       }},
                                           ComposeCase{"SelectedEarlierLine",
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

// Each step of a walk through the history shows its entry.
TEST_P(HistoryWalk, Steps) {
    ConsoleHarness h;
    for (const QString& entry : GetParam().entries) enter(h, entry);
    ASSERT_EQ(h->history(), GetParam().entries);
    const TextPosition start = h->input_start();
    int n = 0;
    for (const WalkStep& step : GetParam().steps) {
        press(h, step.key, step.modifiers);
        EXPECT_EQ(h->input_region(), step.shows) << "after key " << n;
        EXPECT_EQ(h->history().at(h->history_index()), step.shows) << "after key " << n;
        EXPECT_EQ(cursor_position(h), end_of_console(h)) << "after key " << n;
        EXPECT_EQ(h->input_start(), start) << "after key " << n;
        ++n;
    }
    EXPECT_EQ(h->history(), GetParam().entries);  // browsing never adds entries
}

const Qt::KeyboardModifiers none = Qt::NoModifier;

INSTANTIATE_TEST_SUITE_P(
    , HistoryWalk,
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
        EXPECT_EQ(h->history_index(), -1) << k.name;
    }
    // A blank line entered meanwhile still leaves the history empty.
    press(h, Qt::Key_End);
    for (int i = 0; i < 3; ++i) press(h, Qt::Key_Backspace);
    ASSERT_EQ(h->input_region(), "");
    press(h, Qt::Key_Return);
    press(h, Qt::Key_Up);
    EXPECT_EQ(h->input_region(), "");
    EXPECT_EQ(h->history_index(), -1);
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
    EXPECT_EQ(h->history(), (QStringList{"first", "second"}));
    EXPECT_EQ(h->console_plain_text().count("XYZ"), 0);
}

// A cursor inside the replaced text ends up behind the new text.
TEST(History, CursorInsideReplacedTextEndsBehindIt) {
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

// Replacing leaves a cursor that stands before the input start where it is.
TEST(History, ReplacingLeavesACursorBeforeInputStart) {
    ConsoleHarness h;
    enter(h, "first");
    type(h, "abc");
    press(h, Qt::Key_Home);
    const int cursor = cursor_position(h);
    ASSERT_LT(cursor, offset_of(h, h->input_start()));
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
    EXPECT_EQ(h->history(), (QStringList{"6*7", "1+1", "6*7"}));
    EXPECT_EQ(h->history_index(), 3);
    EXPECT_EQ(texts(h.lines()), (QStringList{"42", "2", "42"}));
    EXPECT_EQ(h->console_plain_text(), "> 6*7\n> 1+1\n> 6*7\n> ");
}

// ---- the key gate ----------------------------------------------------------------------

// Records the keys that reach a widget.
class KeyLog : public QObject {
public:
    QStringList keys;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            keys << QKeySequence(static_cast<QKeyEvent*>(event)->key()).toString();
        return false;
    }
};

void send_key(QObject* to, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QKeySequence(key).toString());
    QCoreApplication::sendEvent(to, &press);
}

// While a line runs, a row of the gate's second stage acts on its key at once or lets it
// through; every other key waits for the end of the line, in order.
TEST(KeyGate, RowsActWhileALineRunsRestIsHeld) {
    QWidget window;
    window.setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.setFocus();
    KeyLog reached;
    window.installEventFilter(&reached);
    LineWait wait;
    wait.hold_input(&window);
    KeyGate gate(&window);
    QStringList acted;
    gate.add_while_running({"F1 acts at once", [&](QWindow*, QEvent* event) {
                                if (event->type() != QEvent::KeyPress) return WhileRunning::hold;
                                const int key = static_cast<QKeyEvent*>(event)->key();
                                if (key == Qt::Key_F1) {
                                    acted << QStringLiteral("F1");
                                    return WhileRunning::taken;
                                }
                                return key == Qt::Key_F2 ? WhileRunning::pass : WhileRunning::hold;
                            }});
    wait.set_while_running([&](QWindow* w, QEvent* e) { return gate.while_running(w, e); });
    std::atomic<bool> done{false};
    QStringList reached_during;
    QTimer::singleShot(0, [&] {
        for (Qt::Key key : {Qt::Key_A, Qt::Key_F1, Qt::Key_F2, Qt::Key_B})
            send_key(window.windowHandle(), key);
        reached_during = reached.keys;
        done = true;
        wait.wake();
    });
    wait.wait(done);
    EXPECT_EQ(acted, QStringList{"F1"});
    EXPECT_EQ(reached_during, QStringList{"F2"});
    QCoreApplication::processEvents();
    EXPECT_EQ(reached.keys, (QStringList{"F2", "A", "B"}));
}

// The third stage: the first row whose key matches acts; a key no row takes meets the guard.
TEST(KeyGate, KeyTableRowsInOrderThenTheGuard) {
    QWidget view;
    KeyGate gate(&view);
    QStringList seen;
    gate.add_key({"Enter", is_enter, [&](QKeyEvent*) { return seen << QStringLiteral("enter"), true; }});
    gate.add_key({"Tab", is_tab, [&](QKeyEvent*) { return seen << QStringLiteral("tab"), false; }});
    gate.add_key(
        {"Tab again", is_tab, [&](QKeyEvent*) { return seen << QStringLiteral("second tab"), true; }});
    gate.set_guard([&](QKeyEvent* key) {
        return seen << (key ? QStringLiteral("guard") : QStringLiteral("composed")), false;
    });
    KeyLog reached;
    view.installEventFilter(&reached);
    view.installEventFilter(&gate);  // the one installed last sees the key first
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_X}) send_key(&view, key);
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("é"));
    QCoreApplication::sendEvent(&view, &composed);
    EXPECT_EQ(seen, (QStringList{"enter", "tab", "guard", "composed"}));
    EXPECT_EQ(reached.keys, (QStringList{"Tab", "X"}));
}

}  // namespace
}  // namespace corvane
