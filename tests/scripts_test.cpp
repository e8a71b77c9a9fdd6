// Script files, the start-up scan of the program folder, the start-up script argument and
// the plugin registry as help and dispatch see it. Everything runs in-process on a
// CoreHarness; fixture files live in scratch folders.
#include "support/core_fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;

// Relative script paths are taken from the working folder, so tests that type them run
// inside a scratch folder and put the old one back afterwards.
class WorkingFolder {
public:
    explicit WorkingFolder(const fs::path& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~WorkingFolder() { fs::current_path(previous_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    fs::path previous_;
};

bool is_error_line(const Line& line) {
    return line.tag == LineTag::Error && line.text.startsWith(QStringLiteral("Error: "));
}

bool contains(const std::vector<Line>& lines, const Line& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

const QString kCatalogueListing = QStringLiteral(
    "anote, chain, clear, colors, command_add, corvane_help_add, credits, delete plugin, "
    "edit_window_contents, exit, export, gate, help, import, input, link, list, math, note, "
    "note_clear, note_load, plugin info, quit, random, request, run, time, undo, vars, version, "
    "website, window.create");
const Line kHelpFooter = info(QStringLiteral("You can type help <command> for more information."));
const Line kQuitLine = info(QStringLiteral("Quit signal received. Stopping execution."));
const Line kExitLine = info(QStringLiteral("Exiting Corvane..."));
const Line kExecBuiltin = normal(QStringLiteral("<built-in function exec>"));

// ---------------------------------------------------------------------------------------
// The run command and run_script_file

class ScriptRunTest : public ::testing::Test {
protected:
    ScratchDir work;
    WorkingFolder cwd{work.path()};
    CoreHarness h;
};

TEST_F(ScriptRunTest, RunCommandTakesOnlyItsFirstWordAsThePath) {
    work.write("demo.cvn", "print('demo ran')\n");
    // Would run if the whole rest of the line were taken as the path.
    work.write("my demo.cvn", "print('whole rest taken')\n");
    work.write("notes.txt", "print('any name runs')\n");

    struct Case {
        const char* line;
        std::vector<Line> expected;
    };
    const Case cases[] = {
        {"run", {error("Usage: run <file.cvn>")}},
        {"run   ", {error("Usage: run <file.cvn>")}},
        {"run missing.cvn", {error("File not found: missing.cvn")}},
        {"RUN demo.cvn extra words", {normal("demo ran")}},
        {"run my demo.cvn", {error("File not found: my")}},
        {"run notes.txt", {normal("any name runs")}},
    };
    for (const Case& c : cases) EXPECT_EQ(h.run(QString::fromUtf8(c.line)), c.expected) << "line: " << c.line;
}

TEST_F(ScriptRunTest, LineKindsAreFoundOnTheStrippedLine) {
    work.write("kinds.cvn",
               "\n"
               "   \t \n"
               "# comment\n"
               "#bootup: help\n"
               "    # note\n"
               "    #plug: Hidden\n"
               "BOOTUP:   help\n"
               "bootup:\n"
               "Plug: Tools\n"
               "plug:\n"
               "   pLuG:   Two Words  \n");
    EXPECT_EQ(
        h.run("run kinds.cvn"),
        (std::vector<Line>{info("Commands: " + kCatalogueListing), kHelpFooter, info("Plugin loaded: Tools"),
                           info("Plugin loaded: "), info("Plugin loaded: Two Words")}));

    // Names go in as written, capitals, blanks and emptiness included.
    EXPECT_EQ(h->plugin_code().keys(), (QStringList{"", "Tools", "Two Words"}));
    EXPECT_EQ(h->plugin_help_texts().keys(), h->plugin_code().keys());
    EXPECT_EQ(h->plugin_code().value("Tools"), "# plugin placeholder for Tools");
    EXPECT_EQ(h->plugin_help_texts().value("Tools"), "Custom plugin loaded from .cvn file.");
    EXPECT_EQ(h->plugin_code().value(""), "# plugin placeholder for ");
    EXPECT_EQ(h->plugin_help_texts().value(""), "Custom plugin loaded from .cvn file.");
}

TEST_F(ScriptRunTest, FailingLineDoesNotStopTheScript) {
    work.write("fail.cvn", "print('one')\n1/0\nprint('three')\n");
    EXPECT_EQ(h.run("run fail.cvn"),
              (std::vector<Line>{normal("one"), error("Error: division by zero"), normal("three")}));
}

TEST_F(ScriptRunTest, QuitStopsTheScriptAndEveryScriptThatRanIt) {
    work.write("quit.cvn", "print('one')\nquit\nprint('three')\n");
    work.write("outer.cvn", "print('outer')\nrun inner.cvn\nprint('outer after')\n");
    work.write("inner.cvn", "print('inner')\nquit\nprint('inner after')\n");
    work.write("bootquit.cvn", "print('boot')\nbootup: quit\nprint('boot after')\n");
    work.write("outer_boot.cvn", "run bootquit.cvn\nprint('outer_boot after')\n");

    EXPECT_EQ(h.run("run quit.cvn"), (std::vector<Line>{normal("one"), kQuitLine}));
    EXPECT_EQ(h.run("run outer.cvn"), (std::vector<Line>{normal("outer"), normal("inner"), kQuitLine}));
    EXPECT_EQ(h.run("run outer_boot.cvn"), (std::vector<Line>{normal("boot"), kQuitLine}));
}

TEST_F(ScriptRunTest, QuitFlagIsClearedWhenARunStarts) {
    work.write("two.cvn", "print('first')\nprint('second')\n");

    // A quit typed while no script runs must not stop the next script.
    EXPECT_EQ(h.run("quit"), (std::vector<Line>{kQuitLine}));
    EXPECT_TRUE(h->quit_requested());
    EXPECT_EQ(h.run("run two.cvn"), (std::vector<Line>{normal("first"), normal("second")}));

    // Nor may the flag left behind by a script that was stopped.
    work.write("stopper.cvn", "quit\nprint('never')\n");
    EXPECT_EQ(h.run("run stopper.cvn"), (std::vector<Line>{kQuitLine}));
    EXPECT_EQ(h.run("run two.cvn"), (std::vector<Line>{normal("first"), normal("second")}));

    // A run that fails before its first line (missing file) is no run: the flag stays.
    h.run("quit");
    h.run("run missing.cvn");
    EXPECT_TRUE(h->quit_requested());
}

// A script that runs itself stops at the bound, and every run goes on.
TEST_F(ScriptRunTest, SelfRunningScriptStopsAtTheBound) {
    work.write("self.cvn", "print('before')\nrun self.cvn\nprint('after')\n");
    const std::vector<Line> out = h.run("run self.cvn");

    const auto before = std::count(out.begin(), out.end(), normal("before"));
    ASSERT_GE(before, 2);
    // Each run in progress printed "before", one run was refused with one error line, and
    // then every run in progress went on with its last line.
    std::vector<Line> expected(static_cast<size_t>(before), normal("before"));
    ASSERT_EQ(out.size(), static_cast<size_t>(2 * before + 1)) << "output lines after the self-run";
    EXPECT_TRUE(is_error_line(out[static_cast<size_t>(before)])) << out[static_cast<size_t>(before)];
    expected.push_back(out[static_cast<size_t>(before)]);
    expected.insert(expected.end(), static_cast<size_t>(before), normal("after"));
    EXPECT_EQ(out, expected);
    EXPECT_EQ(h->script_depth(), 0);

    // The bound is a depth, not a total: the console runs scripts normally afterwards.
    work.write("plain.cvn", "print('plain')\n");
    EXPECT_EQ(h.run("run plain.cvn"), (std::vector<Line>{normal("plain")}));
}

TEST_F(ScriptRunTest, ByteOrderMarkStaysOnTheFirstLine) {
    struct Case {
        const char* first_line;
    };
    // With the mark in front none of these is a comment, boot line or plug line.
    const Case cases[] = {{"# comment"}, {"bootup: print('boot')"}, {"plug: Hidden"}};
    for (const Case& c : cases) {
        work.write("bom.cvn", std::string("\xEF\xBB\xBF") + c.first_line + "\nprint('second')\n");
        const std::vector<Line> out = h.run("run bom.cvn");
        if (out.size() != 2u) {
            ADD_FAILURE() << c.first_line << ": expected an error line and \"second\", got " << out.size()
                          << " line(s)" << (out.empty() ? "" : ", first: ")
                          << (out.empty() ? Line{} : out[0]);
            continue;
        }
        EXPECT_TRUE(is_error_line(out[0])) << c.first_line << ": " << out[0];
        EXPECT_EQ(out[1], normal("second")) << c.first_line;
    }
    EXPECT_TRUE(h->plugin_code().isEmpty());
}

TEST_F(ScriptRunTest, InvalidUtf8AnywhereRunsNoLine) {
    struct Case {
        const char* what;
        std::string tail;
    };
    const Case cases[] = {
        {"stray byte", "\xFF\n"},
        {"lone continuation byte", "x = '\x80'\n"},
        {"overlong encoding", "x = '\xC0\xAF'\n"},
        {"encoded surrogate", "x = '\xED\xA0\x80'\n"},
        {"beyond U+10FFFF", "x = '\xF4\x90\x80\x80'\n"},
        {"sequence cut off by the end of the file", "x = 1 # \xE2\x82"},
    };
    for (const Case& c : cases) {
        work.write("bad.cvn", "print('one')\nprint('two')\n" + c.tail);
        const std::vector<Line> out = h.run("run bad.cvn");
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_TRUE(is_error_line(out[0])) << c.what << ": " << out[0];
    }
}

TEST_F(ScriptRunTest, LargeFileDecodesAcrossReadBoundaries) {
    // A long comment puts multi-byte characters at every offset around the 1, 2, 4 MiB
    // marks, where a reader that works in pieces cuts the bytes.
    std::string comment = "#";
    while (comment.size() < (5u << 20)) comment += "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // é € 😀
    work.write("large.cvn", comment + "\nprint('ok')\n");
    EXPECT_EQ(h.run("run large.cvn"), (std::vector<Line>{normal("ok")}));

    // The same file with one bad byte far behind the first piece runs nothing.
    work.write("large_bad.cvn", comment + "\xFF\nprint('ok')\n");
    const std::vector<Line> out = h.run("run large_bad.cvn");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(is_error_line(out[0])) << out[0];
}

TEST_F(ScriptRunTest, ZeroWidthNoBreakSpacesInsideAreKept) {
    // U+FEFF inside the text is an ordinary character and must survive decoding, also
    // where a reader that works in pieces starts a new piece (4 MiB here) or cuts it in two.
    const std::string feff = "\xEF\xBB\xBF";
    const size_t piece = 4u << 20;
    for (size_t shift = 0; shift < 3; ++shift) {
        std::string line = "s = '";
        line.append(piece - 30 - line.size() + shift, 'a');
        for (int i = 0; i < 20; ++i) line += feff;
        line += "'\n";
        work.write("feff.cvn", "t = '" + feff + "x" + feff + "'\n" + line +
                                   "print(str(s.count('\\ufeff')) + ' ' + str(len(t)))\n");
        EXPECT_EQ(h.run("run feff.cvn"), (std::vector<Line>{normal("20 3")})) << "shift " << shift;
    }
}

TEST_F(ScriptRunTest, LinesEndAtLfCrLfAndLoneCr) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"LF", "print('a')\nprint('b')\n\nprint('c')"},
        {"CR LF", "print('a')\r\nprint('b')\r\n\r\nprint('c')\r\n"},
        {"lone CR", "print('a')\rprint('b')\r\rprint('c')\r"},
        {"mixed", "print('a')\r\nprint('b')\r\nprint('c')\n"},
    };
    for (const Case& c : cases) {
        work.write("ends.cvn", c.bytes);
        EXPECT_EQ(h.run("run ends.cvn"), (std::vector<Line>{normal("a"), normal("b"), normal("c")}))
            << c.what;
    }
}

// What is not a regular file fails with one error line.
TEST_F(ScriptRunTest, NoRegularFileFailsWithOneErrorLine) {
    fs::create_directory(work.file("x.cvn"));
    ASSERT_EQ(::mkfifo(work.file("pipe.cvn").c_str(), 0600), 0);

    // Neither the FIFO without a writer nor the endless device may hang the console.
    const char* lines[] = {"run x.cvn", "run pipe.cvn", "run /dev/zero"};
    for (const char* line : lines) {
        const std::vector<Line> out = h.run(QString::fromUtf8(line));
        ASSERT_EQ(out.size(), 1u) << line;
        EXPECT_TRUE(is_error_line(out[0])) << line << ": " << out[0];
    }
    EXPECT_FALSE(h->closed());
}

TEST_F(ScriptRunTest, ExitStopsTheScriptAndEveryScriptThatRanIt) {
    work.write("outer.cvn", "run inner.cvn\nprint('outer after')\n");
    work.write("inner.cvn", "print('inner')\nexit\nprint('inner after')\n");
    EXPECT_EQ(h.run("run outer.cvn"), (std::vector<Line>{normal("inner"), kExitLine}));
    EXPECT_TRUE(h->closed());
    // Closed: nothing more is handled or written.
    EXPECT_TRUE(h.run("print('typed')").empty());
}

TEST_F(ScriptRunTest, WhatAScriptStoresOutlivesIt) {
    work.write("store.cvn", "x = 5\nplug: Tools\n");
    h.run("run store.cvn");
    EXPECT_EQ(h.run("x"), (std::vector<Line>{normal("5")}));
    work.write("read.cvn", "print(x + 1)\n");
    EXPECT_EQ(h.run("run read.cvn"), (std::vector<Line>{normal("6")}));
}

TEST_F(ScriptRunTest, EachLineRunsAloneSoBlocksDoNotSpanLines) {
    work.write("loop.cvn", "for i in range(3):\n    print('body')\n");
    const std::vector<Line> out = h.run("run loop.cvn");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(is_error_line(out[0])) << out[0];
    EXPECT_EQ(out[1], normal("body"));

    work.write("one_line.cvn", "for i in range(3): print(f'loop {i}')\n");
    EXPECT_EQ(h.run("run one_line.cvn"),
              (std::vector<Line>{normal("loop 0"), normal("loop 1"), normal("loop 2")}));
}

TEST_F(ScriptRunTest, PathThatIsNotUtf8IsUsedUnchanged) {
    const fs::path path = work.write(std::string("caf\xE9 \xFF.cvn"), "print('odd name ran')\n");
    ASSERT_TRUE(fs::exists(path));
    h.take();
    h->run_script_file(path);
    EXPECT_EQ(h.take(), (std::vector<Line>{normal("odd name ran")}));
    fs::remove(path);  // the scratch folder cannot remove a name it cannot spell

    // A missing path of that kind still gets its one line and nothing worse.
    h->run_script_file(work.file(std::string("gone\xFE.cvn")));
    const std::vector<Line> out = h.take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].tag, LineTag::Error);
    EXPECT_TRUE(out[0].text.startsWith(QStringLiteral("File not found: "))) << out[0];
}

