/*
 * Checks where the output and console windows are placed, first as plain arithmetic and then on a
 * real screen. The table test passes an area and two wanted sizes to place_window_pair and
 * compares both rectangles with worked results, then checks rules that hold for each row. The
 * parameterised test opens the windows through ConsoleHarness, once per profile, and applies the
 * containment and no-overlap rules to the frames the window system reports.
 */
#include "core/window_placement.h"
#include "support/fixtures.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

std::string show(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

}  // namespace

TEST(Placement, PairSitsApartInsideTheArea) {
    struct Case {
        const char* name;
        QRect area;
        QSize output;
        QSize console;
        QRect want_output;
        QRect want_console;
    };
    // The pair is centred as one block, with tops aligned when side by side: 600 + 500 in 1280
    // leaves 180, so x starts at 90, and the taller 400 in 1024 gives y = 312 for both. In the
    // last row the stacked heights 1500 + 400 share 1024 in proportion, giving 808 and 216.
    const Case cases[] = {
        {"wide screen: side by side, centred", QRect(0, 0, 1920, 1080), QSize(700, 450), QSize(700, 450),
         QRect(260, 315, 700, 450), QRect(960, 315, 700, 450)},
        {"a panel on top shifts the area", QRect(0, 30, 1920, 1050), QSize(700, 450), QSize(700, 450),
         QRect(260, 330, 700, 450), QRect(960, 330, 700, 450)},
        {"unequal windows side by side", QRect(0, 0, 1280, 1024), QSize(600, 400), QSize(500, 300),
         QRect(90, 312, 600, 400), QRect(690, 312, 500, 300)},
        {"second screen to the right", QRect(1920, 0, 1280, 1024), QSize(600, 400), QSize(500, 300),
         QRect(2010, 312, 600, 400), QRect(2610, 312, 500, 300)},
        {"narrow screen: one below the other", QRect(0, 0, 1080, 1920), QSize(700, 450), QSize(700, 450),
         QRect(190, 510, 700, 450), QRect(190, 960, 700, 450)},
        {"fits neither way: shrunk side by side on a laptop", QRect(0, 28, 1366, 740), QSize(700, 450),
         QSize(700, 450), QRect(0, 173, 683, 450), QRect(683, 173, 683, 450)},
        {"square tie goes side by side", QRect(0, 0, 1000, 1000), QSize(600, 600), QSize(600, 600),
         QRect(0, 200, 500, 600), QRect(500, 200, 500, 600)},
        {"portrait tie goes one below the other", QRect(0, 0, 800, 1000), QSize(1200, 1200),
         QSize(1200, 1200), QRect(0, 0, 800, 500), QRect(0, 500, 800, 500)},
        {"one window larger than the screen", QRect(0, 0, 1280, 1024), QSize(2000, 1500), QSize(600, 400),
         QRect(0, 0, 1280, 808), QRect(0, 808, 600, 216)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowPairPlacement p = place_window_pair(c.area, c.output, c.console);
        EXPECT_EQ(p.output, c.want_output) << show(p.output);
        EXPECT_EQ(p.console, c.want_console) << show(p.console);
        // Whatever the case: both inside the area, neither covering the other, none grown.
        EXPECT_TRUE(c.area.contains(p.output)) << show(p.output);
        EXPECT_TRUE(c.area.contains(p.console)) << show(p.console);
        // Touching edges pass: x = 260 with width 700 covers columns 260 to 959, and the neighbour
        // starts at 960.
        EXPECT_FALSE(p.output.intersects(p.console));
        // expandedTo takes the larger value per dimension, so the result equals the wanted size
        // only if neither width nor height grew; 683x450 against 700x450 passes.
        EXPECT_TRUE(c.output.expandedTo(p.output.size()) == c.output);
        EXPECT_TRUE(c.console.expandedTo(p.console.size()) == c.console);
    }
}

// Both programs, as the window system shows them: apart and on the screen.
class WindowsOnScreen : public ::testing::TestWithParam<bool> {};

TEST_P(WindowsOnScreen, OpenApartInsideTheAvailableArea) {
    ConsoleHarness h(GetParam() ? console_plain_profile() : console_profile());
    for (QWidget* w : {h->output_window().data(), h->console_window().data()})
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Handles move and resize events still queued after exposure, so the geometry read below is
    // current.
    QApplication::processEvents();
    const QRect area = h->output_window()->screen()->availableGeometry();
    // frameGeometry counts the title bar and borders, which could overlap or leave the area even
    // when the client rectangles do not.
    const QRect out = h->output_window()->frameGeometry();
    const QRect con = h->console_window()->frameGeometry();
    EXPECT_TRUE(area.contains(out)) << show(out) << " in " << show(area);
    EXPECT_TRUE(area.contains(con)) << show(con) << " in " << show(area);
    EXPECT_FALSE(out.intersects(con)) << show(out) << " and " << show(con);
}

INSTANTIATE_TEST_SUITE_P(, WindowsOnScreen, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "plain" : "console"; });
