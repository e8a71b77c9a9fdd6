// The built-in commands of both programs, driven through run_line on a real line
// interpreter: what each line writes, with its tag, and what it leaves behind. Where a
// command reaches the windows (colors, closing), commands_window_test.cpp looks at them.
#include "core/command_table.h"
#include "support/core_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace corvane {
namespace {

using ConsoleHarness = testing::CoreHarness;
using testing::error;
using testing::info;
using testing::Line;
using testing::normal;
using Lines = std::vector<Line>;

QString u(const char16_t* s) {
    return QStringView(s).toString();
}

// One console per case; each step is a line and exactly what it writes.
struct Step {
    QString line;
    Lines expected;
};
struct Case {
    std::string name;
    std::vector<Step> steps;
};

void run_cases(const BuildProfile& profile, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleHarness h(profile);
        for (const Step& s : c.steps)
            EXPECT_EQ(h.run(s.line), s.expected) << "line: " << s.line.toStdString();
    }
}

// For messages whose wording belongs to Python or to the toolkit: one error line with the prefix.
void expect_one_error_starting(const Lines& lines, const QString& prefix, const QString& line) {
    ASSERT_EQ(lines.size(), 1u) << "line: " << line.toStdString();
    EXPECT_EQ(lines[0].tag, LineTag::Error) << lines[0];
    EXPECT_TRUE(lines[0].text.startsWith(prefix)) << lines[0];
}

const QString kQuit = QStringLiteral("Quit signal received. Stopping execution.");
const QString kHelpHint = QStringLiteral("You can type help <command> for more information.");
const QString kNoteHelp = QStringLiteral("Usage: note <text>. Saves text into notes.");
const QString kRandomUsage = QStringLiteral("Usage: random <min> <max>");
const QString kLinked = QStringLiteral("Linked to Python. You can now run Python code directly.");

// The help keys each program lists, from the command table itself, in the order `help`
// lists them (every key is ASCII, so code units order them as code points do).
QStringList sorted_help_keys(const BuildProfile& profile) {
    QStringList keys = help_keys(profile);
    std::sort(keys.begin(), keys.end());
    return keys;
}
const QStringList kConsoleKeys = sorted_help_keys(console_profile());

QStringList plain_keys() {
    return sorted_help_keys(console_plain_profile());
}

Lines listing(const QStringList& names) {
    return {info("Commands: " + names.join(", ")), info(kHelpHint)};
}

// ================================================================ console

