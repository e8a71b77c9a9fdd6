// History search (Ctrl+R): newest first, Ctrl+R again older, Enter runs the entry shown (and
// it enters the history), Escape gives the input back, Left/Right/Home/End take the entry
// into the input; the screen reader hears each entry found.
#include "ui/history_search.h"
#include "support/console_input.h"
#include "support/fixtures.h"
#include "ui/line_announcer.h"
#include "ui/view_look.h"
#include "ui/views.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <functional>
#include <vector>

namespace corvane::testing {
namespace {

void in_bar(ConsoleHarness& h, const std::function<void(QLineEdit*)>& keys) {
    keys(h->history_search()->field());
}

struct SearchCase {
    const char* name;
    // Keys after Ctrl+R in the bar: text typed, then keys.
    const char* typed;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    const char* input;  // the input line then
    bool open;          // the bar still open
    const char* heard;  // the latest read-out
};

const auto ctrl_r = std::pair{Qt::Key_R, Qt::KeyboardModifiers(Qt::ControlModifier)};
const auto plain = Qt::KeyboardModifiers(Qt::NoModifier);

const SearchCase search_cases[] = {
    {"NewestFirst", "alpha", {}, "print('alpha two')", true, "print('alpha two')"},
    {"AgainOlder", "alpha", {ctrl_r}, "print('alpha one')", true, "print('alpha one')"},
    {"NoneOlderStays", "alpha", {ctrl_r, ctrl_r}, "print('alpha one')", true, "no match"},
    {"NoMatchKeepsInput", "zeta", {}, "draft", true, "no match"},
    {"EscapeRestores", "alpha", {ctrl_r, {Qt::Key_Escape, plain}}, "draft", false, "print('alpha one')"},
    {"RightTakesIt", "beta", {{Qt::Key_Right, plain}}, "print('beta')", false, "print('beta')"},
    {"HomeTakesIt", "beta", {{Qt::Key_Home, plain}}, "print('beta')", false, "print('beta')"},
    {"EmptyTextWalksBack", "", {ctrl_r, ctrl_r}, "print('alpha two')", true, "print('alpha two')"},
};

class SearchKeys : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchKeys, Input) {
    ConsoleHarness h;
    for (const char* line : {"print('alpha one')", "print('beta')", "print('alpha two')", "version"})
        enter(h, line);
    type(h, "draft");
    press(h, Qt::Key_R, Qt::ControlModifier);
    const SearchCase& c = GetParam();
    ASSERT_TRUE(h->history_search()->is_open());
    in_bar(h, [&](QLineEdit* field) {
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        for (auto [key, mods] : c.keys) QTest::keyClick(field, key, mods);
    });
    EXPECT_EQ(h->input_region(), QString::fromUtf8(c.input));
    EXPECT_EQ(h->history_search()->is_open(), c.open);
    EXPECT_EQ(h->console_text()->announcer()->text(), QString::fromUtf8(c.heard));
    if (!c.open) EXPECT_TRUE(h->console_text()->hasFocus()) << "the focus is back in the console view";
}

INSTANTIATE_TEST_SUITE_P(CtrlR, SearchKeys, ::testing::ValuesIn(search_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Enter runs the entry shown as if typed: its output, and it enters the history.
TEST(HistorySearch, EnterRunsTheEntry) {
    ConsoleHarness h;
    enter(h, "print('alpha one')");
    enter(h, "print('beta')");
    h.take();
    press(h, Qt::Key_R, Qt::ControlModifier);
    in_bar(h, [](QLineEdit* field) {
        QTest::keyClicks(field, "alpha");
        QTest::keyClick(field, Qt::Key_Return);
    });
    EXPECT_EQ(h.take(), std::vector<Line>{normal("alpha one")});
    EXPECT_FALSE(h->history_search()->is_open());
    EXPECT_EQ(h->history(), (QStringList{"print('alpha one')", "print('beta')", "print('alpha one')"}));
    EXPECT_EQ(h->input_region(), "");
    EXPECT_EQ(h->console_plain_text(), "> print('alpha one')\n> print('beta')\n> print('alpha one')\n> ");
}

// The bar's label is read on the console's own colours: its text stands out from what is
// drawn behind it (it was the toolkit's dark text on black).
TEST(HistorySearch, LabelCanBeRead) {
    ConsoleHarness h;
    enter(h, "print('alpha')");
    press(h, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(h->history_search()->is_open());
    const QLabel* label = h->history_search()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    QWidget* window = label->window();
    const QImage image = window->grab().toImage();
    const QRect area(label->mapTo(window, QPoint(0, 0)), label->size());
    const QColor behind = image.pixelColor(area.topLeft());
    double best = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, contrast_ratio(image.pixelColor(x, y), behind));
    EXPECT_GE(best, 4.5) << "background " << behind.name().toStdString();
}

}  // namespace
}  // namespace corvane::testing