TEST_F(ScriptRunTest, PathWithANulByteNamesNoFile) {
    work.write("a", "print('the wrong file ran')\n");
    const QString path = QStringLiteral("a") + QChar(0) + QStringLiteral("b.cvn");
    const std::vector<Line> out = h.run(QStringLiteral("run ") + path);
    EXPECT_EQ(out, std::vector<Line>{error(QStringLiteral("File not found: ") + path)});
}

// ---------------------------------------------------------------------------------------
// The registry as help and dispatch read it

// Registered names are listed, but only exact lower-case names are called.
TEST_F(ScriptRunTest, PlugNamesListedOnlyLowerCaseCalled) {
    work.write("plugs.cvn", "plug: Tools\nplug: greet\nplug: note\n");
    h.run("run plugs.cvn");

    // Capitals sort before lower case; "note" is listed once.
    QString listing = kCatalogueListing;
    listing.replace(QStringLiteral("gate, help"), QStringLiteral("gate, greet, help"));
    EXPECT_EQ(h.run("help"), (std::vector<Line>{info("Commands: Tools, " + listing), kHelpFooter}));

    struct Case {
        const char* line;
        std::vector<Line> expected;
    };
    const Case cases[] = {
        {"help tools", {error("No detailed help for 'tools'")}},
        {"help Tools", {error("No detailed help for 'tools'")}},
        {"Tools", {error("Error: name 'Tools' is not defined")}},
        {"help greet", {info("Custom plugin loaded from .cvn file.")}},
        {"help GREET", {info("Custom plugin loaded from .cvn file.")}},
        {"greet", {}},  // the placeholder code is a comment and does nothing
        {"GREET with args", {}},
        {"help note", {info("Usage: note <text>. Saves text into notes.")}},
        {"note hello there", {normal("Note saved: hello there")}},
    };
    for (const Case& c : cases) EXPECT_EQ(h.run(QString::fromUtf8(c.line)), c.expected) << "line: " << c.line;
}