TEST(ConsoleCommands, BuiltInTable) {
    const std::vector<Case> cases = {
        {"version ignores arguments",
         {{"version", {info("Corvane v1.0.0")}},
          {"version 2", {info("Corvane v1.0.0")}},
          {"VERSION a b c", {info("Corvane v1.0.0")}}}},
        {"credits ignore arguments",
         {{"credits", {info("Corvane Console by Halvorsk!")}},
          {"Credits please", {info("Corvane Console by Halvorsk!")}}}},
        {"quit in any case",
         {{"quit", {info(kQuit)}}, {"QUIT", {info(kQuit)}}, {"Quit now please", {info(kQuit)}}}},
        {"notes: words joined by single blanks, case kept, oldest first",
         {{"note_load", {error("No notes saved.")}},
          {"note", {error("Usage: note <text>")}},
          {"note a   b", {normal("Note saved: a b")}},
          {"NOTE Hello World", {normal("Note saved: Hello World")}},
          {"note\tx\ny\r\nz", {normal("Note saved: x y z")}},
          {u(u"note caf\u00e9\u3000\u00dcber"), {normal(u(u"Note saved: caf\u00e9 \u00dcber"))}},
          {"note_load extra",
           {normal("a b"), normal("Hello World"), normal("x y z"), normal(u(u"caf\u00e9 \u00dcber"))}},
          {"NOTE_CLEAR", {info("All notes cleared.")}},
          {"note_load", {error("No notes saved.")}},
          {"note_clear", {info("All notes cleared.")}}}},
        {"link: usage, unsupported languages lower-cased",
         {{"link", {error("Usage: link <language>")}},
          {"link ruby", {error("Unsupported link: ruby")}},
          {"LINK RUBY python", {error("Unsupported link: ruby")}},
          // Still unlinked: credits is the command, not Python's credits.
          {"credits", {info("Corvane Console by Halvorsk!")}},
          {"link Python", {info(kLinked)}},
          {"link python", {info(kLinked)}}}},
        {"random: fixed outcomes",
         {{"random", {error(kRandomUsage)}},
          {"random 1", {error(kRandomUsage)}},
          {"random 1 2 3", {error(kRandomUsage)}},
          {"random 5 1", {error("Invalid range")}},
          {"random 3 3", {normal("Random: 3")}},
          {"RANDOM -2 -2", {normal("Random: -2")}},
          {"random x 5", {error("Invalid range")}},
          {"random 1 y", {error("Invalid range")}},
          {"random +7 007", {normal("Random: 7")}},
          {"random -0 0", {normal("Random: 0")}},
          {"random 1_0 10", {normal("Random: 10")}},
          {"random 1__0 10", {error("Invalid range")}},
          {"random _1 1", {error("Invalid range")}},
          {"random 1_ 1", {error("Invalid range")}},
          {"random 1.5 2", {error("Invalid range")}},
          {"random 1e1 10", {error("Invalid range")}},
          {"random 0x1 1", {error("Invalid range")}},
          {"random 5 5.0", {error("Invalid range")}},
          // Decimal digits of any script.
          {u(u"random \u0663 \u0663"), {normal("Random: 3")}},
          {u(u"random \u0661\u0662 1\u0662"), {normal("Random: 12")}},
          {u(u"random \uff13 3"), {normal("Random: 3")}},
          {u(u"random \u0969 \u0969"), {normal("Random: 3")}},
          // Numeric but not decimal digits: superscript three, Roman numeral eight.
          {u(u"random \u00b3 3"), {error("Invalid range")}},
          {u(u"random 1 \u2167"), {error("Invalid range")}}}},
        {"words that only look like commands fall to Python",
         {{"notes", {error("Error: name 'notes' is not defined")}},
          {"website", {error("Error: name 'website' is not defined")}},
          {"colours", {error("Error: name 'colours' is not defined")}}}},
        {"lines of whitespace write nothing",
         {{" ", {}},
          {"\t\t", {}},
          {" \n\t ", {}},
          {u(u"\u3000\u00a0"), {}},
          {"\x1c\x1f", {}},
          {"note_load", {error("No notes saved.")}}}},
    };
    run_cases(console_profile(), cases);
}

TEST(ConsoleCommands, QuitSetsTheFlagEvenWithoutAScript) {
    for (const char* line : {"quit", "QUIT", "Quit"}) {
        ConsoleHarness h;
        EXPECT_FALSE(h->quit_requested());
        EXPECT_EQ(h.run(line), Lines{info(kQuit)}) << line;
        EXPECT_TRUE(h->quit_requested()) << line;
        EXPECT_FALSE(h->closed());
    }
}

TEST(ConsoleCommands, QuitWithPunctuationIsNoCommand) {
    ConsoleHarness h;
    expect_one_error_starting(h.run("quit!"), "Error: ", "quit!");
    EXPECT_FALSE(h->quit_requested());
}

TEST(ConsoleCommands, WhitespaceLinesChangeNothing) {
    ConsoleHarness h;
    h.run("note keep");
    const auto vars_before = h->variables().size();
    for (const QString& line : {QString(" "), QString("\t"), QString("\r\n"), u(u"\u2028\u3000")}) {
        EXPECT_TRUE(h.run(line).empty());
    }
    EXPECT_EQ(h->saved_notes(), QStringList{"keep"});
    EXPECT_EQ(h->variables().size(), vars_before);
    EXPECT_FALSE(h->quit_requested());
    EXPECT_FALSE(h->linked_language().has_value());
}

// ---------------------------------------------------------------- cake rule

TEST(ConsoleCommands, CakeRule) {
    struct CakeCase {
        QString line;
        Lines expected;
        QString stored;  // repr of the stored variable afterwards
    };
    const CakeCase cases[] = {
        {"cake=\"lie\"", {info("The cake is a lie")}, "'lie'"},
        {"CAKE = \"LIE\"", {info("The cake is a lie")}, "'lie'"},
        {"  cake = 'Lie'  ", {info("The cake is a lie")}, "'lie'"},
        {"c a k e='l i e'", {info("The cake is a lie")}, "'lie'"},
        // Unicode lower-casing: the Kelvin sign is a k.
        {u(u"CA\u212aE='LIE'"), {info("The cake is a lie")}, "'lie'"},
        // A tab is not a blank: this is plain Python, which keeps the case it was given.
        {"cake\t=\t\"lie\"", {}, "'lie'"},
        {"cake\t=\t\"LIE\"", {}, "'LIE'"},
    };
    for (const CakeCase& c : cases) {
        ConsoleHarness h;
        EXPECT_EQ(h.run(c.line), c.expected) << c.line.toStdString();
        EXPECT_EQ(h->variables().repr_of("cake"), std::optional<QString>(c.stored)) << c.line.toStdString();
    }
}

