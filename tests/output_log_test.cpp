// The output log on its own: appends with tags, the line index, versions that share text,
// reset plus the extra line break, clear, and reading the whole text. No display needed.
#include "core/output_log.h"

#include <QStringList>

#include <gtest/gtest.h>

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

struct Line {
    QString text;
    LineTag tag = LineTag::None;
    bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << '{' << l.text.toStdString() << ", " << static_cast<int>(l.tag) << '}';
}

std::vector<Line> lines_of(const OutputLog& log) {
    std::vector<Line> out;
    for (qsizetype i = 0; i < log.line_count(); ++i) out.push_back({log.line(i), log.tag(i)});
    return out;
}

// Every query of the log against a plain model: the text and the tag of each line.
void expect_matches(const OutputLog& log, const QString& text, const std::vector<LineTag>& tags) {
    ASSERT_EQ(log.size(), text.size());
    ASSERT_EQ(log.text(), text);
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(log.line_count(), lines.size());
    ASSERT_EQ(static_cast<qsizetype>(tags.size()), lines.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        ASSERT_EQ(log.line_start(i), start);
        ASSERT_EQ(log.line_length(i), lines[i].size());
        ASSERT_EQ(log.line(i), lines[i]);
        ASSERT_EQ(log.tag(i), tags[i]);
        ASSERT_EQ(log.line_at(start), i);
        ASSERT_EQ(log.line_at(start + lines[i].size()), i);  // its line break, or the end
        start += lines[i].size() + 1;
    }
    ASSERT_EQ(log.line_at(text.size()), lines.size() - 1);
    ASSERT_EQ(log.line_at(text.size() + 10), lines.size() - 1);
    ASSERT_EQ(log.line_at(-5), 0);
}

struct Append {
    const char* text;
    LineTag tag;
    bool line;  // append_line rather than append
};

struct AppendCase {
    const char* name;
    std::vector<Append> appends;
    std::vector<Line> expected;
};

}  // namespace

TEST(OutputLog, AppendsWithTags) {
    const LineTag N = LineTag::None, I = LineTag::Info, E = LineTag::Error;
    const std::vector<AppendCase> cases = {
        {"empty log: one empty line", {}, {{"", N}}},
        {"one line and its break: an extra empty last line", {{"A", I, true}}, {{"A", I}, {"", N}}},
        {"lines of three kinds",
         {{"A", I, true}, {"B", E, true}, {"C", N, true}},
         {{"A", I}, {"B", E}, {"C", N}, {"", N}}},
        {"a line with breaks inside: every line takes the tag",
         {{"x\ny\nz", E, true}},
         {{"x", E}, {"y", E}, {"z", E}, {"", N}}},
        {"an empty line", {{"", I, true}}, {{"", I}, {"", N}}},
        {"an unterminated line takes the latest tag", {{"ab", I, false}, {"cd", E, false}}, {{"abcd", E}}},
        {"the tag given with the line break wins",
         {{"ab", E, false}, {"\nnext", I, false}},
         {{"ab", I}, {"next", I}}},
        {"text ending in a break begins no tagged line",
         {{"one\ntwo\n", E, false}},
         {{"one", E}, {"two", E}, {"", N}}},
        {"an empty append changes nothing", {{"A", I, true}, {"", E, false}}, {{"A", I}, {"", N}}},
        {"a lone break ends the line with its tag", {{"\n", E, false}}, {{"", E}, {"", N}}},
        {"text that is not Latin-1 counts UTF-16 units",
         {{"\xc3\xa9\xf0\x9f\x99\x82", I, true}},
         {{QString::fromUtf8("\xc3\xa9\xf0\x9f\x99\x82"), I}, {"", N}}},
    };
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(c.name);
        OutputLog log;
        const auto before = log.generation();
        for (const Append& a : c.appends) {
            const QString text = QString::fromUtf8(a.text);
            if (a.line)
                log.append_line(text, a.tag);
            else
                log.append(text, a.tag);
        }
        EXPECT_EQ(lines_of(log), c.expected);
        QString whole;
        std::vector<LineTag> tags;
        for (const Line& l : c.expected) {
            if (!tags.empty()) whole += QLatin1Char('\n');
            whole += l.text;
            tags.push_back(l.tag);
        }
        expect_matches(log, whole, tags);
        const bool changed = whole.size() > 0;
        EXPECT_EQ(log.generation() != before, changed);
    }
}

