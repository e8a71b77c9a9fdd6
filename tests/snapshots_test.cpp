#include "support/fixtures.h"
#include "ui/views.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// None before the first tick, and a restore then changes nothing.
TEST(Snapshots, NoneBeforeTheFirstTick) {
    ConsoleHarness h(console_profile(), quick());
    h->print_output(QStringLiteral("kept"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(h->snapshot_history().empty());
    EXPECT_FALSE(h->restore_snapshot());
    EXPECT_EQ(h.lines(), std::vector<Line>{normal("kept")});
}

// A snapshot is the view text plus one line break; undo brings the lines back with their
// tags.
TEST(Snapshots, AreTheViewTextPlusABreakAndKeepTheTags) {
    ConsoleHarness h(console_profile(), quick());
    h->take_snapshot();
    ASSERT_EQ(h->snapshot_history().size(), 1u);
    EXPECT_EQ(h->snapshot_history().back().text(), QStringLiteral("\n"));  // empty view

    h->print_output(QStringLiteral("A"), LineTag::Info);
    h->print_output(QStringLiteral("B"), LineTag::Error);
    h->take_snapshot();
    EXPECT_EQ(h->snapshot_history().back().text(), QStringLiteral("A\nB\n\n"));

    h->print_output(QStringLiteral("C"));
    ASSERT_TRUE(h->restore_snapshot());
    h->print_output(QStringLiteral("Undo successful."), LineTag::Info);
    // The restored text has one more empty line; its lines keep their tags.
    EXPECT_EQ(h.lines(), (std::vector<Line>{info("A"), error("B"), normal(""), info("Undo successful.")}));
    EXPECT_EQ(h->snapshot_history().size(), 1u);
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
    ASSERT_EQ(h->snapshot_history().size(), 5u);
    for (const Snapshot& s : h->snapshot_history()) {
        EXPECT_EQ(s.text(), h->snapshot_history().front().text());
        // Shared storage, not five copies.
        EXPECT_TRUE(s.version.same_as(h->snapshot_history().front().version));
    }
    h->print_output(QStringLiteral("changed"));
    h->take_snapshot();
    EXPECT_FALSE(h->snapshot_history().back().version.same_as(h->snapshot_history().front().version));
}

TEST(Snapshots, BoundsDropTheOldestEntriesFirst) {
    ConsoleOptions o = quick();
    o.snapshot_max_entries = 3;
    ConsoleHarness h(console_profile(), o);
    for (int i = 1; i <= 5; ++i) {
        h->print_output(QString::number(i));
        h->take_snapshot();
    }
    ASSERT_EQ(h->snapshot_history().size(), 3u);
    EXPECT_EQ(h->snapshot_history().front().text(), QStringLiteral("1\n2\n3\n\n"));
    EXPECT_EQ(h->snapshot_history().back().text(), QStringLiteral("1\n2\n3\n4\n5\n\n"));

    ConsoleOptions c = quick();
    c.snapshot_max_chars = 25;  // room for the newest entries only
    ConsoleHarness small(console_profile(), c);
    for (int i = 0; i < 4; ++i) {
        // The text is replaced each round, so older entries hold text that nothing else
        // shares: that is what the character bound counts.
        small->output_text()->log()->clear();
        small->output_text()->text_replaced();
        for (int j = 0; j <= i; ++j) small->print_output(QStringLiteral("0123456789"));
        small->take_snapshot();
        small->take_snapshot();  // unchanged: shares its text, costs no characters
    }
    ASSERT_FALSE(small->snapshot_history().empty());
    EXPECT_EQ(small->snapshot_history().back().version.size(), 44);
    // The newest text always stays with its unchanged twin: the log shares it.
    EXPECT_EQ(small->snapshot_history().size(), 2u);
    EXPECT_TRUE(small->restore_snapshot());
    EXPECT_TRUE(small->restore_snapshot());
    EXPECT_FALSE(small->restore_snapshot());
}

TEST(Snapshots, TimerTicksEvenAfterABusyLineAndStopsAfterExit) {
    ConsoleHarness h(console_profile(), quick(40ms));
    // A line that keeps the UI thread busy past a tick: the tick is taken once it is free.
    h->run_line(QStringLiteral("import time; time.sleep(0.15)"));
    EXPECT_TRUE(h->snapshot_history().empty());
    ASSERT_TRUE(wait_until([&] { return h->snapshot_history().size() >= 2; }));

    h->run_line(QStringLiteral("exit"));
    const size_t after_exit = h->snapshot_history().size();
    EXPECT_TRUE(h->stop_autosave());
    // The timer goes with the output view: once the view is gone no tick can come, and none
    // came between.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(h->output_text().isNull());
    QCoreApplication::processEvents();
    EXPECT_EQ(h->snapshot_history().size(), after_exit);
}

// A start-up longer than the period still gets its first tick.
TEST(Snapshots, LongStartupStillGetsItsFirstTick) {
    ScratchDir dir;
    const auto script = dir.write("slow.cvn", "import time; time.sleep(0.2)\n");
    ConsoleHarness h(console_profile(), quick(50ms), script);
    EXPECT_TRUE(h->snapshot_history().empty());  // the UI thread has been busy all along
    EXPECT_TRUE(wait_until([&] { return !h->snapshot_history().empty(); }));
}

// What the character bound counts, entry by entry: only text that neither the log nor
// another entry shares.
TEST(Snapshots, TheCharacterBoundCountsOnlyUnsharedText) {
    enum Op { Print, Tick, Restore, Replace };
    struct Case {
        const char* name;
        std::vector<Op> ops;
        std::vector<qsizetype> unshared;  // of each entry left, oldest first
    };
    // Print writes a line of 9 characters and its break.
    const std::vector<Case> cases = {
        {"growing output: everything shared", {Print, Tick, Print, Tick, Tick, Print, Tick}, {0, 0, 0, 0}},
        {"restore, then new lines: still shared",
         {Print, Tick, Print, Tick, Print, Restore, Print, Tick},
         {0, 0}},
        {"replaced text: the old text counts once, in the oldest entry that has it",
         {Print, Tick, Print, Tick, Tick, Replace, Print, Tick},
         {10, 10, 0, 0}},
        {"replaced, then restored: the newest entries kept their own text",
         {Print, Tick, Print, Tick, Replace, Print, Tick, Restore},
         {10, 10}},
        {"replaced, then restored back past it: the old text is the log's again",
         {Print, Tick, Print, Tick, Replace, Print, Tick, Restore, Restore},
         {0}},
        {"replaced twice: each old text counts",
         {Print, Tick, Replace, Print, Print, Tick, Replace, Tick},
         {10, 20, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleHarness h(console_profile(), quick());
        for (Op op : c.ops) {
            switch (op) {
                case Print:
                    h->print_output(QStringLiteral("123456789"));
                    break;
                case Tick:
                    h->take_snapshot();
                    break;
                case Restore:
                    ASSERT_TRUE(h->restore_snapshot());
                    break;
                case Replace:
                    h->output_text()->log()->clear();
                    h->output_text()->text_replaced();
                    break;
            }
        }
        // A tick counts afresh; the entry it adds shares all with the log and is left out.
        h->take_snapshot();
        std::vector<qsizetype> unshared;
        for (const Snapshot& s : h->snapshot_history()) unshared.push_back(s.unshared);
        unshared.pop_back();
        EXPECT_EQ(unshared, c.unshared);
    }
}

TEST(Snapshots, WhileOutputOnlyGrowsNoEntryIsDroppedForMemory) {
    ConsoleOptions o = quick();
    o.snapshot_max_chars = 10;  // far below the output
    ConsoleHarness h(console_profile(), o);
    for (int i = 0; i < 50; ++i) {
        h->print_output(QString(100, QLatin1Char('a' + i % 26)));
        h->take_snapshot();
        h->take_snapshot();
    }
    ASSERT_EQ(h->snapshot_history().size(), 100u);
    // Each entry reads its own state, the oldest included.
    EXPECT_EQ(h->snapshot_history().front().text(), QString(100, QLatin1Char('a')) + QStringLiteral("\n\n"));
    EXPECT_EQ(h->snapshot_history().back().version.size(), 50 * 101);

    // Once the text is replaced, the old entries hold text of their own and the bound
    // drops them, oldest first, down to the newest.
    h->output_text()->log()->clear();
    h->output_text()->text_replaced();
    h->print_output(QStringLiteral("new"));
    h->take_snapshot();
    ASSERT_EQ(h->snapshot_history().size(), 1u);
    EXPECT_EQ(h->snapshot_history().back().text(), QStringLiteral("new\n\n"));
}

// ---- the undo command -------------------------------------------------------------------

namespace {

// The undo command against real snapshots: prints, ticks (taken by hand) and typed lines,
// each line followed by the whole output it leaves.
struct UndoStep {
    enum Op { Print, Tick, Run } op;
    Line line;                // Print: what is printed; Run: line.text is the console line
    std::vector<Line> after;  // Run: the whole output afterwards
};

UndoStep print(const Line& line) {
    return {UndoStep::Print, line, {}};
}
UndoStep tick() {
    return {UndoStep::Tick, {}, {}};
}
UndoStep run(const QString& line, std::vector<Line> after) {
    return {UndoStep::Run, normal(line), std::move(after)};
}

struct UndoCase {
    const char* name;
    const BuildProfile& (*profile)();
    std::vector<UndoStep> steps;
    size_t snapshots_left;
    QString newest_snapshot;  // when snapshots are left: the text of the newest
};

class UndoCommand : public ::testing::TestWithParam<UndoCase> {};

TEST_P(UndoCommand, Steps) {
    ConsoleOptions options;
    options.snapshot_period = 24h;  // ticks are taken by hand
    ConsoleHarness h(GetParam().profile(), options);
    int n = 0;
    for (const UndoStep& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(n++));
        switch (step.op) {
            case UndoStep::Print:
                h->print_output(step.line.text, step.line.tag);
                break;
            case UndoStep::Tick:
                h->take_snapshot();
                break;
            case UndoStep::Run:
                h->run_line(step.line.text);
                EXPECT_EQ(h.lines(), step.after);
                break;
        }
    }
    ASSERT_EQ(h->snapshot_history().size(), GetParam().snapshots_left);
    if (GetParam().snapshots_left > 0)
        EXPECT_EQ(h->snapshot_history().back().text(), GetParam().newest_snapshot);
}

const UndoCase undo_cases[] = {
    // Each undo goes one snapshot further back, newest first: the snapshot of the view,
    // its lines with their tags, one more empty line, then the message.
    UndoCase{"NewestFirst",
             &console_plain_profile,
             {run("undo", {error("Nothing to undo.")}), print(normal("first")), tick(), print(info("second")),
              tick(), print(normal("third")),
              run("undo extra words are ignored", {error("Nothing to undo."), normal("first"), info("second"),
                                                   normal(""), info("Undo successful.")}),
              run("UNDO", {error("Nothing to undo."), normal("first"), normal(""), info("Undo successful.")}),
              run("undo", {error("Nothing to undo."), normal("first"), normal(""), info("Undo successful."),
                           error("Nothing to undo.")})},
             0,
             {}},
    // With nothing printed since the snapshot, the same text and one empty line; the
    // next tick holds the restored text with the message.
    UndoCase{"NothingPrintedSince",
             &console_plain_profile,
             {print(normal("kept")), tick(),
              run("undo", {normal("kept"), normal(""), info("Undo successful.")}), tick()},
             1,
             "kept\n\nUndo successful.\n\n"},
    // In console, undo is no command: it goes to Python, and the snapshot stays.
    UndoCase{"NotInConsole",
             &console_profile,
             {tick(), run("undo", {error("Error: name 'undo' is not defined")})},
             1,
             "\n"}};

}  // namespace

INSTANTIATE_TEST_SUITE_P(, UndoCommand, ::testing::ValuesIn(undo_cases),
                         [](const auto& p) { return std::string(p.param.name); });
