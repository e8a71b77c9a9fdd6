// The span table on its own: spans added in text order come back for any stretch of the
// text, across the 64K pages its short entries count within, with styles beyond 16 bits
// in their wide form, and readers that cover only the entries that existed when they
// counted. No display needed.
#include "core/span_table.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace corvane;

namespace corvane {
inline void PrintTo(const StyleSpan& s, std::ostream* os) {
    *os << '{' << s.start << ", " << s.style << '}';
}
}  // namespace corvane

namespace {

constexpr qsizetype page = 1 << 16;

struct Query {
    qsizetype from, to;
    StyleSpans expected;  // counted from `from`
};

struct TableCase {
    const char* name;
    std::vector<StyleSpan> added;  // absolute offsets, in order
    std::vector<Query> queries;
};

StyleSpans query(const SpanTable& t, SpanTable::Count count, qsizetype from, qsizetype to) {
    StyleSpans out;
    t.spans(count, from, to, out);
    return out;
}

// Every span a plain list holds in [from, to): the model the table must agree with.
StyleSpans model(const std::vector<StyleSpan>& added, qsizetype from, qsizetype to) {
    StyleSpans out;
    for (const StyleSpan& s : added)
        if (s.start >= from && s.start < to) out.push_back({s.start - from, s.style});
    return out;
}

}  // namespace

TEST(SpanTable, Cases) {
    const StyleId wide = 70000, wider = (1u << 24) + 5;  // the second is clamped to 24 bits
    const std::vector<TableCase> cases = {
        {"empty", {}, {{0, 100, {}}, {page, 2 * page, {}}}},
        {"one line's two spans", {{10, 3}, {15, 0}}, {{10, 20, {{0, 3}, {5, 0}}}, {0, 10, {}}, {16, 30, {}}}},
        {"at the 16-bit edge",
         {{page - 1, 4}, {page, 5}, {page + 1, 6}},
         {{page - 1, page + 2, {{0, 4}, {1, 5}, {2, 6}}},
          {page - 1, page, {{0, 4}}},
          {page, page + 1, {{0, 5}}},
          {page + 1, page + 5, {{0, 6}}}}},
        {"pages with no spans between",
         {{3, 1}, {5 * page + 7, 2}, {5 * page + 9, 3}},
         {{0, 10 * page, {{3, 1}, {5 * page + 7, 2}, {5 * page + 9, 3}}},
          {2 * page, 5 * page + 8, {{3 * page + 7, 2}}},
          {4, 5 * page + 7, {}}}},
        {"styles beyond 16 bits, between short ones",
         {{1, 2}, {2, wide}, {page + 3, 2}, {page + 4, wider}, {page + 5, 0xffff}},
         {{0, 2 * page, {{1, 2}, {2, wide}, {page + 3, 2}, {page + 4, (1u << 24) - 1}, {page + 5, 0xffff}}},
          {2, page + 4, {{0, wide}, {page + 1, 2}}}}},
        {"offsets beyond 32 bits",
         {{(qsizetype{1} << 33) + 2, 9}, {(qsizetype{1} << 33) + 3, wide}},
         {{qsizetype{1} << 33, (qsizetype{1} << 33) + 10, {{2, 9}, {3, wide}}}}},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        SpanTable t;
        for (const StyleSpan& s : c.added) t.add(s.start, s.style);
        for (const Query& q : c.queries) {
            SCOPED_TRACE(testing::Message() << "[" << q.from << ", " << q.to << ")");
            EXPECT_EQ(query(t, t.count(), q.from, q.to), q.expected);
            EXPECT_EQ(query(*t.prefix(t.count()), t.count(), q.from, q.to), q.expected);
        }
    }
}

// A line with thousands of spans, crossing a page edge, in blocks of the table's storage;
// every stretch agrees with the plain list.
TEST(SpanTable, ManySpansInOneLine) {
    SpanTable t;
    std::vector<StyleSpan> added;
    for (qsizetype i = 0; i < 5000; ++i)
        added.push_back({page - 30000 + 13 * i, static_cast<StyleId>(i % 300)});
    for (const StyleSpan& s : added) t.add(s.start, s.style);
    const qsizetype end = added.back().start + 1;
    EXPECT_EQ(query(t, t.count(), 0, end), model(added, 0, end));
    for (qsizetype from : {qsizetype{0}, page - 30000, page - 1, page, page + 1, page + 4000, end - 1})
        for (qsizetype length : {1, 12, 13, 14, 5000, 70000}) {
            SCOPED_TRACE(testing::Message() << from << " + " << length);
            EXPECT_EQ(query(t, t.count(), from, from + length), model(added, from, from + length));
        }
    EXPECT_LE(t.memory_bytes(), 5000 * 4 + 8 * 1024) << "a short span costs 4 bytes";
}

// A reader's count keeps what it covered, however the table grows after; a prefix is a
// table of its own that grows apart from the first.
TEST(SpanTable, CountsAndPrefixesKeepTheirEntries) {
    SpanTable t;
    std::vector<StyleSpan> added;
    for (qsizetype i = 0; i < 3000; ++i) {
        added.push_back({i * 50, static_cast<StyleId>(i % 2 ? 70000 + i : i)});
        t.add(added.back().start, added.back().style);
    }
    const SpanTable::Count at = t.count();
    const std::vector<StyleSpan> before = added;
    for (qsizetype i = 3000; i < 4000; ++i) {
        added.push_back({i * 50, 7});
        t.add(added.back().start, added.back().style);
    }
    EXPECT_EQ(query(t, at, 0, 1 << 20), model(before, 0, 1 << 20));
    EXPECT_EQ(query(t, t.count(), 0, 1 << 20), model(added, 0, 1 << 20));
    // A prefix ending in the middle of a page, grown further.
    const auto copy = t.prefix(at);
    copy->add(3000 * 50 + 1, 11);
    std::vector<StyleSpan> grown = before;
    grown.push_back({3000 * 50 + 1, 11});
    EXPECT_EQ(query(*copy, copy->count(), 0, 1 << 20), model(grown, 0, 1 << 20));
    EXPECT_EQ(query(t, t.count(), 0, 1 << 20), model(added, 0, 1 << 20)) << "the first table is as it was";
}