TEST_F(ScriptRunTest, EmptyPluginNameSortsFirstInTheListing) {
    work.write("empty.cvn", "plug:\n");
    h.run("run empty.cvn");
    EXPECT_EQ(h.run("help"), (std::vector<Line>{info("Commands: , " + kCatalogueListing), kHelpFooter}));
}

// ---------------------------------------------------------------------------------------
// The start-up scan: a console built on a program folder that already holds the files

TEST(StartupScanTest, MarkersDecideWhatAFileDoes) {
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        std::vector<Line> expected;
    };
    const Line ran = normal("ran");
    const Case cases[] = {
        {"exec marker runs the file, marker line included",
         "x.cvn",
         "exec\nprint('ran')\n",
         {kExecBuiltin, ran}},
        {"blank lines before the marker", "x.cvn", "\n  \r\n\t\nexec\nprint('ran')\n", {kExecBuiltin, ran}},
        {"comment before the marker", "x.cvn", "# first\nexec\nprint('ran')\n", {}},
        {"marker with a capital", "x.cvn", "Exec\nprint('ran')\n", {}},
        {"marker word inside a longer word",
         "x.cvn",
         "executable\nprint('ran')\n",
         {error("Error: name 'executable' is not defined"), ran}},
        {"plug marker", "x.cvn", "plug: tools\nprint('ran')\n", {info("Loaded plugin: x.cvn")}},
        {"plug marker without colon", "x.cvn", "plugins\nprint('ran')\n", {info("Loaded plugin: x.cvn")}},
        {"byte-order mark before the marker",
         "x.cvn",
         "\xEF\xBB\xBF"
         "exec\nprint('ran')\n",
         {}},
        {"extension in capitals", "tools.CVN", "exec\nprint('ran')\n", {}},
        {"other extension", "x.cvn.txt", "exec\nprint('ran')\n", {}},
        {"unmarked", "x.cvn", "print('ran')\n", {}},
    };
    for (const Case& c : cases) {
        ScratchDir program;
        program.write(c.name, c.bytes);
        CoreHarness h(console_profile(), std::nullopt, program.path());
        EXPECT_EQ(h.lines(), c.expected) << c.what;
        // The scan itself never registers a plugin.
        EXPECT_TRUE(h->plugin_code().isEmpty()) << c.what;
        EXPECT_FALSE(h->closed()) << c.what;
    }
}

