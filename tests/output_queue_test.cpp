// The queue in front of the output log: pieces of sys.stdout and sys.stderr become lines,
// a line left open is closed before any other line, and takes come out oldest first.
#include "core/output_queue.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace corvane {
namespace {

// One call into the queue: a printed line ('p'), a piece of stdout ('o') or stderr ('e'),
// or closing the open line ('c').
struct Call {
    char what;
    const char* text;
};

std::vector<std::string> run(const std::vector<Call>& calls) {
    OutputQueue q;
    for (const Call& c : calls) {
        const QString text = QString::fromUtf8(c.text);
        switch (c.what) {
            case 'p':
                q.push_line(text, LineTag::Info);
                break;
            case 'o':
                q.write_stream(text, LineTag::None);
                break;
            case 'e':
                q.write_stream(text, LineTag::Error);
                break;
            default:
                q.close_open_line();
                break;
        }
    }
    std::vector<std::string> out;
    const QueuedLines lines = q.take();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LineTag tag = lines.tag(i);
        const char kind = tag == LineTag::Error ? 'e' : tag == LineTag::Info ? 'p' : 'o';
        out.push_back(std::string(1, kind) + ":" + lines.text(i).toString().toStdString());
    }
    return out;
}

TEST(OutputQueue, StreamsBecomeLinesInCallOrder) {
    struct Case {
        const char* name;
        std::vector<Call> calls;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"pieces join", {{'o', "a"}, {'o', "b\n"}}, {"o:ab"}},
        {"several lines in one piece", {{'o', "a\nb\nc"}, {'c', ""}}, {"o:a", "o:b", "o:c"}},
        {"an open line closes before a printed one",
         {{'o', "a"}, {'p', "x"}, {'o', "b\n"}},
         {"o:a", "p:x", "o:b"}},
        {"and before the other stream's", {{'o', "a"}, {'e', "e\n"}}, {"o:a", "e:e"}},
        {"an open line waits for its end", {{'o', "a"}}, {}},
        {"an empty line is a line", {{'o', "\n\n"}}, {"o:", "o:"}},
        {"nothing to close", {{'c', ""}, {'p', "x"}}, {"p:x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.calls), c.lines) << c.name;
}

// The open line goes to the log as it stands at each take, at most once per change; the
// line that ends it says it closes the one the log shows, and one erased to nothing goes.
TEST(OutputQueue, TheOpenLineIsHandedAsItStands) {
    OutputQueue q;
    EXPECT_TRUE(q.write_stream(u"waiting", LineTag::None)) << "an open line asks for a take";
    QueuedLines t = q.take();
    EXPECT_EQ(t.size(), 0u);
    ASSERT_TRUE(t.has_open());
    EXPECT_EQ(t.open_text(), u"waiting");
    EXPECT_TRUE(q.empty()) << "handed: nothing more to take";
    EXPECT_FALSE(q.take().has_open());
    // A progress bar: many rewrites between takes come out as the last of them.
    for (int i = 0; i <= 100; ++i) q.write_stream(QStringLiteral("\r%1%").arg(i), LineTag::None);
    t = q.take();
    ASSERT_TRUE(t.has_open());
    EXPECT_EQ(t.open_text(), u"100%ing") << "what is not overwritten stays, as on a terminal";
    EXPECT_EQ(t.size(), 0u);
    // Its end closes the line the log shows, and a printed line comes after it.
    q.write_stream(u" done\nnext", LineTag::None);
    q.push_line(u"printed", LineTag::Info);
    t = q.take();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t.kind(0), QueuedLines::Kind::ClosesOpen);
    EXPECT_EQ(t.text(0), u"100% done");
    EXPECT_EQ(t.kind(1), QueuedLines::Kind::Line);
    EXPECT_EQ(t.text(1), u"next") << "never handed open: a line of its own";
    EXPECT_EQ(t.text(2), u"printed");
    EXPECT_FALSE(t.has_open());
    // Erased to nothing after it was shown: it goes, and a printed line takes its row.
    q.write_stream(u"abc", LineTag::Error);
    EXPECT_TRUE(q.take().has_open());
    q.write_stream(u"\r\x1b[K", LineTag::Error);
    t = q.take();
    ASSERT_TRUE(t.has_open());
    EXPECT_EQ(t.open_text(), u"") << "the log's open line is emptied";
    q.write_stream(u"x", LineTag::Error);
    q.write_stream(u"\r\x1b[K", LineTag::Error);
    q.push_line(u"p", LineTag::None);
    t = q.take();
    EXPECT_FALSE(t.has_open());
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t.text(0), u"p");
    // The other stream closes an open line first; colours come with their lines.
    q.write_stream(u"out", LineTag::None);
    EXPECT_TRUE(q.take().has_open());
    q.write_stream(u"\x1b[31merr\n", LineTag::Error);
    t = q.take();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t.kind(0), QueuedLines::Kind::ClosesOpen);
    EXPECT_EQ(t.text(0), u"") << "the log shows all of \"out\" already";
    EXPECT_EQ(t.from(0), 3);
    EXPECT_EQ(t.text(1), u"err");
    EXPECT_EQ(t.tag(1), LineTag::Error);
    ASSERT_EQ(t.spans(1).size(), 1u);
    EXPECT_EQ(style_of(t.spans(1)[0].style).foreground, 0xcd0000u);
    EXPECT_TRUE(t.spans(0).empty());
    // A printed line with escapes: its colours, nothing of the escapes' text.
    q.push_line(u"\x1b[1mbold\x1b[0m\x1b]0;title\x07", LineTag::None);
    t = q.take();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t.text(0), u"bold");
    ASSERT_EQ(t.spans(0).size(), 1u);
    EXPECT_TRUE(style_of(t.spans(0)[0].style).bold);
}