// The cake rule replaces any stored value, and holds in linked mode too.
TEST(ConsoleCommands, CakeRuleReplacesAnyValueEvenLinked) {
    ConsoleHarness h;
    EXPECT_TRUE(h.run("cake = [1, 2]").empty());
    EXPECT_EQ(h.run("CAKE='LIE'"), Lines{info("The cake is a lie")});
    EXPECT_EQ(h->variables().repr_of("cake"), std::optional<QString>("'lie'"));
    EXPECT_EQ(h.run("cake.upper()"), Lines{normal("LIE")});

    EXPECT_EQ(h.run("link python"), Lines{info(kLinked)});
    EXPECT_TRUE(h.run("cake = 3").empty());
    EXPECT_EQ(h.run("cake = \"lie\""), Lines{info("The cake is a lie")});
    EXPECT_EQ(h->variables().repr_of("cake"), std::optional<QString>("'lie'"));
}

// ---------------------------------------------------------------- exit

TEST(ConsoleCommands, ExitInAScriptStopsTheRestOfIt) {
    ConsoleHarness h;
    const auto path = h.folder.write("bye.cvn", "version\nexit\nnote after\nversion\n");
    EXPECT_EQ(h.run("run " + QString::fromStdString(path.string())),
              (Lines{info("Corvane v1.0.0"), info("Exiting Corvane...")}));
    EXPECT_TRUE(h->closed());
    EXPECT_TRUE(h->saved_notes().isEmpty());
}

// ---------------------------------------------------------------- linked mode

// Linked mode sends every line but the script commands to Python.
TEST(ConsoleCommands, LinkedModeSendsAllButScriptCommands) {
    ConsoleHarness h;
    h->set_plugin("greet", "print('plugin ran')");
    EXPECT_EQ(h.run("greet"), Lines{normal("plugin ran")});
    EXPECT_EQ(h.run(u(u"LIN\u212a PYTHON")), Lines{info(kLinked)});
    EXPECT_EQ(h->linked_language(), std::optional<QString>("python"));

    EXPECT_EQ(h.run("1 + 1"), Lines{normal("2")});
    EXPECT_EQ(h.run("nothing_here"), Lines{error("Python error: name 'nothing_here' is not defined")});
    expect_one_error_starting(h.run("note hi"), "Python error: ", "note hi");
    EXPECT_TRUE(h->saved_notes().isEmpty());
    // No plugin is called in linked mode.
    EXPECT_EQ(h.run("greet"), Lines{error("Python error: name 'greet' is not defined")});

    // help and credits are Python's own objects now.
    for (const char* line : {"help", "credits"}) {
        const Lines out = h.run(line);
        ASSERT_FALSE(out.empty()) << line;
        for (const Line& l : out) {
            EXPECT_EQ(l.tag, LineTag::None) << line << ": " << l;
            EXPECT_FALSE(l.text.startsWith("Commands:")) << line;
            EXPECT_NE(l.text, "Corvane Console by Halvorsk!") << line;
        }
    }

    // The script commands keep their meaning, and nothing turns the mode off.
    EXPECT_EQ(h.run("Quit"), Lines{info(kQuit)});
    EXPECT_EQ(h.run("link ruby"), Lines{error("Unsupported link: ruby")});
    EXPECT_EQ(h->linked_language(), std::optional<QString>("python"));
    EXPECT_EQ(h.run("2 * 3"), Lines{normal("6")});
    EXPECT_TRUE(h.run("   ").empty());
    EXPECT_EQ(h.run("exit"), Lines{info("Exiting Corvane...")});
    EXPECT_TRUE(h->closed());
}

// ---------------------------------------------------------------- random

int drawn_value(const Lines& out) {
    EXPECT_EQ(out.size(), 1u);
    if (out.size() != 1) return INT_MIN;
    EXPECT_EQ(out[0].tag, LineTag::None) << out[0];
    EXPECT_TRUE(out[0].text.startsWith("Random: ")) << out[0];
    bool ok = false;
    const int v = out[0].text.mid(8).toInt(&ok);
    EXPECT_TRUE(ok) << out[0];
    return v;
}

