// The scripts in examples/ run as start-up scripts, the way a user starts them
// (`console examples/tour.cvn`). Each must run without a single error line and still show
// what it sets out to show, so that the examples never drift away from the commands.
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;

// The folder comes from the CORVANE_SOURCE_DIR macro, joined to "/examples" as adjacent string
// literals, so the build must define it as a quoted string. The result doesn't depend on the
// folder the tests are started from as long as that macro is an absolute path.
fs::path example(const char* name) {
    return fs::path(CORVANE_SOURCE_DIR "/examples") / name;
}

// Looks for a line equal to the wanted one, not for a part of its text: a longer line that merely
// contains the words doesn't count.
bool contains(const std::vector<Line>& lines, const Line& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// Returns the lines themselves rather than a count, so that a failed comparison with an empty
// vector shows which errors the script printed.
std::vector<Line> error_lines(const std::vector<Line>& lines) {
    std::vector<Line> errors;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(errors),
                 [](const Line& line) { return line.tag == LineTag::Error; });
    return errors;
}

// Keeps the order of output and ignores the tag, so callers that care about the tag must check it
// themselves. The match is case-sensitive.
std::vector<Line> starting_with(const std::vector<Line>& lines, const QString& prefix) {
    std::vector<Line> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const Line& line) { return line.text.startsWith(prefix); });
    return found;
}

// The draw of `random lo hi`: one normal line "Random: n" with n between the bounds.
void expect_random_line(const std::vector<Line>& lines, int lo, int hi) {
    const auto drawn = starting_with(lines, "Random: ");
    // Comparing with a vector built from the first hit checks two things at once: there is exactly
    // one such line, and it is a normal one. With no hit the expected side still holds one empty
    // line, so the check fails before drawn[0] is read below. A failed ASSERT leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(drawn, std::vector<Line>{normal(drawn.empty() ? QString() : drawn[0].text)});
    bool ok = false;
    // "Random: " is 8 characters long, so "Random: 4" leaves "4". Text that is no integer sets ok
    // to false.
    const int number = drawn[0].text.mid(8).toInt(&ok);
    EXPECT_TRUE(ok && number >= lo && number <= hi) << drawn[0];
}

// Runs one example as the start-up script of a fresh console.
struct ExampleRun {
    // Constructing h runs the script, so its output is already there to be taken in the body.
    // Taking it leaves later h.run() calls with only their own lines.
    ExampleRun(const BuildProfile& profile, const char* name) : h(profile, example(name)) {
        output = h.take();
    }
    ConsoleHarness h;
    std::vector<Line> output;
};

TEST(ExamplesTest, EveryExampleIsThere) {
    for (const char* name : {"tour.cvn", "startup.cvn", "plugins.cvn", "plain-tour.cvn"})
        EXPECT_TRUE(fs::is_regular_file(example(name))) << name;
}

TEST(ExamplesTest, TourShowsTheCommandsWithoutErrors) {
    ExampleRun run(console_profile(), "tour.cvn");
    const auto& out = run.output;
    EXPECT_EQ(error_lines(out), std::vector<Line>{});

    EXPECT_TRUE(contains(out, info("Corvane v1.0.0")));
    EXPECT_TRUE(contains(out, info("Corvane Console by Halvorsk!")));
    EXPECT_TRUE(contains(out, info("Usage: note <text>. Saves text into notes.")));
    EXPECT_TRUE(contains(out, normal("Note saved: call the plumber")));
    // Comparing the whole filtered list also fixes the number and order of the saves, which
    // contains() can't do.
    EXPECT_EQ(starting_with(out, "Note saved: "),
              (std::vector<Line>{normal("Note saved: buy milk"), normal("Note saved: call the plumber")}));
    // note_load lists both notes, oldest first, right after they were saved.
    const auto saved = std::find(out.begin(), out.end(), normal("Note saved: call the plumber"));
    ASSERT_NE(saved, out.end());
    // The distance counts the saved line itself, so 3 means that line plus the two read through
    // saved + 1 and saved + 2.
    ASSERT_GE(out.end() - saved, 3);
    EXPECT_EQ(*(saved + 1), normal("buy milk"));
    EXPECT_EQ(*(saved + 2), normal("call the plumber"));

    expect_random_line(out, 1, 6);

    EXPECT_TRUE(contains(out, normal("3")));
    EXPECT_TRUE(contains(out, normal("42")));
    EXPECT_TRUE(contains(out, normal("PYTHON / C++ / QT")));
    EXPECT_TRUE(contains(out, normal("3.14159")));
    EXPECT_TRUE(contains(out, normal("A normal line")));
    EXPECT_TRUE(contains(out, info("An info line")));
    // back() on an empty vector is undefined, so the test must stop here if nothing was printed.
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), info("That was the tour. Type help for every command."));

    // What the tour bound is still there for the lines typed after it.
    EXPECT_EQ(run.h.run("x"), std::vector<Line>{normal("21")});
    EXPECT_EQ(run.h.run("math.floor(math.e)"), std::vector<Line>{normal("2")});
}