// Failing entries are reported, and the scan goes on.
TEST(StartupScanTest, FailingEntriesAreReportedScanGoesOn) {
    ScratchDir program;
    program.write("bad.cvn", "exec\nprint('bad ran')\n\xFF\n");
    fs::create_directory(program.file("box.cvn"));
    program.write("good.cvn", "exec\nprint('good ran')\n");
    ASSERT_EQ(::mkfifo(program.file("pipe.cvn").c_str(), 0600), 0);

    CoreHarness h(console_profile(), std::nullopt, program.path());
    const std::vector<Line> out = h.lines();

    // Listing order is the platform's, so each outcome is looked for on its own.
    size_t failed = 0;
    for (const char* name : {"bad.cvn", "box.cvn", "pipe.cvn"}) {
        const QString prefix = QStringLiteral("Failed to load %1: ").arg(QString::fromUtf8(name));
        const auto n = std::count_if(out.begin(), out.end(), [&](const Line& l) {
            return l.tag == LineTag::Error && l.text.startsWith(prefix) && l.text.size() > prefix.size();
        });
        EXPECT_EQ(n, 1) << name;
        failed += static_cast<size_t>(n);
    }
    EXPECT_TRUE(contains(out, normal("good ran")));
    EXPECT_FALSE(contains(out, normal("bad ran")));
    EXPECT_EQ(out.size(), failed + 2) << "only the failures and the good file's two lines";
}

