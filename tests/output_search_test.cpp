// Search in the output log: newest first, smart case, matches across the seams between the
// log's pieces of storage, text that comes while it searches, and a log that undo replaced.
// Checked against a plain search of the whole text. No display needed.
#include "core/output_search.h"
#include "core/output_log.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <vector>

using namespace corvane;

namespace {

// Every occurrence, newest first, that does not overlap a newer one: searched in a copy of
// the whole text, as the log never is.
std::vector<qsizetype> plain_search(const QString& text, const QString& needle) {
    std::vector<qsizetype> found;
    const Qt::CaseSensitivity cs = search_case(needle);
    for (qsizetype limit = text.size(); limit >= needle.size();) {
        const qsizetype at = text.lastIndexOf(needle, limit - needle.size(), cs);
        if (at < 0) break;
        found.push_back(at);
        limit = at;
    }
    return found;
}

std::vector<qsizetype> all_matches(OutputSearch& search, qint64 budget_ms = 1000) {
    while (search.work(budget_ms)) {
    }
    std::vector<qsizetype> found;
    for (qsizetype k = 0; k < search.count(); ++k) found.push_back(search.match(k));
    return found;
}

// Text of `size` characters from a few letters and line breaks, the same on every run.
QString random_text(qsizetype size, const QString& letters, quint32 seed) {
    QRandomGenerator random(seed);
    QString text;
    text.reserve(size);
    for (qsizetype i = 0; i < size; ++i) text += letters[random.bounded(static_cast<int>(letters.size()))];
    return text;
}

TEST(SearchCase, ACapitalMakesCaseCount) {
    const std::vector<std::pair<QString, Qt::CaseSensitivity>> cases = {
        {"error", Qt::CaseInsensitive},
        {"Error", Qt::CaseSensitive},
        {"errOR", Qt::CaseSensitive},
        {"42 + x", Qt::CaseInsensitive},
        {"", Qt::CaseInsensitive},
        {QStringLiteral("\u00e9t\u00e9"), Qt::CaseInsensitive},
        {QStringLiteral("\u00c9t\u00e9"), Qt::CaseSensitive},
        {QStringLiteral("\u01c5"), Qt::CaseSensitive},        // a title-case letter
        {QStringLiteral("\U00010428"), Qt::CaseInsensitive},  // a small letter beyond 16 bits
        {QStringLiteral("\U00010400"), Qt::CaseSensitive},    // its capital
    };
    for (const auto& [needle, expected] : cases)
        EXPECT_EQ(search_case(needle), expected) << needle.toStdString();
}

struct FindCase {
    const char* name;
    QString text;
    QString needle;
    std::vector<qsizetype> newest_first;
};

TEST(OutputSearch, FindsNewestFirstBySmartCase) {
    const std::vector<FindCase> cases = {
        {"newest first", "one two\none", "one", {8, 0}},
        {"no capital: any case", "Err err ERR", "err", {8, 4, 0}},
        {"a capital: that case", "Err err ERR", "Err", {0}},
        {"not found", "abc", "x", {}},
        {"longer than the text", "ab", "abc", {}},
        {"the whole text", "abc", "abc", {0}},
        {"no overlaps, from the end", "aaaaa", "aa", {3, 1}},
        {"an empty needle finds nothing", "abc", "", {}},
        {"at the very end", "x\nab", "ab", {2}},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        OutputLog log;
        log.append(c.text, LineTag::None);
        OutputSearch search(&log);
        search.set_needle(c.needle);
        EXPECT_EQ(all_matches(search), c.newest_first);
        EXPECT_TRUE(search.done());
    }
}

// The log keeps its text in pieces of growing size (a kilobyte, then twice as much each
// time); matches that cross their seams are found as those inside, whatever the slices.
TEST(OutputSearch, FindsMatchesAcrossTheSeamsOfTheLog) {
    const QString text = random_text(300000, QStringLiteral("abcAB\n"), 7);
    for (const QString& needle :
         {QStringLiteral("abc"), QStringLiteral("aBc"), QStringLiteral("cab\na"), QStringLiteral("b")}) {
        SCOPED_TRACE(needle.toStdString());
        OutputLog log;
        log.append(text, LineTag::None);
        OutputSearch search(&log);
        search.set_needle(needle);
        const std::vector<qsizetype> expected = plain_search(text, needle);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(all_matches(search, 0), expected) << "one step a slice";
        search.set_needle(needle);
        EXPECT_EQ(all_matches(search), expected) << "in one go";
    }
    // A match laid on each seam of the first pieces.
    QString plain(8000, QLatin1Char('.'));
    const std::vector<qsizetype> seams = {1024, 3072, 7168};
    for (qsizetype seam : seams) plain.replace(seam - 2, 5, QStringLiteral("needl"));
    OutputLog log;
    for (qsizetype i = 0; i < plain.size(); i += 700) log.append(plain.mid(i, 700), LineTag::None);
    ASSERT_EQ(log.text(), plain);
    OutputSearch search(&log);
    search.set_needle(QStringLiteral("needl"));
    EXPECT_EQ(all_matches(search), (std::vector<qsizetype>{7166, 3070, 1022}));
}

// Text printed while the search runs is searched too: the count grows and the newest match
// comes first, one that crosses the end of the text the search began with included.
TEST(OutputSearch, SearchesTextThatComesLater) {
    OutputLog log;
    log.append(QStringLiteral("abc x ab"), LineTag::None);
    OutputSearch search(&log);
    search.set_needle(QStringLiteral("abc"));
    EXPECT_EQ(all_matches(search), (std::vector<qsizetype>{0}));
    log.append(QStringLiteral("c\nabc"), LineTag::None);
    EXPECT_FALSE(search.done());
    EXPECT_EQ(all_matches(search), (std::vector<qsizetype>{10, 6, 0}));
    EXPECT_EQ(search.index_of(6), 1);
    EXPECT_EQ(search.index_of(0), 2);
    EXPECT_EQ(search.index_of(1), std::nullopt);
    const QString more = random_text(50000, QStringLiteral("abc\n"), 3);
    log.append(more, LineTag::None);
    EXPECT_EQ(all_matches(search, 0), plain_search(log.text(), QStringLiteral("abc")));
}

// After undo's reset the log holds another text: the search begins again on it.
TEST(OutputSearch, SearchesTheTextUndoBroughtBack) {
    OutputLog log;
    log.append(random_text(20000, QStringLiteral("xyz\n"), 1), LineTag::None);
    log.append(QStringLiteral("old match\n"), LineTag::None);
    const OutputLog::Version snapshot = log.version();
    log.append(QStringLiteral("new match\n") + random_text(20000, QStringLiteral("xyz\n"), 2),
               LineTag::Error);
    OutputSearch search(&log);
    search.set_needle(QStringLiteral("match"));
    EXPECT_EQ(search_case(QStringLiteral("match")), Qt::CaseInsensitive);
    EXPECT_EQ(all_matches(search).size(), 2u);

    log.reset_to(snapshot, QStringLiteral("\nMATCH again"));
    EXPECT_TRUE(search.stale());
    EXPECT_FALSE(search.done());
    const std::vector<qsizetype> found = all_matches(search);
    EXPECT_EQ(found, plain_search(log.text(), QStringLiteral("match")));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(log.text(found[0], found[0] + 5), QStringLiteral("MATCH"));
    EXPECT_EQ(log.text(found[1] - 4, found[1] + 5), QStringLiteral("old match"));

    // Text of another log entirely (a snapshot taken before a clear).
    log.clear();
    log.append(QStringLiteral("match"), LineTag::None);
    EXPECT_EQ(all_matches(search), (std::vector<qsizetype>{0}));
}

TEST(OutputSearch, ListsTheMatchesInARange) {
    OutputLog log;
    log.append(QStringLiteral("ab ab ab ab\nab"), LineTag::None);
    OutputSearch search(&log);
    search.set_needle(QStringLiteral("ab"));
    all_matches(search);
    log.append(QStringLiteral(" ab"), LineTag::None);  // found by the search of what came later
    all_matches(search);
    EXPECT_EQ(search.matches_in(0, log.size()), (std::vector<qsizetype>{0, 3, 6, 9, 12, 15}));
    EXPECT_EQ(search.matches_in(4, 10), (std::vector<qsizetype>{3, 6, 9}));
    EXPECT_EQ(search.matches_in(13, 16), (std::vector<qsizetype>{12, 15}));
    EXPECT_EQ(search.matches_in(2, 3), (std::vector<qsizetype>{}));
}

}  // namespace
