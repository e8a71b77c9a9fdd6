// The store of entered lines: what goes in comes out by index, whatever its length, and
// what was read stays readable while more goes in.
#include "core/line_store.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane {
namespace {

TEST(LineStore, EntriesComeBackByIndex) {
    // Lengths around a chunk's size: a long entry has a chunk of its own, and the ones
    // after it still go in whole.
    const std::vector<QString> entries = {
        QStringLiteral("6*7"),
        QString(),
        QString::fromUtf8("\u00fc\u00e9 \U0001F600"),
        QString::fromUtf8("\u00fc\u00e9abc"),  // Latin-1, one byte a character
        QStringLiteral("odd"),
        QString(40'000, QChar(0x3042)),  // two bytes a character, longer than a chunk
        QString(70'000, QLatin1Char('x')),
        QStringLiteral("after the long ones"),
        QString(64 * 1024, QLatin1Char('y')),
        QString(64 * 1024 - 3, QLatin1Char('z')),
        QString(5, QChar(0x3042)),
        QStringLiteral("last"),
    };
    LineStore store;
    EXPECT_TRUE(store.empty());
    std::vector<QString> seen;
    for (const QString& e : entries) {
        store.append(e);
        seen.push_back(store.back());
    }
    ASSERT_EQ(store.size(), static_cast<qsizetype>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(store.at(static_cast<qsizetype>(i)), entries[i]) << i;
        EXPECT_EQ(seen[i], entries[i]) << i;  // read as it went in
        EXPECT_TRUE(store.contains(static_cast<qsizetype>(i), entries[i])) << i;
    }
    EXPECT_EQ(store.texts(), QStringList(entries.begin(), entries.end()));
    EXPECT_TRUE(store.contains(2, u"\u00e9 \U0001F600"));
    EXPECT_FALSE(store.contains(0, u"6*8"));
    EXPECT_TRUE(store.at(-1).isEmpty());
    EXPECT_TRUE(store.at(store.size()).isEmpty());
}

TEST(LineStore, ManyShortEntriesCostLittleEach) {
    LineStore store;
    constexpr int count = 100'000;
    for (int i = 0; i < count; ++i) store.append(QStringLiteral("#%1").arg(i, 6, 10, QLatin1Char('0')));
    EXPECT_EQ(store.at(12'345), QStringLiteral("#012345"));
    EXPECT_EQ(store.back(), QStringLiteral("#099999"));
    // A byte a character where the text fits in Latin-1, and 12 bytes an entry beside it
    // (twice that at most, as the table grows by doubling): no string object an entry.
    EXPECT_LT(store.memory_bytes(), static_cast<std::size_t>(count) * (7 + 2 * 12));
}

}  // namespace
}  // namespace corvane
