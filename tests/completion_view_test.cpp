// Tab completion and call tips in the console view, driven by keys: what the input line
// holds afterwards, the list and the tip, their colors and where they stand.
#include "support/console_input.h"
#include "support/fixtures.h"
#include "ui/completion_popup.h"
#include "ui/line_announcer.h"
#include "ui/view_look.h"
#include "ui/views.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <ostream>
#include <string>

namespace corvane::testing {
namespace {

QStringList entries(ConsoleHarness& h) {
    QStringList out;
    QListWidget* list = h->completion_popup()->list();
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Types each character as a key of its own, brackets included (which QTest cannot type).
void type_keys(ConsoleHarness& h, const QString& text) {
    for (QChar c : text) {
        const int key = c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(h->console_text().data(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(h->console_text().data(), &release);
    }
}

// A line put into the input as a paste puts it, then Enter.
void enter_as_pasted(ConsoleHarness& h, const QString& line) {
    h->replace_input(line);
    press(h, Qt::Key_Return);
}

bool list_open(ConsoleHarness& h) {
    return h->completion_popup()->list_open();
}

struct TabCase {
    const char* name;
    QString setup;       // a line run first (empty: none)
    QString typed;       // typed, with \t for each Tab
    QString input;       // the input line afterwards
    QStringList listed;  // the list then open (empty: closed)
};

void PrintTo(const TabCase& c, std::ostream* os) {
    *os << c.name;
}

class TabKeys : public ::testing::TestWithParam<TabCase> {};

void type_with_tabs(ConsoleHarness& h, const QString& typed) {
    const QStringList pieces = typed.split(QLatin1Char('\t'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) press(h, Qt::Key_Tab);
        if (!pieces[i].isEmpty()) type(h, pieces[i]);
    }
}

TEST_P(TabKeys, Input) {
    const TabCase& c = GetParam();
    ConsoleHarness h;
    if (!c.setup.isEmpty()) enter(h, c.setup);
    h.take();
    type_with_tabs(h, c.typed);
    EXPECT_EQ(h->input_region(), c.input);
    EXPECT_EQ(list_open(h), !c.listed.isEmpty());
    if (!c.listed.isEmpty()) EXPECT_EQ(entries(h), c.listed);
    EXPECT_TRUE(h.take().empty());                              // completion writes nothing
    EXPECT_EQ(h->history().size(), c.setup.isEmpty() ? 0 : 1);  // nor enters the history
}

INSTANTIATE_TEST_SUITE_P(
    Completion, TabKeys,
    ::testing::Values(
        TabCase{"the shared part and a list", "import json", "json.dum\t", "json.dump", {"dump", "dumps"}},
        TabCase{"a unique one", "import json", "json.loa\t", "json.load", {"load", "loads"}},
        TabCase{"stored name", "counter_of_things = 1", "counter_o\t", "counter_of_things", {}},
        TabCase{"command word", "", "vers\t", "version", {}},
        TabCase{"common prefix and list", "", "note_\t", "note_", {"note_clear", "note_load"}},
        TabCase{"typing narrows the list", "", "note_\tc", "note_c", {"note_clear"}},
        TabCase{"a line of tabs", "", "\t\t\t", "\t\t\t", {}},
        TabCase{"the cake line", "", "cake\t=\t\"lie\"", "cake\t=\t\"lie\"", {}},
        TabCase{"after an operator", "x = 1", "x + \t", "x + \t", {}},
        TabCase{"nothing longer", "", "print\t", "print\t", {}}),
    [](const ::testing::TestParamInfo<TabCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// Down moves, Enter inserts the selected entry and runs nothing; Escape closes and leaves the
// input as typed; Backspace widens the list again; any other key closes it and acts.
TEST(CompletionList, DownEnterEscapeBackspaceOthers) {
    ConsoleHarness h;
    enter(h, QStringLiteral("import json"));
    h.take();
    type(h, QStringLiteral("json.du"));
    press(h, Qt::Key_Tab);
    EXPECT_EQ(h->input_region(), "json.dump");
    ASSERT_EQ(entries(h), (QStringList{"dump", "dumps"}));
    EXPECT_EQ(h->completion_popup()->list()->currentRow(), 0);
    EXPECT_EQ(h->console_text()->announcer()->said(), "dump, 1 of 2");
    press(h, Qt::Key_Down);
    EXPECT_EQ(h->console_text()->announcer()->said(), "dumps, 2 of 2");
    press(h, Qt::Key_Return);
    EXPECT_EQ(h->input_region(), "json.dumps");
    EXPECT_FALSE(list_open(h));
    EXPECT_TRUE(h.take().empty());  // Enter ran nothing
    EXPECT_EQ(h->history().size(), 1);

    h->replace_input(QStringLiteral("json.du"));
    press(h, Qt::Key_Tab);
    ASSERT_TRUE(list_open(h));
    press(h, Qt::Key_Escape);
    EXPECT_FALSE(list_open(h));
    EXPECT_EQ(h->input_region(), "json.dump");

    h->replace_input(QStringLiteral("json.l"));
    press(h, Qt::Key_Tab);
    ASSERT_EQ(entries(h), (QStringList{"load", "loads"}));
    type(h, QStringLiteral("s"));
    EXPECT_EQ(entries(h), (QStringList{"loads"}));
    press(h, Qt::Key_Backspace);
    EXPECT_EQ(entries(h), (QStringList{"load", "loads"}));
    press(h, Qt::Key_Left);
    EXPECT_FALSE(list_open(h));
    type(h, QStringLiteral("X"));
    EXPECT_EQ(h->input_region(), "json.loaXd");
}

// Page Down and Page Up move by the rows shown; a click takes an entry; the focus going
// elsewhere closes the list.
TEST(CompletionList, PageKeysClickAndFocus) {
    ConsoleHarness h;
    h->console_window()->show();
    h->console_text()->setFocus();
    type(h, QStringLiteral("import s"));
    press(h, Qt::Key_Tab);
    QListWidget* list = h->completion_popup()->list();
    ASSERT_GT(list->count(), 10);
    press(h, Qt::Key_PageDown);
    const int paged = list->currentRow();
    EXPECT_GT(paged, 1);
    press(h, Qt::Key_PageUp);
    EXPECT_EQ(list->currentRow(), 0);
    const QString second_entry = list->item(1)->text();
    const QRect second = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    EXPECT_FALSE(list_open(h));
    EXPECT_EQ(h->input_region(), QStringLiteral("import ") + second_entry);
    EXPECT_TRUE(h->console_text()->hasFocus());  // the click left the focus where it was

    h->replace_input(QStringLiteral("import s"));
    press(h, Qt::Key_Tab);
    ASSERT_TRUE(list_open(h));
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(h->console_text().data(), &out);
    EXPECT_FALSE(list_open(h));
}

// The list stands under the input line, or above it where there is no room below, and
// never over it; its colors are the view's, readable after `colors` too.
class CompletionLook : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(CompletionLook, OffInputLineInViewColors) {
    ConsoleHarness h(GetParam().profile());
    h->console_text()->resize(500, 400);
    for (const char* colors : {"colors", "colors navy black", "colors yellow navy"}) {
        enter(h, QString::fromLatin1(colors));
        h.take();
        type(h, QStringLiteral("note_"));
        press(h, Qt::Key_Tab);
        QListWidget* list = h->completion_popup()->list();
        ASSERT_TRUE(list->isVisible()) << colors;
        const QRect cursor = h->console_text()->cursorRect().translated(h->console_text()->viewport()->pos());
        EXPECT_FALSE(list->geometry().intersects(cursor)) << colors;
        const QPalette pal = list->palette();
        EXPECT_GE(contrast_ratio(pal.color(QPalette::Text), pal.color(QPalette::Base)), 4.5) << colors;
        EXPECT_EQ(pal.color(QPalette::Base), h->console_text()->palette().color(QPalette::Base)) << colors;
        press(h, Qt::Key_Escape);
        h->replace_input(QString());
    }
    // The input line at the bottom of a full view: the list opens above it.
    for (int i = 0; i < 40; ++i) enter(h, QStringLiteral("1"));
    type(h, QStringLiteral("note_"));
    press(h, Qt::Key_Tab);
    QListWidget* list = h->completion_popup()->list();
    ASSERT_TRUE(list->isVisible());
    const QRect cursor = h->console_text()->cursorRect().translated(h->console_text()->viewport()->pos());
    EXPECT_LE(list->geometry().bottom(), cursor.top());
}

INSTANTIATE_TEST_SUITE_P(B, CompletionLook, ::testing::ValuesIn(both_profiles),
                         [](const ::testing::TestParamInfo<ProfileCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(CompletionColors, ContrastOfAtLeastFourAndAHalf) {
    struct Case {
        QColor text, background;
    };
    for (const Case& c :
         {Case{Qt::green, Qt::black}, Case{QColor("navy"), Qt::black}, Case{Qt::yellow, Qt::white},
          Case{Qt::gray, QColor("#777777")}, Case{Qt::black, Qt::black}}) {
        const PopupColors colors = popup_colors(c.text, c.background);
        EXPECT_GE(contrast_ratio(colors.text, colors.background), 4.5) << c.text.name().toStdString();
        EXPECT_EQ(colors.background, c.background);
        if (contrast_ratio(c.text, c.background) >= 4.5) EXPECT_EQ(colors.text, c.text);
    }
    EXPECT_EQ(spoken_entry(QStringLiteral("dumps"), 1, 2), "dumps, 2 of 2");
}

// Typing ( after a callable shows its signature with the argument being typed marked, and
// the first line of its documentation, read out once; ) or Escape or Enter hides it.
TEST(CallTip, ShowsTheSignatureUntilTheCallCloses) {
    ConsoleHarness h;
    enter_as_pasted(h, QStringLiteral("def area(width, height=1):\n    'The area.'\n    return width"));
    h.take();
    QLabel* tip = h->completion_popup()->tip();
    type_keys(h, QStringLiteral("area("));
    ASSERT_TRUE(tip->isVisible());
    EXPECT_TRUE(tip->text().contains("<b><u>width</u></b>")) << tip->text().toStdString();
    EXPECT_TRUE(tip->text().contains("The area.")) << tip->text().toStdString();
    EXPECT_EQ(h->console_text()->announcer()->said(), "area(width, height=1)\nThe area.");
    type_keys(h, QStringLiteral("2, "));
    EXPECT_TRUE(tip->text().contains("<b><u>height=1</u></b>")) << tip->text().toStdString();
    type_keys(h, QStringLiteral("3)"));
    EXPECT_FALSE(tip->isVisible());
    type_keys(h, QStringLiteral(" + area("));
    EXPECT_TRUE(tip->isVisible());
    press(h, Qt::Key_Escape);
    EXPECT_FALSE(tip->isVisible());
    type_keys(h, QStringLiteral("1, area("));
    EXPECT_TRUE(tip->isVisible());
    const QRect cursor = h->console_text()->cursorRect().translated(h->console_text()->viewport()->pos());
    EXPECT_FALSE(tip->geometry().intersects(cursor));
    press(h, Qt::Key_Return);
    EXPECT_FALSE(tip->isVisible());
    // A property is no callable of the completer's: nothing shows, nothing runs.
    enter_as_pasted(
        h, QStringLiteral(
               "class C:\n    @property\n    def p(self):\n        print('ran')\n        return len"));
    enter_as_pasted(h, QStringLiteral("c = C()"));
    h.take();
    type_keys(h, QStringLiteral("c.p("));
    EXPECT_FALSE(tip->isVisible());
    EXPECT_TRUE(h.take().empty());
}

}  // namespace
}  // namespace corvane::testing