// An open line that only grew is handed on from where the log's copy ends; one rewritten
// before that end is handed whole.
TEST(OutputQueue, AGrowingOpenLineIsHandedByItsNewEnd) {
    OutputQueue q;
    q.write_stream(u"ab", LineTag::None);
    QueuedLines t = q.take();
    EXPECT_EQ(t.open_text(), u"ab");
    EXPECT_EQ(t.open_from(), 0);
    q.write_stream(u"cd", LineTag::None);
    q.write_stream(u"ef", LineTag::None);
    t = q.take();
    EXPECT_EQ(t.open_text(), u"cdef");
    EXPECT_EQ(t.open_from(), 2);
    q.write_stream(u"\rX", LineTag::None);
    t = q.take();
    EXPECT_EQ(t.open_text(), u"Xbcdef");
    EXPECT_EQ(t.open_from(), 0);
    q.write_stream(u"\x1b[K", LineTag::None);  // erases after "X": handed from there
    t = q.take();
    EXPECT_EQ(t.open_text(), u"X");
    EXPECT_EQ(t.open_from(), 0);
    q.write_stream(u"yz\n", LineTag::None);
    t = q.take();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t.text(0), u"yz");
    EXPECT_EQ(t.from(0), 1);
}

// A crash writes what waits (the lines and the open line) as UTF-8, without the queue's
// lock held elsewhere and without allocating.
TEST(OutputQueue, ACrashWritesWhatWaits) {
    OutputQueue q;
    q.push_line(u"first", LineTag::None);
    q.write_stream(u"caf\u00e9 \U0001F600\nopen", LineTag::Error);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    q.write_on_crash(fds[1]);
    ::close(fds[1]);
    char buffer[256];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    ::close(fds[0]);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), "first\ncaf\xc3\xa9 \xf0\x9f\x98\x80\nopen");
}

// A take holds every line, oldest first, and the first line after a take asks for the next.
TEST(OutputQueue, TakesComeOutOldestFirst) {
    OutputQueue q;
    EXPECT_TRUE(q.empty());
    EXPECT_TRUE(q.take().empty());
    EXPECT_TRUE(q.push_line(u"1", LineTag::None)) << "the first line asks for a take";
    EXPECT_FALSE(q.push_line(u"", LineTag::Info));
    EXPECT_FALSE(q.write_stream(u"3\n4", LineTag::None)) << "lines still wait: no second request";
    EXPECT_FALSE(q.empty());
    const QueuedLines first = q.take();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first.text(0), u"1");
    EXPECT_EQ(first.text(1), u"");
    EXPECT_EQ(first.tag(1), LineTag::Info);
    EXPECT_EQ(first.text(2), u"3");
    EXPECT_TRUE(q.empty()) << "the open line is not a line yet";
    EXPECT_TRUE(q.write_stream(u"\n", LineTag::None)) << "empty again: the next line asks";
    EXPECT_FALSE(q.push_line(u"5", LineTag::Error));
    const QueuedLines rest = q.take();
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest.text(0), u"") << "handed open: the log shows \"4\" already";
    EXPECT_EQ(rest.from(0), 1);
    EXPECT_EQ(rest.text(1), u"5");
    EXPECT_EQ(rest.tag(1), LineTag::Error);
    EXPECT_TRUE(q.empty());
}

