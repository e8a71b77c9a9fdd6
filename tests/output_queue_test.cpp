// The queue in front of the output log: pieces of sys.stdout and sys.stderr become lines,
// a line left open is closed before any other line, and takes come out oldest first.
#include "core/output_queue.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(rest.text(0), u"4");
    EXPECT_EQ(rest.text(1), u"5");
    EXPECT_EQ(rest.tag(1), LineTag::Error);
    EXPECT_TRUE(q.empty());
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
    std::vector<QString> seen;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen.size() < std::size_t(count) && std::chrono::steady_clock::now() < give_up) {
        const QueuedLines lines = q.take();
        for (std::size_t i = 0; i < lines.size(); ++i) seen.push_back(lines.text(i).toString());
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