// Names of the .cvn entries in the order the platform lists them, as the scan sees them.
std::vector<std::string> listing_order(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().native();
        if (name.size() >= 4 && name.ends_with(".cvn")) names.push_back(name);
    }
    return names;
}

// exit in a scanned file ends the scan and skips the start-up script.
TEST(StartupScanTest, ExitInScannedFileSkipsTheRest) {
    ScratchDir program;
    ScratchDir work;
    // Every file would exit; only the first one listed may get to do so.
    for (const char* name : {"a.cvn", "b.cvn", "c.cvn", "d.cvn"})
        program.write(name, std::string("exec\nprint('") + name + "')\nexit\nprint('after exit')\n");
    const fs::path startup = work.write("startup.cvn", "print('startup ran')\n");
    const std::vector<std::string> order = listing_order(program.path());
    ASSERT_EQ(order.size(), 4u);

    CoreHarness h(console_profile(), startup, program.path());
    EXPECT_EQ(h.lines(),
              (std::vector<Line>{kExecBuiltin, normal(QString::fromStdString(order.front())), kExitLine}));
    EXPECT_TRUE(h->closed());
}

// quit in one scanned file does not keep the next from running.
TEST(StartupScanTest, QuitInOneScannedFileSparesTheNext) {
    ScratchDir program;
    for (const char* name : {"a.cvn", "b.cvn", "c.cvn"})
        program.write(name, std::string("exec\nprint('") + name + "')\nquit\nprint('after quit')\n");
    ScratchDir work;
    const fs::path startup = work.write("startup.cvn", "print('startup ran')\n");

    CoreHarness h(console_profile(), startup, program.path());
    std::vector<Line> expected;
    for (const std::string& name : listing_order(program.path()))
        expected.insert(expected.end(), {kExecBuiltin, normal(QString::fromStdString(name)), kQuitLine});
    expected.push_back(normal("startup ran"));
    EXPECT_EQ(h.lines(), expected);
}