TEST(OutputLog, LineQueriesOverManyChunksAndBlocks) {
    // Enough text for many chunks and line blocks, lines of varied length, some longer
    // than a chunk, so that lines and appends straddle chunk boundaries.
    OutputLog log;
    QString model;
    std::vector<LineTag> tags;
    for (int i = 0; i < 6000; ++i) {
        QString text = QString::number(i);
        if (i % 997 == 0) text += QString(300000, QLatin1Char('w'));
        if (i % 13 == 0) text += QStringLiteral(" some more words");
        const LineTag tag = static_cast<LineTag>(i % 3);
        log.append_line(text, tag);
        model += text + QLatin1Char('\n');
        tags.push_back(tag);
    }
    tags.push_back(LineTag::None);
    expect_matches(log, model, tags);
    EXPECT_EQ(log.text(5, 40), model.mid(5, 35));
    EXPECT_EQ(log.text(model.size() - 3, model.size() + 100), model.right(3));  // clamped
    EXPECT_EQ(log.text(50, 10), QString());
    EXPECT_GE(log.memory_bytes(), static_cast<std::size_t>(model.size()) * 2);
}

TEST(OutputLog, VersionsShareTextAndNeverSeeLaterAppends) {
    OutputLog log;
    const OutputLog::Version empty = log.version();
    log.append_line(QStringLiteral("first"), LineTag::Info);
    const OutputLog::Version one = log.version();
    const OutputLog::Version again = log.version();
    for (int i = 0; i < 20000; ++i) log.append_line(QStringLiteral("line %1").arg(i), LineTag::None);
    const OutputLog::Version many = log.version();
    log.append(QStringLiteral("tail without a break"), LineTag::Error);

    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(empty.text(), QString());
    EXPECT_EQ(one.text(), QStringLiteral("first\n"));  // the appends after it are not in it
    EXPECT_EQ(many.text(), log.text().left(many.size()));
    EXPECT_TRUE(many.text().endsWith(QStringLiteral("line 19999\n")));

    // Sharing is by storage, with no comparison of text.
    EXPECT_TRUE(one.same_as(again));
    EXPECT_FALSE(one.same_as(many));
    EXPECT_TRUE(empty.same_as(OutputLog::Version()));
    EXPECT_EQ(one.shared_with(many), one.size());
    EXPECT_EQ(many.shared_with(log.version()), many.size());
    EXPECT_EQ(empty.shared_with(many), 0);

    // Equal text in storage of its own is not shared.
    OutputLog other;
    other.append_line(QStringLiteral("first"), LineTag::Info);
    EXPECT_EQ(other.version().text(), one.text());
    EXPECT_FALSE(other.version().same_as(one));
    EXPECT_EQ(other.version().shared_with(one), 0);
}

