// Undo and redo in the console view: the user's own typing in the current input comes
// back and goes again, what the program wrote never does.
#include "support/console_input.h"
#include "support/fixtures.h"
#include "ui/views.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTextDocument>

#include <functional>
#include <string>

namespace corvane {
namespace {

using testing::ConsoleHarness;
using testing::enter;
using testing::press;
using testing::type;

// ---- undo --------------------------------------------------------------------------------

// Undo and redo, by key or by the context menu's actions, take back the user's own typing
// in the current input only, never what the program wrote.
struct UndoWay {
    const char* name;
    std::function<void(ConsoleHarness&)> undo;
    std::function<void(ConsoleHarness&)> redo;
};

class TypingUndo : public ::testing::TestWithParam<UndoWay> {};

// Never takes back the prompt or the line break of Enter.
TEST_P(TypingUndo, KeepsPromptAndLineBreak) {
    ConsoleHarness h;
    enter(h, "version");
    for (int i = 0; i < 3; ++i) GetParam().undo(h);
    EXPECT_EQ(h->console_plain_text(), "> version\n> ");
    EXPECT_FALSE(h->console_text()->document()->isUndoAvailable());
    enter(h, "credits");
    EXPECT_EQ(h->history(), (QStringList{"version", "credits"}));
    EXPECT_EQ(h->console_plain_text(), "> version\n> credits\n> ");
    for (int i = 0; i < 3; ++i) GetParam().redo(h);
    EXPECT_EQ(h->console_plain_text(), "> version\n> credits\n> ");
}

TEST_P(TypingUndo, TakesBackOwnTypingAndRedoesIt) {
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

TEST_P(TypingUndo, NeverTakesBackARecalledEntry) {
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
    EXPECT_EQ(h->history().back(), "first!");
}

// Characters typed one after another are one step of undo; a move or an edit between
// them starts another, as the editor does it.
struct UndoSteps {
    const char* name;
    std::function<void(ConsoleHarness&)> keys;
    QStringList after_each_undo;
};

const UndoSteps undo_steps[] = {
    {"TypedRun", [](ConsoleHarness& h) { type(h, "abc"); }, {"", ""}},
    {"MovedBetween",
     [](ConsoleHarness& h) {
         type(h, "ab");
         press(h, Qt::Key_Left);
         type(h, "c");
     },
     {"ab", ""}},
    {"BackspaceBetween",
     [](ConsoleHarness& h) {
         type(h, "ab");
         press(h, Qt::Key_Backspace);
         type(h, "c");
     },
     {"a", "ab", ""}},
    {"TypedOverASelection",
     [](ConsoleHarness& h) {
         type(h, "ab");
         press(h, Qt::Key_Left, Qt::ShiftModifier);
         type(h, "cd");
     },
     {"ac", "ab", ""}},
};

TEST_P(TypingUndo, StepsLikeTheEditor) {
    for (const UndoSteps& steps : undo_steps) {
        SCOPED_TRACE(steps.name);
        ConsoleHarness h;
        steps.keys(h);
        for (const QString& expected : steps.after_each_undo) {
            GetParam().undo(h);
            EXPECT_EQ(h->input_region(), expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    , TypingUndo,
    ::testing::Values(UndoWay{"Keys", [](ConsoleHarness& h) { press(h, Qt::Key_Z, Qt::ControlModifier); },
                              [](ConsoleHarness& h) {
                                  press(h, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
                              }},
                      UndoWay{"ContextMenu", [](ConsoleHarness& h) { h->console_text()->undo(); },
                              [](ConsoleHarness& h) { h->console_text()->redo(); }}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace corvane