TEST(ConsoleCommands, RandomStaysWithinTheBounds) {
    ConsoleHarness h;
    for (int i = 0; i < 60; ++i) {
        const int v = drawn_value(h.run("random -5 -1"));
        EXPECT_GE(v, -5);
        EXPECT_LE(v, -1);
    }
    for (int i = 0; i < 20; ++i) {
        const int v = drawn_value(h.run(u(u"random \u0660 \u0661")));  // Arabic-Indic 0 and 1
        EXPECT_TRUE(v == 0 || v == 1) << v;
    }
}

// Bounds are read as Python's int() reads decimal text, its limit on digits included
// (4300 by default, checked before the conversion, whose cost grows with the square of the
// length): beyond it the bound is unreadable.
TEST(ConsoleCommands, RandomReadsBoundsWithPythonsDigitLimit) {
    ConsoleHarness h;
    const QString widest = "1" + QString(4299, '0');  // 4300 digits
    const QString too_wide = "1" + QString(4300, '0');
    ASSERT_EQ(h.run("random " + widest + " " + too_wide), Lines{error("Invalid range")});
    EXPECT_EQ(h.run("random " + widest + " " + widest), Lines{normal("Random: " + widest)});
    EXPECT_EQ(h.run("random -" + widest + " -" + widest), Lines{normal("Random: -" + widest)});
    EXPECT_EQ(h.run("random 1 " + too_wide), Lines{error("Invalid range")});
    EXPECT_EQ(h.run("random -" + too_wide + " 1"), Lines{error("Invalid range")});
    // The limit is the interpreter's own: raised there, it is raised here.
    EXPECT_TRUE(h.run("import sys; sys.set_int_max_str_digits(5000)").empty());
    EXPECT_EQ(h.run("random " + too_wide + " " + too_wide), Lines{normal("Random: " + too_wide)});
    EXPECT_TRUE(h.run("sys.set_int_max_str_digits(4300)").empty());
    // A pasted 10 MB line of digits is refused by its length before any conversion starts.
    const QString pasted(10 * 1024 * 1024, '7');
    EXPECT_EQ(h.run("random 1 " + pasted), Lines{error("Invalid range")});
    EXPECT_EQ(h.run("random " + pasted + " " + pasted), Lines{error("Invalid range")});
}

// ---------------------------------------------------------------- help

TEST(ConsoleHelp, ListingAndLookup) {
    const std::vector<Case> cases = {
        {"listing of the 32 keys", {{"help", listing(kConsoleKeys)}, {"HELP", listing(kConsoleKeys)}}},
        {"lookup lower-cases the first argument and ignores the rest",
         {{"HELP Note", {info(kNoteHelp)}},
          {"help note and more words", {info(kNoteHelp)}},
          {"help\nnote", {info(kNoteHelp)}},
          {"help NOTE_LOAD", {info("Loads all saved notes into the output.")}},
          {"help quit", {info("Stops the currently running .cvn script.")}},
          {"help link",
           {info("Usage: link <language>. Example: link python. Routes future code to that language.")}},
          {"help list", {info("List block system. {list:start}...{list:end} wraps multiple commands.")}},
          {"help website", {info("Usage: website <url>. Opens the given website in a browser.")}},
          {"help window.create", {info("Creates a new window for text display/editing.")}}}},
        {"keys holding a blank are listed but never found",
         {{"help delete plugin", {error("No detailed help for 'delete'")}},
          {"help plugin info", {error("No detailed help for 'plugin'")}},
          {"help Nothing", {error("No detailed help for 'nothing'")}}}},
    };
    run_cases(console_profile(), cases);
}