// A reset keeps the version, its lines with their tags, plus the extra line break.
TEST(OutputLog, ResetKeepsVersionAndTagsPlusExtra) {
    struct Case {
        const char* name;
        int lines_before;  // lines in the log when the version is taken
        int lines_after;   // lines appended after it, before the reset
        bool other_log;    // the version comes from another log (nothing shared with ours)
    };
    const std::vector<Case> cases = {
        {"newest state, nothing appended since", 3, 0, false},
        {"older state, lines appended since", 3, 5, false},
        {"a state spanning many chunks", 40000, 30000, false},
        {"empty state", 0, 4, false},
        {"a version of another log", 50, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputLog log, source;
        OutputLog& from = c.other_log ? source : log;
        for (int i = 0; i < c.lines_before; ++i)
            from.append_line(QStringLiteral("before %1").arg(i), i % 2 ? LineTag::Error : LineTag::Info);
        const OutputLog::Version v = from.version();
        const QString kept = v.text();
        for (int i = 0; i < c.lines_after; ++i)
            log.append_line(QStringLiteral("after %1").arg(i), LineTag::Info);
        const OutputLog::Version before_reset = log.version();
        const QString before_text = before_reset.text();
        const auto lineage = log.lineage();

        log.reset_to(v, u"\n");
        EXPECT_NE(log.lineage(), lineage);
        // The kept lines keep their tags; the version's empty last line and the one after it
        // have none.
        std::vector<LineTag> tags;
        for (int i = 0; i < c.lines_before; ++i) tags.push_back(i % 2 ? LineTag::Error : LineTag::Info);
        tags.push_back(LineTag::None);
        tags.push_back(LineTag::None);
        expect_matches(log, kept + QLatin1Char('\n'), tags);

        // New lines go after it; neither the version nor the earlier state sees them.
        log.append_line(QStringLiteral("new"), LineTag::Error);
        log.append(QStringLiteral("more"), LineTag::Info);
        tags.back() = LineTag::Error;
        tags.push_back(LineTag::Info);
        expect_matches(log, kept + QStringLiteral("\nnew\nmore"), tags);
        EXPECT_EQ(v.text(), kept);
        EXPECT_EQ(before_reset.text(), before_text);
        // The kept text is shared with the version, not copied.
        EXPECT_EQ(log.version().shared_with(v), c.other_log && kept.isEmpty() ? 0 : v.size());
    }
}

// A version remembers each line's tag as it was when it was taken, the open last line's
// too, though the log later continues that line under another tag; a reset brings them
// back, from the log's own past and from another log alike, and `extra` continues the
// open line under its tag.
TEST(OutputLog, ResetBringsBackTheTagsAsTheVersionHadThem) {
    const LineTag N = LineTag::None, I = LineTag::Info, E = LineTag::Error;
    for (const bool other_log : {false, true}) {
        SCOPED_TRACE(other_log ? "a version of another log" : "a version of this log");
        OutputLog log, source;
        OutputLog& from = other_log ? source : log;
        // Runs of equal tags across a block of line starts, then an open line with a tag.
        for (int i = 0; i < 2500; ++i)
            from.append_line(QStringLiteral("%1").arg(i), i < 1500 ? E : (i % 7 ? N : I));
        from.append(QStringLiteral("open"), E);
        const OutputLog::Version v = from.version();
        std::vector<LineTag> tags;
        for (int i = 0; i < 2500; ++i) tags.push_back(i < 1500 ? E : (i % 7 ? N : I));
        tags.push_back(E);
        ASSERT_EQ(v.line_count(), 2501);
        for (qsizetype line = 0; line < v.line_count(); ++line) ASSERT_EQ(v.tag(line), tags[line]) << line;

        // The open line goes on under another tag, more lines follow; the version is unmoved.
        from.append(QStringLiteral(" and on\n"), I);
        from.append_line(QStringLiteral("later"), N);
        EXPECT_EQ(v.tag(2500), E);
        log.reset_to(v, u"\n");
        tags.push_back(N);
        expect_matches(log, v.text() + QLatin1Char('\n'), tags);
    }
}

// A reset to a version whose chunk went on never overwrites its later text.
TEST(OutputLog, ResetNeverOverwritesLaterTextOfAChunk) {
    // The version ends in the middle of a chunk the log went on filling; another version
    // reads that later text. After the reset, new text must land elsewhere.
    OutputLog log;
    log.append_line(QStringLiteral("a"), LineTag::None);
    const OutputLog::Version early = log.version();
    log.append_line(QStringLiteral("bbbb"), LineTag::None);
    const OutputLog::Version late = log.version();
    log.reset_to(early, u"\n");
    log.append_line(QStringLiteral("cccc"), LineTag::None);
    EXPECT_EQ(late.text(), QStringLiteral("a\nbbbb\n"));
    EXPECT_EQ(log.text(), QStringLiteral("a\n\ncccc\n"));
    // Back to the later state: again its own text, the lines in between gone.
    log.reset_to(late);
    EXPECT_EQ(log.text(), QStringLiteral("a\nbbbb\n"));
    EXPECT_EQ(log.line_count(), 3);
    EXPECT_EQ(log.version().shared_with(early), early.size());
    EXPECT_EQ(log.version().shared_with(late), late.size());
}

TEST(OutputLog, ClearEmptiesTheLogAndKeepsVersions) {
    OutputLog log;
    log.append_line(QStringLiteral("kept by the version"), LineTag::Error);
    const OutputLog::Version v = log.version();
    const auto generation = log.generation();
    log.clear();
    EXPECT_NE(log.generation(), generation);
    expect_matches(log, QString(), {LineTag::None});
    EXPECT_EQ(v.text(), QStringLiteral("kept by the version\n"));
    EXPECT_EQ(log.version().shared_with(v), 0);
    log.append_line(QStringLiteral("x"), LineTag::Info);
    expect_matches(log, QStringLiteral("x\n"), {LineTag::Info, LineTag::None});
}

// The open line: the last line's text replaced in place, in a chunk no version has read, or
// in a chunk of the log's own once a version has read it; versions keep what they read,
// a reset brings it back, and every line before it stays as it was.
TEST(OutputLog, OpenLineReplacedVersionsKeepTheirs) {
    OutputLog log;
    log.append_line(QStringLiteral("before"), LineTag::Info);
    const auto rewrites = log.rewrites();
    log.replace_last_line(u"10%", LineTag::None, {}, false);
    log.replace_last_line(u"20%", LineTag::None, {}, false);  // nobody read "10%": in place
    expect_matches(log, QStringLiteral("before\n20%"), {LineTag::Info, LineTag::None});
    EXPECT_GT(log.rewrites(), rewrites);
    const OutputLog::Version at20 = log.version();
    log.replace_last_line(u"3", LineTag::Error, {}, false);  // shorter, after a version read "20%"
    expect_matches(log, QStringLiteral("before\n3"), {LineTag::Info, LineTag::Error});
    EXPECT_EQ(at20.text(), QStringLiteral("before\n20%"));
    EXPECT_EQ(at20.tag(1), LineTag::None);
    EXPECT_EQ(log.version().shared_with(at20), 7) << "the closed line is still shared";
    // Growing past a chunk's end, and closing.
    const QString wide(3000, QLatin1Char('w'));
    log.replace_last_line(wide, LineTag::None, {}, false);
    log.replace_last_line(u"100%", LineTag::None, {}, true);
    expect_matches(log, QStringLiteral("before\n100%\n"), {LineTag::Info, LineTag::None, LineTag::None});
    EXPECT_EQ(at20.text(), QStringLiteral("before\n20%"));
    // A reset to the version brings its open line back as it stood.
    log.reset_to(at20);
    expect_matches(log, QStringLiteral("before\n20%"), {LineTag::Info, LineTag::None});
    log.replace_last_line(u"done", LineTag::None, {}, true);
    expect_matches(log, QStringLiteral("before\ndone\n"), {LineTag::Info, LineTag::None, LineTag::None});
    EXPECT_EQ(at20.text(), QStringLiteral("before\n20%"));
}

// Colour spans: kept per line, the open line's replaced with it, the closed lines' shared
// with versions and brought back by a reset; a line without colour has none.
TEST(OutputLog, SpansFollowTheirLines) {
    const StyleSpans red{{0, 7}}, split{{1, 7}, {3, plain_style}};
    OutputLog log;
    log.append_line(u"plain", LineTag::None);
    log.append_line(u"coloured", LineTag::None, split);
    log.replace_last_line(u"open", LineTag::None, red, false);
    EXPECT_TRUE(log.spans(0).empty());
    EXPECT_EQ(log.spans(1), split);
    EXPECT_EQ(log.spans(2), red);
    const OutputLog::Version v = log.version();
    log.replace_last_line(u"open again", LineTag::None, {}, true);
    EXPECT_TRUE(log.spans(2).empty());
    log.append_line(u"after", LineTag::None, red);
    EXPECT_EQ(log.spans(3), red);
    EXPECT_EQ(log.spans(1), split);
    log.reset_to(v, u"\n");
    EXPECT_EQ(log.text(), QStringLiteral("plain\ncoloured\nopen\n"));
    EXPECT_TRUE(log.spans(0).empty());
    EXPECT_EQ(log.spans(1), split);
    EXPECT_EQ(log.spans(2), red);
    EXPECT_TRUE(log.spans(3).empty());
    log.clear();
    log.append_line(u"x", LineTag::None);
    EXPECT_TRUE(log.spans(0).empty());
}

namespace {

struct SpannedLine {
    QString text;
    StyleSpans spans;
};

// What the log gives back for a line: its spans, without one that begins at its end (it
// colours nothing).
StyleSpans kept_spans(const SpannedLine& l) {
    StyleSpans out;
    for (const StyleSpan& s : l.spans)
        if (s.start < l.text.size()) out.push_back(s);
    return out;
}

void expect_spans(const OutputLog& log, const std::vector<SpannedLine>& lines) {
    ASSERT_EQ(log.line_count(), static_cast<qsizetype>(lines.size()) + 1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        ASSERT_EQ(log.line(static_cast<qsizetype>(i)), lines[i].text);
        ASSERT_EQ(log.spans(static_cast<qsizetype>(i)), kept_spans(lines[i]));
    }
    EXPECT_TRUE(log.spans(log.line_count() - 1).empty());
}

}  // namespace

// Coloured lines of every kind: a listing's (a colour and a reset at the end), lines
// across the text's chunk seams and the 64K edges that short spans count within, one
// line with thousands of spans, styles beyond 16 bits; a reset to versions taken in the
// middle of a coloured run, and one taken while a coloured line was still open, brings
// each line's spans back as they were.
TEST(OutputLog, SpansOfEveryLengthAndUndo) {
    OutputLog log;
    std::vector<SpannedLine> lines;
    std::vector<std::pair<OutputLog::Version, std::size_t>> versions;
    auto add = [&](SpannedLine l) {
        log.append_line(l.text, LineTag::None, l.spans);
        lines.push_back(std::move(l));
    };
    for (int i = 0; i < 30000; ++i) {
        const QString name = QStringLiteral("entry%1").arg(i);
        if (i % 7919 == 3) {
            // Long enough to cross a 64K edge, spans on both sides of it and at its end.
            const qsizetype start = log.size();
            const qsizetype edge = (start / 65536 + 1) * 65536 - start;
            const QString text(edge + 300, QLatin1Char('w'));
            add({text, {{0, 5}, {edge - 1, 6}, {edge, 7}, {edge + 1, 70000}, {text.size(), plain_style}}});
        } else if (i == 12345) {
            StyleSpans many;
            QString text;
            for (int k = 0; k < 4000; ++k) {
                many.push_back({text.size(), static_cast<StyleId>(k % 50 + 1)});
                text += QStringLiteral("ab ");
            }
            add({text, many});
        } else if (i % 5 == 4) {
            add({name, {}});
        } else {
            add({name, {{0, static_cast<StyleId>(i % 9 + 1)}, {name.size(), plain_style}}});
        }
        if (i == 10001 || i == 20002) versions.push_back({log.version(), lines.size()});
    }
    expect_spans(log, lines);
    // A coloured line still open when a version is taken; it closes later as something else.
    log.replace_last_line(u"open", LineTag::None, {{1, 3}}, false);
    const OutputLog::Version open = log.version();
    log.replace_last_line(u"closed", LineTag::None, {{2, 4}}, true);
    EXPECT_EQ(log.spans(log.line_count() - 2), (StyleSpans{{2, 4}}));
    for (int i = 0; i < 100; ++i) log.append_line(u"after", LineTag::None, {{0, 8}});

    for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
        SCOPED_TRACE(testing::Message() << "the version of " << it->second << " lines");
        log.reset_to(it->first);
        expect_spans(log, std::vector<SpannedLine>(lines.begin(), lines.begin() + it->second));
        // Lines coloured after the reset count from where the version ended.
        log.append_line(u"new", LineTag::None, {{1, 2}});
        EXPECT_EQ(log.spans(log.line_count() - 2), (StyleSpans{{1, 2}}));
    }
    log.reset_to(open);
    EXPECT_EQ(log.line(log.line_count() - 1), QStringLiteral("open"));
    EXPECT_EQ(log.spans(log.line_count() - 1), (StyleSpans{{1, 3}}));
    log.replace_last_line(u"open", LineTag::None, {{1, 3}}, true);
    lines.push_back({QStringLiteral("open"), {{1, 3}}});
    expect_spans(log, lines);
}