// What scanned files change holds for the start-up script.
TEST(StartupScanTest, ScannedChangesHoldForStartupScript) {
    ScratchDir program;
    program.write("setup.cvn", "exec\ngreeting = 'hello'\nplug: Tools\n");
    ScratchDir work;
    const fs::path startup = work.write("startup.cvn", "print(greeting)\n");

    CoreHarness h(console_profile(), startup, program.path());
    EXPECT_EQ(h.lines(), (std::vector<Line>{kExecBuiltin, info("Plugin loaded: Tools"), normal("hello")}));
    EXPECT_TRUE(h->plugin_code().contains("Tools"));
}

// ---------------------------------------------------------------------------------------
// The start-up script argument

// Only an existing path ending in lower-case .cvn runs.
TEST(StartupScriptTest, OnlyAnExistingDotCvnPathRuns) {
    ScratchDir work;
    WorkingFolder cwd(work.path());
    const std::string body = "print('startup ran')\n";
    work.write("demo.CVN", body);
    work.write("demo.cvn.txt", body);
    work.write("demo", body);
    fs::create_directory(work.file("my scripts"));
    work.write("my scripts/demo.cvn", body);
    fs::create_directory(work.file("box.cvn"));

    struct Case {
        const char* argument;
        std::vector<Line> expected;
    };
    const Case cases[] = {
        {"demo.CVN", {}},
        {"demo.cvn.txt", {}},
        {"demo", {}},
        {"missing.cvn", {}},
        {"", {}},
        {"my scripts/demo.cvn", {normal("startup ran")}},
        {"./my scripts/../my scripts/demo.cvn", {normal("startup ran")}},
    };
    for (const Case& c : cases) {
        ScratchDir program;
        CoreHarness h(console_profile(), fs::path(c.argument), program.path());
        EXPECT_EQ(h.lines(), c.expected) << "argument: '" << c.argument << "'";
        EXPECT_FALSE(h->closed()) << c.argument;
    }

    // An absolute path with blanks, too.
    {
        ScratchDir program;
        CoreHarness h(console_profile(), work.file("my scripts") / "demo.cvn", program.path());
        EXPECT_EQ(h.lines(), (std::vector<Line>{normal("startup ran")}));
    }
    // A folder qualifies and fails in the script runner; the console opens as usual.
    {
        ScratchDir program;
        CoreHarness h(console_profile(), fs::path("box.cvn"), program.path());
        const std::vector<Line> out = h.lines();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_TRUE(is_error_line(out[0])) << out[0];
        EXPECT_FALSE(h->closed());
    }
}