TEST(ConsoleHelp, PluginNamesMergeIntoTheListing) {
    ConsoleHarness h;
    const QString smile = u(u"\U0001F600");
    const QString private_use = u(u"\ue000p");
    for (const QString& name : {QString("note"), QString(""), QString("Tools"), QString("zed"),
                                QString("plugin"), QString("help"), smile, private_use})
        h->set_plugin(name, "# plugin placeholder for " + name);
    h->set_plugin_help("note", "plugin help for note");
    h->set_plugin_help("plugin", "help for the plugin word");
    h->set_plugin_help("Tools", "tools help");

    // The empty name sorts first, capitals before lower case, a prefix before its longer
    // name, and a character beyond U+FFFF after one in the private-use area.
    QStringList names = kConsoleKeys;
    names.prepend("Tools");
    names.prepend("");
    names.insert(names.indexOf("plugin info"), "plugin");
    names << "zed" << private_use << smile;
    EXPECT_EQ(h.run("help"), listing(names));
    EXPECT_TRUE(h.run("help").front().text.startsWith("Commands: , Tools, anote, "));

    const std::vector<std::pair<QString, Lines>> lookups = {
        {"help note", {info(kNoteHelp)}},  // the catalogue wins over a plugin of that name
        {"help plugin info", {info("help for the plugin word")}},
        {"help zed", {info("This command is meant for .cvn files")}},
        {"help Tools", {error("No detailed help for 'tools'")}},
        {"help ZED", {info("This command is meant for .cvn files")}},
    };
    for (const auto& [line, expected] : lookups) EXPECT_EQ(h.run(line), expected) << line.toStdString();
}

// Every word a program has as a command answers `help <word>` with a help text of that
// program's catalogue, whatever the case the word is typed in.
TEST(ConsoleHelp, EveryCommandHasAHelpRow) {
    for (const BuildProfile* profile : {&console_profile(), &console_plain_profile()}) {
        SCOPED_TRACE(profile->program_name.toStdString());
        const QStringList words = command_words(*profile);
        ASSERT_FALSE(words.isEmpty());
        ConsoleHarness h(*profile);
        for (const QString& word : words) {
            const Lines out = h.run("help " + word.toUpper());
            ASSERT_EQ(out.size(), 1u) << word.toStdString();
            EXPECT_EQ(out[0].tag, LineTag::Info) << out[0];
            EXPECT_FALSE(out[0].text.startsWith("No detailed help")) << out[0];
            EXPECT_TRUE(help_keys(*profile).contains(word)) << word.toStdString();
        }
    }
}

// ---------------------------------------------------------------- plugins

TEST(ConsolePlugins, CalledByLowerCasedWordWithItsArguments) {
    ConsoleHarness h;
    h->set_plugin("zed", "print('zed:' + ','.join(args))");
    h->set_plugin("Tools", "print('tools ran')");
    EXPECT_EQ(h.run("zed"), Lines{normal("zed:")});
    EXPECT_EQ(h.run("ZED A  b"), Lines{normal("zed:A,b")});
    // A capitalised name can never be called: the line falls to Python.
    EXPECT_EQ(h.run("Tools"), Lines{error("Error: name 'Tools' is not defined")});
    EXPECT_EQ(h.run("tools"), Lines{error("Error: name 'tools' is not defined")});
    h->set_plugin("boom", "1 / 0");
    EXPECT_EQ(h.run("boom"), Lines{error("Plugin error: division by zero")});
    EXPECT_EQ(h.run("zed again"), Lines{normal("zed:again")});
}

// A plugin named like a built-in command is never reached: the command comes first.
TEST(ConsolePlugins, BuiltInsShadowPlugins) {
    const std::vector<Case> cases = {
        {"shadowed",
         {
             {"note x", {normal("Note saved: x")}},
             {"note_load", {normal("x")}},
             {"note_clear", {info("All notes cleared.")}},
             {"credits", {info("Corvane Console by Halvorsk!")}},
             {"version", {info("Corvane v1.0.0")}},
             {"random 4 4", {normal("Random: 4")}},
             {"colors", {}},
             {"help note", {info(kNoteHelp)}},
             {"quit", {info(kQuit)}},
             {"link", {error("Usage: link <language>")}},
         }},
    };
    for (const Case& c : cases) {
        ConsoleHarness h;
        for (const char* name : {"note", "note_load", "note_clear", "credits", "version", "random", "colors",
                                 "help", "quit", "link", "run", "exit"})
            h->set_plugin(name, QString("print('plugin %1')").arg(name));
        for (const Step& s : c.steps) EXPECT_EQ(h.run(s.line), s.expected) << s.line.toStdString();
    }
}

// ================================================================ console-plain

