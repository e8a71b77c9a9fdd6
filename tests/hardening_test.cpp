// Input that must give a clear line and leave the console working: huge pasted lines,
// console-plain's undo against the snapshot list, and the like.
#include "support/fixtures.h"
#include "ui/views.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;
using namespace std::chrono_literals;

TEST(Hardening, ATenMegabytePastedLineGivesOneErrorLineAndTheConsoleGoesOn) {
    ConsoleHarness h;
    h->console_text->setFocus();
    const QString huge = QStringLiteral("a") + QString(10 * 1024 * 1024, QLatin1Char('b'));
    h->console_text->insertPlainText(huge);
    h.take();
    QTest::keyClick(h->console_text, Qt::Key_Return);
    const std::vector<Line> out = h.take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].tag, LineTag::Error);
    EXPECT_TRUE(out[0].text.startsWith(QStringLiteral("Error: name 'abbb")));
    EXPECT_EQ(h->history.size(), 1);
    EXPECT_EQ(h->history.front().size(), huge.size());
    EXPECT_EQ(h.run(QStringLiteral("version")), std::vector<Line>{info("Corvane v1.0.0")});
}

TEST(Undo, RestoresTheNewestSnapshotsOneAfterAnother) {
    ConsoleOptions options;
    options.snapshot_period = 24h;  // ticks are taken by hand below
    ConsoleHarness h(console_plain_profile(), options);
    EXPECT_EQ(h.run(QStringLiteral("undo")), std::vector<Line>{error("Nothing to undo.")});

    h->print_output(QStringLiteral("first"));
    h->take_snapshot();
    h->print_output(QStringLiteral("second"), QStringLiteral("info"));
    h->take_snapshot();
    h->print_output(QStringLiteral("third"));

    h->run_line(QStringLiteral("undo extra words are ignored"));
    // The snapshot of the view at the second tick, one more empty line, then the message.
    EXPECT_EQ(h.lines(), (std::vector<Line>{normal("Nothing to undo."), normal("first"), normal("second"),
                                            normal(""), info("Undo successful.")}));
    h->run_line(QStringLiteral("UNDO"));
    EXPECT_EQ(h.lines(), (std::vector<Line>{normal("Nothing to undo."), normal("first"), normal(""),
                                            info("Undo successful.")}));
    h.take();
    EXPECT_EQ(h.run(QStringLiteral("undo")), std::vector<Line>{error("Nothing to undo.")});
    EXPECT_TRUE(h->snapshot_history.empty());
}

TEST(Undo, WithNothingPrintedSinceTheSnapshotShowsTheSameTextAndOneEmptyLine) {
    ConsoleOptions options;
    options.snapshot_period = 24h;
    ConsoleHarness h(console_plain_profile(), options);
    h->print_output(QStringLiteral("kept"));
    h->take_snapshot();
    h->run_line(QStringLiteral("undo"));
    EXPECT_EQ(h.lines(), (std::vector<Line>{normal("kept"), normal(""), info("Undo successful.")}));
    // The next tick holds the restored text with the message.
    h->take_snapshot();
    EXPECT_EQ(h->snapshot_history.back().text(), QStringLiteral("kept\n\nUndo successful.\n\n"));
}

TEST(Undo, IsNoCommandOfTheFramedConsole) {
    ConsoleOptions options;
    options.snapshot_period = 24h;
    ConsoleHarness h(console_profile(), options);
    h->take_snapshot();
    const std::vector<Line> out = h.run(QStringLiteral("undo"));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], error("Error: name 'undo' is not defined"));
    EXPECT_EQ(h->snapshot_history.size(), 1u);
}