TEST(StartupScriptTest, ExecFileNamedAsStartupScriptRunsTwice) {
    ScratchDir program;
    const fs::path both = program.write("both.cvn", "exec\nprint('ran')\n");
    CoreHarness h(console_profile(), both, program.path());
    EXPECT_EQ(h.lines(), (std::vector<Line>{kExecBuiltin, normal("ran"), kExecBuiltin, normal("ran")}));
}

// console-plain runs its start-up script and scanned files.
TEST(StartupScriptTest, PlainConsoleRunsScriptAndScan) {
    ScratchDir work;
    ScratchDir program;
    program.write("scan.cvn", "exec\nprint('scanned')\n");
    const fs::path startup = work.write("startup.cvn", "print('startup ran')\nplug: Tools\n");
    CoreHarness h(console_plain_profile(), startup, program.path());
    EXPECT_EQ(h.lines(), (std::vector<Line>{kExecBuiltin, normal("scanned"), normal("startup ran"),
                                            info("Plugin loaded: Tools")}));
}

// An entry named with bytes that are not UTF-8 still runs.
TEST(StartupScanTest, EntryNamedInBytesNotUtf8StillRuns) {
    ScratchDir program;
    const std::string odd = std::string("d\xE9j\xE0 \xFF.cvn");
    program.write(odd, "exec = 1\nprint('odd entry ran')\n");
    program.write(std::string("plug\xFE.cvn"), "plug: x\n");
    std::vector<Line> out;
    {
        CoreHarness h(console_profile(), std::nullopt, program.path());
        out = h.lines();
    }
    fs::remove(program.file(odd));  // the scratch folder cannot remove names it cannot spell
    fs::remove(program.file(std::string("plug\xFE.cvn")));
    EXPECT_TRUE(contains(out, normal("odd entry ran")));
    const auto reported = std::count_if(out.begin(), out.end(), [](const Line& l) {
        return l.tag == LineTag::Info && l.text.startsWith(QStringLiteral("Loaded plugin: plug"));
    });
    EXPECT_EQ(reported, 1);
}


// What the UI thread asks is handed to the interpreter thread and waited for; asked there,
// the request would wait for itself, and debug builds stop at once instead.
TEST(CoreFaces, UiRequestRefusedOnInterpreterThread) {
#ifdef QT_NO_DEBUG
    GTEST_SKIP() << "the faces are asserted in debug builds";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            CoreHarness h;
            run_on_interpreter([&] { h->run_line(QStringLiteral("1+1")); });
        },
        "a request of the UI thread made on the interpreter thread");
    CoreHarness h;
    EXPECT_EQ(h.run(QStringLiteral("run nothing.cvn")).size(), 1u);  // the UI face itself works
#endif
}

}  // namespace
}  // namespace corvane::testing