// A listing in colour costs little more than the same lines without colour: a span of 4
// bytes, none for the reset that ends each line, and a line start of 2 bytes.
TEST(OutputLog, ColouredLinesCostLittleMore) {
    OutputLog plain, coloured;
    const std::size_t plain_before = plain.memory_bytes(), coloured_before = coloured.memory_bytes();
    constexpr int count = 200000;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("entry%1").arg(i);
        plain.append_line(name, LineTag::None);
        coloured.append_line(name, LineTag::None, {{0, 3}, {name.size(), plain_style}});
    }
    const double plain_bytes = double(plain.memory_bytes() - plain_before) / count;
    const double coloured_bytes = double(coloured.memory_bytes() - coloured_before) / count;
    const double text_bytes = double(plain.size()) * 2 / count;
    EXPECT_LE(plain_bytes - text_bytes, 3.5) << "a line start and its share of the blocks";
    EXPECT_LE(coloured_bytes - plain_bytes, 4.5) << "one span of 4 bytes a line";
}

// A long line kept as its string reads as a copied one: the same text, lines, tags and
// pieces, and the lines after it (the open line replaced, a version taken before, a reset
// back to it) behave as after any line.
TEST(OutputLog, AKeptLineReadsAsACopiedOne) {
    QString big;
    for (int i = 0; big.size() < (1 << 20) + 5000; ++i) big += QStringLiteral("k%1 ").arg(i);
    OutputLog copied, kept;
    for (OutputLog* log : {&copied, &kept}) {
        log->append_line(u"before", LineTag::Info);
        if (log == &kept)
            log->append_unbroken_line(big, LineTag::Error);
        else
            log->append_line(big, LineTag::Error);
        log->replace_last_line(u"open", LineTag::None, {}, false);
    }
    EXPECT_EQ(kept.text(), copied.text());
    ASSERT_EQ(kept.line_count(), 3);
    EXPECT_EQ(kept.line(1), big);
    EXPECT_EQ(kept.tag(1), LineTag::Error);
    EXPECT_EQ(kept.line(2), QStringLiteral("open"));
    qsizetype start = -1;
    EXPECT_EQ(kept.piece(kept.line_start(1) + 10, &start).toString(), big) << "the string is one piece";
    EXPECT_EQ(start, kept.line_start(1));
    const OutputLog::Version before = kept.version();
    kept.replace_last_line(u"o", LineTag::None, {}, true);
    kept.append_line(u"after", LineTag::None);
    EXPECT_EQ(kept.line(2), QStringLiteral("o"));
    EXPECT_EQ(kept.line(3), QStringLiteral("after"));
    EXPECT_EQ(before.text(), copied.text()) << "a version keeps what it read";
    kept.reset_to(before, u"!");
    EXPECT_EQ(kept.text(), copied.text() + QStringLiteral("!"));
    EXPECT_EQ(kept.line(1), big);
}