TEST(PlainCommands, CommandTable) {
    const Lines usage = {error("Usage: gate <and/or/xor/not> <values>")};
    auto result = [](bool r) { return Lines{normal(r ? "Gate result: True" : "Gate result: False")}; };
    const std::vector<Case> cases = {
        {"listing of the 30 keys", {{"help", listing(plain_keys())}}},
        {"credits and version",
         {{"credits", {info("Corvane Console by Quenfold & You!")}},
          {"CREDITS x", {info("Corvane Console by Quenfold & You!")}},
          {"version 2", {info("Corvane v1.0.0")}}}},
        {"help for keys of the other build",
         {{"help quit", {error("No detailed help for 'quit'")}},
          {"help link", {error("No detailed help for 'link'")}},
          {"help exit", {info("Closes Corvane.")}},
          {"help undo", {info("Undoes the last console output change.")}},
          {"HELP Gate", {info("Logic gates. Usage: gate <and/or/xor/not> <values>.")}}}},
        {"gate",
         {{"gate", usage},
          {"gate and", usage},
          {"gate nand 1 0", {error("Unknown gate type")}},
          {"gate and 1 TRUE yes", result(true)},
          {"gate AND 1 1", result(true)},
          {"gate and 1 0", result(false)},
          {"gate and 2", result(false)},
          {"gate or 0 no", result(false)},
          {"gate or 0 Yes", result(true)},
          {"gate xor 1 1", result(false)},
          {"gate xor 1 1 1", result(true)},
          {"gate not 0", result(true)},
          {"gate not 1 0", result(false)},
          {"GATE\tor\n0\tTRUE", result(true)}}},
        {"shared commands",
         {{"note a   b", {normal("Note saved: a b")}},
          {"note_load", {normal("a b")}},
          {"note_clear", {info("All notes cleared.")}},
          {"random 5 1", {error("Invalid range")}},
          {"random 3 3", {normal("Random: 3")}},
          {"random 1", {error(kRandomUsage)}},
          {"colors red", {}},
          {"undo", {error("Nothing to undo.")}},
          {" \t ", {}}}},
        {"Python's quitters are values here, not commands",
         {{"exit", {normal("Use exit() or Ctrl-D (i.e. EOF) to exit")}},
          {"quit", {normal("Use quit() or Ctrl-D (i.e. EOF) to exit")}},
          {"credits", {info("Corvane Console by Quenfold & You!")}}}},
    };
    run_cases(console_plain_profile(), cases);
}

// Python's exit and quit are plain values when named alone. Should evaluating them end
// the process, the run would stop with status 0 and look like a pass; so the lines run in
// a child process that has to reach its own end and report there.
TEST(PlainCommandsDeathTest, ExitOrQuitNamedDoesNotEndIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ConsoleHarness h(console_plain_profile());
            const bool exit_shown = h.run("exit") == Lines{normal("Use exit() or Ctrl-D (i.e. EOF) to exit")};
            const bool quit_shown = h.run("quit") == Lines{normal("Use quit() or Ctrl-D (i.e. EOF) to exit")};
            const bool still_open = !h->closed() && h.run("version") == Lines{info("Corvane v1.0.0")};
            std::fflush(nullptr);
            std::_Exit(exit_shown && quit_shown && still_open ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST(PlainCommands, NoCakeRule) {
    {
        ConsoleHarness h(console_plain_profile());
        EXPECT_TRUE(h.run("cake=\"lie\"").empty());
        EXPECT_EQ(h->variables().repr_of("cake"), std::optional<QString>("'lie'"));
    }
    {
        // In the other build this line is the cake rule; here it is an assignment to CAKE.
        ConsoleHarness h(console_plain_profile());
        EXPECT_TRUE(h.run("CAKE = \"LIE\"").empty());
        EXPECT_EQ(h->variables().repr_of("cake"), std::nullopt);
        EXPECT_EQ(h->variables().repr_of("CAKE"), std::optional<QString>("'LIE'"));
    }
}

// Plugins named like the other build's commands are called.
TEST(PlainCommands, PluginsNamedLikeConsoleCommandsRun) {
    ConsoleHarness h(console_plain_profile());
    for (const char* name : {"exit", "quit", "link", "run", "note", "gate"})
        h->set_plugin(name, QString("print('plugin %1 ' + ' '.join(args))").arg(name));
    EXPECT_EQ(h.run("exit"), Lines{normal("plugin exit ")});
    EXPECT_EQ(h.run("QUIT x"), Lines{normal("plugin quit x")});
    EXPECT_EQ(h.run("link python"), Lines{normal("plugin link python")});
    EXPECT_EQ(h.run("run demo.cvn"), Lines{normal("plugin run demo.cvn")});
    EXPECT_EQ(h.run("note n"), Lines{normal("Note saved: n")});
    EXPECT_EQ(h.run("gate not 1"), Lines{normal("Gate result: False")});
    EXPECT_FALSE(h->closed());
}

}  // namespace
}  // namespace corvane