TEST(ExamplesTest, StartupScriptGreetsAndLeavesItsNamesBehind) {
    ExampleRun run(console_profile(), "startup.cvn");
    const auto& out = run.output;
    EXPECT_EQ(error_lines(out), std::vector<Line>{});
    EXPECT_TRUE(contains(out, info("Hello, friend! Corvane is ready.")));
    const auto started = starting_with(out, "Started at ");
    // The rest of this line varies from run to run, so only its prefix, number and tag are
    // checked.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].tag, LineTag::Info);

    // tau is about 6.28, so its floor is 6.
    EXPECT_EQ(run.h.run("math.floor(tau)"), std::vector<Line>{normal("6")});
    EXPECT_EQ(run.h.run("isinstance(started, datetime.datetime)"), std::vector<Line>{normal("True")});
    EXPECT_EQ(run.h.run("Counter('abracadabra').most_common(1)"), std::vector<Line>{normal("[('a', 5)]")});
    EXPECT_EQ(run.h.run("collections.deque([1, 2]).pop()"), std::vector<Line>{normal("2")});
    EXPECT_EQ(run.h.run("user"), std::vector<Line>{normal("friend")});
}

TEST(ExamplesTest, PluginsExampleRegistersAndListsItsPlugins) {
    ExampleRun run(console_profile(), "plugins.cvn");
    const auto& out = run.output;
    EXPECT_EQ(error_lines(out), std::vector<Line>{});
    EXPECT_TRUE(contains(out, info("Plugin loaded: weather")));
    EXPECT_TRUE(contains(out, info("Plugin loaded: todo")));
    EXPECT_TRUE(contains(out, info("Two plugins are registered: weather and todo.")));

    const auto listing = starting_with(out, "Commands: ");
    ASSERT_EQ(listing.size(), 1u);
    // "Commands: " is 10 characters long. Splitting the rest makes contains() compare whole names,
    // so an entry such as note_load can't pass for note.
    const QStringList names = listing[0].text.mid(10).split(QStringLiteral(", "));
    EXPECT_TRUE(names.contains(QStringLiteral("weather"))) << listing[0];
    EXPECT_TRUE(names.contains(QStringLiteral("todo"))) << listing[0];
    EXPECT_TRUE(names.contains(QStringLiteral("note"))) << listing[0];
    EXPECT_TRUE(contains(out, info("Custom plugin loaded from .cvn file.")));

    // The plugins are placeholders: calling one is accepted and prints nothing.
    EXPECT_EQ(run.h.run("todo write more plugins"), std::vector<Line>{});
    EXPECT_EQ(run.h.run("help todo"), std::vector<Line>{info("Custom plugin loaded from .cvn file.")});
}

TEST(ExamplesTest, PlainTourShowsGatesWithoutErrors) {
    ExampleRun run(console_plain_profile(), "plain-tour.cvn");
    const auto& out = run.output;
    EXPECT_EQ(error_lines(out), std::vector<Line>{});
    EXPECT_TRUE(contains(out, info("Corvane v1.0.0")));
    EXPECT_TRUE(contains(out, info("Corvane Console by Quenfold & You!")));
    EXPECT_TRUE(contains(out, info("Logic gates. Usage: gate <and/or/xor/not> <values>.")));
    // True appears three times, so only the full ordered list proves that all four gate lines were
    // printed.
    EXPECT_EQ(starting_with(out, "Gate result: "),
              (std::vector<Line>{normal("Gate result: True"), normal("Gate result: False"),
                                 normal("Gate result: True"), normal("Gate result: True")}));
    EXPECT_TRUE(contains(out, normal("plain and simple")));
    EXPECT_TRUE(contains(out, normal("42")));
    expect_random_line(out, 1, 100);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), info("Type help for every command."));
}

}  // namespace
}  // namespace corvane::testing