// A long printed line is handed over as the string it was printed as, not a copy: split at
// its line breaks, each long line of it a string of its own, the short ones as any line,
// all in the order printed; a long text with escapes is read as any printed text.
TEST(OutputQueue, ALongLineIsHandedAsItsString) {
    const QString big(1 << 20, QLatin1Char('x'));
    OutputQueue q;
    q.push_line(QStringLiteral("a"), LineTag::None);
    q.push_line(big, LineTag::Info);
    const QString broken = QStringLiteral("b\n") + big + QStringLiteral("\n\nc");
    q.push_line(broken, LineTag::Error);
    const QString escaped = big + QStringLiteral("\x1b[1m!");
    q.push_line(escaped, LineTag::None);
    const QueuedLines lines = q.take();
    std::vector<std::string> got;
    for (std::size_t i = 0; i < lines.size(); ++i)
        got.push_back(std::to_string(static_cast<int>(lines.tag(i))) + ":" +
                      (lines.text(i).size() > 100 ? std::to_string(lines.text(i).size())
                                                  : lines.text(i).toString().toStdString()) +
                      (lines.own_text(i) ? " kept" : ""));
    const std::string n = std::to_string(big.size());
    EXPECT_EQ(got, (std::vector<std::string>{"0:a", "1:" + n + " kept", "2:b", "2:" + n + " kept",
                                             "2:", "2:c", "0:" + std::to_string(big.size() + 1)}));
    ASSERT_TRUE(lines.own_text(1));
    EXPECT_EQ(lines.own_text(1)->constData(), big.constData()) << "the printed string itself";
    EXPECT_EQ(*lines.own_text(3), big);
}

// A taker on another thread finds every line, whole and in order, whichever way it was
// written; the queue looks for lines and open lines without its lock when it can.
TEST(OutputQueue, EveryLineFromAnotherThreadArrives) {
    OutputQueue q;
    constexpr int count = 20000;
    std::thread writer([&] {
        for (int i = 0; i < count; ++i) {
            const QString n = QString::number(i);
            if (i % 3 == 0) {
                q.push_line(n, LineTag::Info);
            } else if (i % 3 == 1) {
                q.write_stream(n.left(1), LineTag::None);
                q.write_stream(n.mid(1) + QLatin1Char('\n'), LineTag::None);
            } else {
                q.write_stream(n, LineTag::Error);  // left open until the next line closes it
            }
        }
        q.close_open_line();
    });
    // As the log puts them together: a line that closes the open one ends what it shows.
    std::vector<QString> seen;
    QString shown;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen.size() < std::size_t(count) && std::chrono::steady_clock::now() < give_up) {
        const QueuedLines lines = q.take();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines.kind(i) == QueuedLines::Kind::Line) {
                seen.push_back(lines.text(i).toString());
                continue;
            }
            if (lines.kind(i) == QueuedLines::Kind::ClosesOpen)
                seen.push_back(shown.left(lines.from(i)) + lines.text(i).toString());
            shown.clear();
        }
        if (lines.has_open()) shown = shown.left(lines.open_from()) + lines.open_text();
    }
    writer.join();
    ASSERT_EQ(seen.size(), std::size_t(count));
    for (int i = 0; i < count; ++i) ASSERT_EQ(seen[i], QString::number(i)) << "line " << i;
    EXPECT_TRUE(q.empty());
    EXPECT_FALSE(q.close_open_line()) << "nothing left open";
    EXPECT_TRUE(q.take().empty());
}

}  // namespace
}  // namespace corvane
