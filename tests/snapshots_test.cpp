#include "support/fixtures.h"
#include "ui/views.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;
using namespace std::chrono_literals;

namespace {

ConsoleOptions quick(std::chrono::milliseconds period = 5000ms) {
    ConsoleOptions o;
    o.snapshot_period = period;
    return o;
}

// Keeps the event loop turning until the condition holds or the deadline passes.
template <typename Condition>
bool wait_until(Condition condition, int deadline_ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > deadline_ms) return false;
        QTest::qWait(10);
    }
    return true;
}

}  // namespace

TEST(Snapshots, NoneBeforeTheFirstTickAndRestoreThenChangesNothing) {
    ConsoleHarness h(console_profile(), quick());
    h->print_output(QStringLiteral("kept"));
    QTest::qWait(50);
    EXPECT_TRUE(h->snapshot_history.empty());
    EXPECT_FALSE(h->restore_snapshot());
    EXPECT_EQ(h.lines(), std::vector<Line>{normal("kept")});
}

TEST(Snapshots, SnapshotIsTheViewTextPlusOneLineBreakWithoutTags) {
    ConsoleHarness h(console_profile(), quick());
    h->take_snapshot();
    ASSERT_EQ(h->snapshot_history.size(), 1u);
    EXPECT_EQ(h->snapshot_history.back().text(), QStringLiteral("\n"));  // empty view

    h->print_output(QStringLiteral("A"), QStringLiteral("info"));
    h->print_output(QStringLiteral("B"), QStringLiteral("error"));
    h->take_snapshot();
    EXPECT_EQ(h->snapshot_history.back().text(), QStringLiteral("A\nB\n\n"));

    h->print_output(QStringLiteral("C"));
    ASSERT_TRUE(h->restore_snapshot());
    h->print_output(QStringLiteral("Undo successful."), QStringLiteral("info"));
    // The restored text has one more empty line; the tags are gone.
    EXPECT_EQ(h.lines(), (std::vector<Line>{normal("A"), normal("B"), normal(""), info("Undo successful.")}));
    EXPECT_EQ(h->snapshot_history.size(), 1u);
}

TEST(Snapshots, RestoresGoBackOneSnapshotEachNewestFirst) {
    ConsoleHarness h(console_profile(), quick());
    h->print_output(QStringLiteral("one"));
    h->take_snapshot();
    h->print_output(QStringLiteral("two"));
    h->take_snapshot();
    h->print_output(QStringLiteral("three"));

    ASSERT_TRUE(h->restore_snapshot());
    EXPECT_EQ(h->output_plain_text(), QStringLiteral("one\ntwo\n\n"));
    ASSERT_TRUE(h->restore_snapshot());
    EXPECT_EQ(h->output_plain_text(), QStringLiteral("one\n\n"));
    EXPECT_FALSE(h->restore_snapshot());
    EXPECT_EQ(h->output_plain_text(), QStringLiteral("one\n\n"));

    // A tick after a restore snapshots the restored state.
    h->take_snapshot();
    h->print_output(QStringLiteral("later"));
    ASSERT_TRUE(h->restore_snapshot());
    EXPECT_EQ(h->output_plain_text(), QStringLiteral("one\n\n\n"));
}

TEST(Snapshots, QuietTicksAppendEqualEntriesThatShareOneText) {
    ConsoleHarness h(console_profile(), quick());
    h->print_output(QString(1000, QLatin1Char('x')));
    for (int i = 0; i < 5; ++i) h->take_snapshot();
    ASSERT_EQ(h->snapshot_history.size(), 5u);
    for (const Snapshot& s : h->snapshot_history) {
        EXPECT_EQ(s.text(), h->snapshot_history.front().text());
        // Shared storage, not five copies.
        EXPECT_EQ(s.view_text.constData(), h->snapshot_history.front().view_text.constData());
    }
    h->print_output(QStringLiteral("changed"));
    h->take_snapshot();
    EXPECT_NE(h->snapshot_history.back().view_text.constData(),
              h->snapshot_history.front().view_text.constData());
}

TEST(Snapshots, BoundsDropTheOldestEntriesFirst) {
    ConsoleOptions o = quick();
    o.snapshot_max_entries = 3;
    ConsoleHarness h(console_profile(), o);
    for (int i = 1; i <= 5; ++i) {
        h->print_output(QString::number(i));
        h->take_snapshot();
    }
    ASSERT_EQ(h->snapshot_history.size(), 3u);
    EXPECT_EQ(h->snapshot_history.front().text(), QStringLiteral("1\n2\n3\n\n"));
    EXPECT_EQ(h->snapshot_history.back().text(), QStringLiteral("1\n2\n3\n4\n5\n\n"));

    ConsoleOptions c = quick();
    c.snapshot_max_chars = 25;  // room for the newest entries only
    ConsoleHarness small(console_profile(), c);
    for (int i = 0; i < 4; ++i) {
        small->print_output(QStringLiteral("0123456789"));
        small->take_snapshot();
        small->take_snapshot();  // unchanged: shares its text, costs no characters
    }
    ASSERT_FALSE(small->snapshot_history.empty());
    EXPECT_EQ(small->snapshot_history.back().view_text.size(), 44);
    // The newest text always stays, even alone over the bound, with its unchanged twin.
    EXPECT_EQ(small->snapshot_history.size(), 2u);
    EXPECT_TRUE(small->restore_snapshot());
    EXPECT_TRUE(small->restore_snapshot());
    EXPECT_FALSE(small->restore_snapshot());
}

TEST(Snapshots, TimerTicksEvenAfterABusyLineAndStopsAfterExit) {
    ConsoleHarness h(console_profile(), quick(40ms));
    // A line that keeps the UI thread busy past a tick: the tick is taken once it is free.
    h->run_line(QStringLiteral("import time; time.sleep(0.15)"));
    EXPECT_TRUE(h->snapshot_history.empty());
    ASSERT_TRUE(wait_until([&] { return h->snapshot_history.size() >= 2; }));

    h->run_line(QStringLiteral("exit"));
    const size_t after_exit = h->snapshot_history.size();
    QTest::qWait(200);
    EXPECT_EQ(h->snapshot_history.size(), after_exit);
    EXPECT_TRUE(h->stop_autosave);
}

TEST(Snapshots, StartupLongerThanThePeriodStillGetsItsFirstTick) {
    ScratchDir dir;
    const auto script = dir.write("slow.cvn", "import time; time.sleep(0.2)\n");
    ConsoleHarness h(console_profile(), quick(50ms), script);
    EXPECT_TRUE(h->snapshot_history.empty());  // the UI thread has been busy all along
    EXPECT_TRUE(wait_until([&] { return !h->snapshot_history.empty(); }));
}
