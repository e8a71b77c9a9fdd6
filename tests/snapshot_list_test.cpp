// The snapshot list on its own, against an output log and no window: what each restore
// puts back, newest first, and which entries the two bounds keep.
#include "core/snapshot_list.h"

#include <gtest/gtest.h>

#include <QString>

#include <ostream>
#include <string>
#include <vector>

using namespace corvane;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

struct Step {
    enum Op { Print, Take, Restore, NothingToRestore, ClearLog } op;
    QString text;  // Print: the line printed; Restore: the log's whole text afterwards
};

Step print(const QString& line) {
    return {Step::Print, line};
}
Step take() {
    return {Step::Take, {}};
}
// A restore that finds an entry and leaves the log holding `text`.
Step restore(const QString& text) {
    return {Step::Restore, text};
}
// A restore that finds no entry and leaves the log as it was.
Step nothing_to_restore() {
    return {Step::NothingToRestore, {}};
}
// The log's text replaced (as a restore or a clear replaces it): the entries' text is
// then theirs alone and counts against the character bound.
Step clear_log() {
    return {Step::ClearLog, {}};
}

struct SnapshotCase {
    const char* name;
    size_t max_entries;
    quint64 max_chars;
    std::vector<Step> steps;
};

class SnapshotListTable : public ::testing::TestWithParam<SnapshotCase> {};

TEST_P(SnapshotListTable, Restores) {
    OutputLog log;
    SnapshotList list(GetParam().max_entries, GetParam().max_chars);
    int n = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(n++));
        switch (step.op) {
            case Step::Print:
                log.append_line(step.text, LineTag::Info);
                break;
            case Step::Take:
                list.take(log);
                break;
            case Step::Restore:
                ASSERT_TRUE(list.restore(log));
                EXPECT_EQ(log.text(), step.text);
                // What was restored keeps its tags: every printed line is info, and only the
                // empty lines that restores add have none.
                for (qsizetype line = 0; line < log.line_count(); ++line)
                    EXPECT_EQ(log.tag(line), log.line(line).isEmpty() ? LineTag::None : LineTag::Info)
                        << "line " << line;
                break;
            case Step::NothingToRestore: {
                const QString before = log.text();
                EXPECT_FALSE(list.restore(log));
                EXPECT_EQ(log.text(), before);
                break;
            }
            case Step::ClearLog:
                log.clear();
                break;
        }
    }
}

constexpr size_t many = 1000;
constexpr quint64 plenty = 1'000'000;

// n copies of "0123456789\n": 11 characters each.
QString tens(int n) {
    return QStringLiteral("0123456789\n").repeated(n);
}

std::vector<Step> print_and_take_five() {
    std::vector<Step> steps;
    for (int i = 1; i <= 5; ++i) {
        steps.push_back(print(QString::number(i)));
        steps.push_back(take());
    }
    return steps;
}

std::vector<Step> then(std::vector<Step> steps, const std::vector<Step>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

std::vector<Step> replaced_four_times_with_twin_ticks() {
    std::vector<Step> steps;
    for (int i = 0; i < 4; ++i) {
        steps.push_back(clear_log());
        for (int j = 0; j <= i; ++j) steps.push_back(print(QStringLiteral("0123456789")));
        steps.push_back(take());
        steps.push_back(take());  // unchanged: shares its text, costs no characters
    }
    return steps;
}

INSTANTIATE_TEST_SUITE_P(
    , SnapshotListTable,
    ::testing::Values(
        SnapshotCase{"Empty", many, plenty, {print("kept"), nothing_to_restore()}},
        SnapshotCase{"NewestFirst",
                     many,
                     plenty,
                     {print("one"), take(), print("two"), take(), print("three"), restore("one\ntwo\n\n"),
                      restore("one\n\n"), nothing_to_restore()}},
        SnapshotCase{"TakeAfterRestore",
                     many,
                     plenty,
                     {print("one"), take(), print("x"), restore("one\n\n"), take(), print("later"),
                      restore("one\n\n\n"), nothing_to_restore()}},
        SnapshotCase{"EntryBound", 3, plenty,
                     then(print_and_take_five(), {restore("1\n2\n3\n4\n5\n\n"), restore("1\n2\n3\n4\n\n"),
                                                  restore("1\n2\n3\n\n"), nothing_to_restore()})},
        // The newest text stays with its unchanged twin, which the log shares; the older
        // texts, which nothing else holds, do not fit in 25 characters.
        SnapshotCase{"CharBound", many, 25,
                     then(replaced_four_times_with_twin_ticks(),
                          {restore(tens(4) + "\n"), restore(tens(4) + "\n"), nothing_to_restore()})},
        // While the output only grows, every entry shares its text with the log.
        SnapshotCase{"GrowingOutput",
                     many,
                     5,
                     {print("0123456789"), take(), print("0123456789"), take(), print("0123456789"), take(),
                      restore(tens(3) + "\n"), restore(tens(2) + "\n"), restore(tens(1) + "\n"),
                      nothing_to_restore()}},
        SnapshotCase{"QuietTicks",
                     many,
                     5,
                     {print("same"), take(), take(), take(), restore("same\n\n"), restore("same\n\n"),
                      restore("same\n\n"), nothing_to_restore()}}),
    [](const auto& p) { return std::string(p.param.name); });

// The open line as it stood when the snapshot was taken comes back with it, though the log
// rewrote it in place since; the closed lines before it are shared all along.
TEST(SnapshotList, TheOpenLineComesBackAsItStood) {
    OutputLog log;
    SnapshotList list(10, 1 << 20);
    log.append_line(u"closed", LineTag::Info);
    log.replace_last_line(u"25%", LineTag::None, {}, false);
    list.take(log);
    log.replace_last_line(u"50%", LineTag::None, {}, false);
    list.take(log);
    log.replace_last_line(u"100%", LineTag::None, {}, true);
    EXPECT_EQ(log.text(), QStringLiteral("closed\n100%\n"));
    ASSERT_TRUE(list.restore(log));
    EXPECT_EQ(log.text(), QStringLiteral("closed\n50%\n"));
    ASSERT_TRUE(list.restore(log));
    EXPECT_EQ(log.text(), QStringLiteral("closed\n25%\n"));
    EXPECT_EQ(log.tag(0), LineTag::Info);
}

}  // namespace