// An open line kept as its string grows, is rewritten in place and closes as a copied one.
TEST(OutputLog, AKeptOpenLineGrowsAndIsRewritten) {
    const QString big(1 << 20, QLatin1Char('o'));
    OutputLog log;
    log.append_line(u"first", LineTag::None);
    log.replace_last_line_shared(big, LineTag::None, {}, false);
    const OutputLog::Version shown = log.version();
    log.replace_last_line(u"+", LineTag::None, {}, false, big.size());
    EXPECT_EQ(log.line(1), big + QStringLiteral("+")) << "grown behind the kept string";
    log.replace_last_line(u"ab", LineTag::None, {}, false, 0);
    EXPECT_EQ(log.line(1), QStringLiteral("ab")) << "rewritten from its start";
    log.replace_last_line(u"c", LineTag::None, {}, true, 2);
    log.append_line(u"next", LineTag::None);
    EXPECT_EQ(log.text(), QStringLiteral("first\nabc\nnext\n"));
    EXPECT_EQ(shown.text(), QStringLiteral("first\n") + big) << "a version keeps what it read";
    // With no version taken, the text past a cut is written again in place: never inside
    // the kept string.
    OutputLog fresh;
    fresh.replace_last_line_shared(big, LineTag::None, {}, false);
    fresh.replace_last_line(u"x", LineTag::None, {}, false, 3);
    EXPECT_EQ(fresh.line(0), QStringLiteral("ooox")) << "cut inside the kept string, then written after it";
    EXPECT_EQ(big, QString(1 << 20, QLatin1Char('o'))) << "the kept string itself is never written";
}
