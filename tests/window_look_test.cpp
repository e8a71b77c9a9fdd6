// How both windows and views look in either program: the font, the colors, wrapping, the
// scroll bars and the sizes. (The console view's drawn cursor and that it never zooms are
// in tests/console_view_test.cpp.)
#include "support/console_input.h"
#include "support/fixtures.h"
#include "ui/view_look.h"
#include "ui/views.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>

#include <string>
#include <utility>
#include <vector>

namespace corvane {
namespace {

using testing::both_profiles;
using testing::ConsoleHarness;
using testing::enter;
using testing::press;
using testing::ProfileCase;
using testing::type;

const QColor lime(0x00, 0xFF, 0x00);
const QColor black(0x00, 0x00, 0x00);

// ---- the insertion cursor and the font -------------------------------------------------------

// ---- look --------------------------------------------------------------------------------

class WindowLook : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(WindowLook, BothViewsShareTheLook) {
    ConsoleHarness h(GetParam().profile());
    for (QAbstractScrollArea* view : {static_cast<QAbstractScrollArea*>(h->output_text().data()),
                                      static_cast<QAbstractScrollArea*>(h->console_text().data())}) {
        SCOPED_TRACE(view == h->output_text().data() ? "output view" : "console view");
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
        // Lines wrap at the view's width (see ConsoleViewWraps below, and output_view_test
        // for the output view's rows).
        if (auto* console = dynamic_cast<TextView*>(view))
            EXPECT_EQ(console->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        else
            EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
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
    EXPECT_EQ(testing::drawn_cursor_color(*h), lime);
    EXPECT_FALSE(h->console_text()->isReadOnly());
    EXPECT_EQ(h->output_window()->windowTitle(), "Corvane Output");
    EXPECT_EQ(h->console_window()->windowTitle(), "Corvane Console");
    EXPECT_TRUE(h->output_window()->isWindow());
    EXPECT_TRUE(h->console_window()->isWindow());
    EXPECT_EQ(h->console_window()->parentWidget(), h->output_window().data());
    EXPECT_EQ(h->output_text()->window(), h->output_window().data());
    EXPECT_EQ(h->console_text()->window(), h->console_window().data());
    EXPECT_EQ(h->console_window()->focusWidget(), h->console_text().data());
}

// A line longer than the console view wraps at the view's width, at word boundaries:
// nothing scrolls sideways.
TEST_P(WindowLook, ConsoleViewWraps) {
    ConsoleHarness h(GetParam().profile());
    ConsoleView* view = h->console_text().data();
    const int width = view->viewport()->width();
    const QFontMetrics metrics(view->font());
    const int columns = width / metrics.horizontalAdvance(QLatin1Char('x'));
    ASSERT_GT(columns, 10);
    QStringList words;
    for (int i = 0; words.join(QLatin1Char(' ')).size() < 5 * columns; ++i)
        words << QStringLiteral("word%1").arg(i, 3, 10, QLatin1Char('0'));
    view->insertPlainText(words.join(QLatin1Char(' ')));
    const QStringList rows = view->row_texts(view->line_count() - 1);
    ASSERT_GT(rows.size(), 4);
    for (qsizetype n = 0; n < rows.size(); ++n) {
        const QString& row = rows[n];
        EXPECT_LE(metrics.horizontalAdvance(row.trimmed()), width) << row.toStdString();
        // Every row but the first starts a word; every row but the last ends after a blank.
        if (n > 0) EXPECT_TRUE(row.startsWith(QLatin1String("word"))) << row.toStdString();
        if (n + 1 < rows.size()) EXPECT_TRUE(row.endsWith(QLatin1Char(' '))) << row.toStdString();
    }
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
}

// The views grow and shrink with their windows.
TEST_P(WindowLook, ViewsResizeWithTheirWindows) {
    ConsoleHarness h(GetParam().profile());
    for (auto [window, view] : {std::pair<QWidget*, QWidget*>{h->output_window(), h->output_text()},
                                std::pair<QWidget*, QWidget*>{h->console_window(), h->console_text()}}) {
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

// The scroll bar's handle, as drawn, stands out from its track by at least 3:1 in any
// colors, also in colors close to each other, and stays large enough to take with the
// pointer at a million lines.
TEST(ScrollBar, HandleStandsOutAndStaysLarge) {
    ConsoleHarness h;
    for (int i = 0; i < 1'000'000; ++i) h->print_output(QString());
    h->sync_output_view();
    h->output_window()->resize(700, 500);
    h->output_text()->sync();
    const std::vector<std::string> colors = {
        "",          "yellow navy",    "white black", "black white", "#808080 #7f7f7f", "#102010 #000000",
        "navy navy", "#ff0000 #00ff00"};
    for (const std::string& c : colors) {
        SCOPED_TRACE(c);
        enter(h, QString::fromStdString("colors " + c));
        // The console view's bar is drawn alike; its short text fills it with the handle.
        {
            QScrollBar* bar = h->output_text()->verticalScrollBar();
            bar->setValue(0);
            const QImage image = bar->grab().toImage();
            // The handle at the top, the track at the bottom, both along the middle.
            const int x = image.width() / 2;
            const QColor handle = image.pixelColor(x, image.height() / 40 + 12);
            const QColor track = image.pixelColor(x, image.height() - 3);
            EXPECT_GE(contrast_ratio(handle, track), 3.0)
                << handle.name().toStdString() << " on " << track.name().toStdString();
            // The handle's extent: the rows and columns drawn in its color.
            int rows = 0, columns = 0;
            for (int y = 0; y < image.height(); ++y) rows += image.pixelColor(x, y) == handle;
            for (int xx = 0; xx < image.width(); ++xx)
                columns += image.pixelColor(xx, image.height() / 40 + 12) == handle;
            EXPECT_GE(rows, 44) << "the handle's height";
            EXPECT_GE(columns, 10) << "the handle's width";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, WindowLook, ::testing::ValuesIn(both_profiles),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace corvane
