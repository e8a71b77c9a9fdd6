// Completion and call tips in the interpreter: the text before the cursor and what the run
// has stored go in, the candidates come out. Every place a word can stand, the cases where
// a lookup would have to run the user's code, and the places where Tab keeps its tab.
#include "core/completion.h"
#include "support/core_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>

#include <ostream>
#include <string>
#include <vector>

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;

// One row of the completion table. The test builds a fresh interpreter for the profile, runs the
// setup, asks for candidates at the end of the text, then compares. The fields are filled by
// position, so a row that names a profile must also spell out the two lists before it, as {} when
// they have nothing to say.
struct CompletionCase {
    const char* name;
    std::vector<QString> setup;  // lines run first
    QString text;                // the input before the cursor
    // Counted in characters from the beginning of the text, and only for the last part of a dotted
    // name: "json.du" gives 5, because "json." stays as typed. It is compared only when candidates
    // come back, so the 0 in rows that expect none has no meaning.
    qsizetype start;             // where the candidates replace the text
    // Order counts as well as content. When this and both lists below are empty, the row expects
    // no candidates at all.
    QStringList exactly;         // when given, the whole list
    QStringList includes;
    QStringList excludes;
    const BuildProfile* profile = &console_profile();
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the type. A failing row is then reported by its name.
void PrintTo(const CompletionCase& c, std::ostream* os) {
    *os << c.name;
}

class Complete : public ::testing::TestWithParam<CompletionCase> {};

// The safety cases: a class whose property, __getattr__ and __dir__ leave a mark on the class
// (methods see no stored names), and a function that does the same when called.
const QString kTrap = QStringLiteral(
    "class Trap:\n"
    "    ran = []\n"
    "    @property\n"
    "    def boom(self):\n"
    "        type(self).ran.append('property')\n"
    "        return 'x'\n"
    "    def __getattr__(self, name):\n"
    "        type(self).ran.append('getattr')\n"
    "        return 'x'\n"
    "    def __dir__(self):\n"
    "        type(self).ran.append('dir')\n"
    "        return ['dir_name']\n");

TEST_P(Complete, Of) {
    // The parameter belongs to GoogleTest and outlives the test body, so a reference is enough.
    const CompletionCase& c = GetParam();
    CoreHarness h(*c.profile);
    // Each entry goes in whole, so a class of many lines is a single entry. Order matters: "t =
    // Trap()" works only after the entry that defines Trap.
    for (const QString& line : c.setup) h.run(line);
    // Drops whatever the setup printed, so that the check after the lookup sees only what the
    // lookup itself caused.
    h.take();
    // Taken after the setup and before the lookup: a helper name left behind by the lookup would
    // make the later count differ.
    const qsizetype stored = h->variables().size();
    const Completion got = h->complete(c.text);
    // A row with only includes or excludes skips the comparison of the whole list. A row with none
    // of the three still gets it, against an empty list, which is how the "nothing to complete"
    // rows are checked.
    if (!c.exactly.isEmpty() || (c.includes.isEmpty() && c.excludes.isEmpty()))
        EXPECT_EQ(got.candidates, c.exactly);
    for (const QString& want : c.includes) EXPECT_TRUE(got.candidates.contains(want)) << want.toStdString();
    for (const QString& unwanted : c.excludes)
        EXPECT_FALSE(got.candidates.contains(unwanted)) << unwanted.toStdString();
    if (!got.candidates.isEmpty()) EXPECT_EQ(got.start, c.start);
    // Completion writes nothing and stores nothing.
    EXPECT_TRUE(h.take().empty());
    EXPECT_EQ(h->variables().size(), stored);
}

const QString kImportJson = QStringLiteral("import json");

// Some starts worked out: in "print(os.sep, os.path.spl" the call, its first argument, the comma
// and the blank take 14 characters and "os.path." takes 8 more, giving 22. In the trap rows "t."
// must list "boom" and "ran" but not "dir_name", which only a run of __dir__ could supply, and
// "t.boom." must stay empty because its value is known only by running the property.
INSTANTIATE_TEST_SUITE_P(
    C, Complete,
    ::testing::Values(
        // The first word: command words of the program, callable plugins, Python names.
        CompletionCase{"command word", {}, "ver", 0, {"version"}},
        CompletionCase{"command word in capitals", {}, "NOTE_", 0, {"note_clear", "note_load"}},
        CompletionCase{"command words and keywords",
                       {},
                       "no",
                       0,
                       {"nonlocal", "not", "note", "note_clear", "note_load"}},
        CompletionCase{"plain program's own words", {}, "un", 0, {"undo"}, {}, {}, &console_plain_profile()},
        CompletionCase{"no undo in console", {}, "und", 0, {}},
        CompletionCase{"linked mode keeps four commands", {"link python"}, "no", 0, {"nonlocal", "not"}},
        CompletionCase{"linked mode keeps run", {"link python"}, "ru", 0, {"run"}},
        CompletionCase{"stored variable", {"counter = 1", "count_x = 2"}, "cou", 0, {"count_x", "counter"}},
        CompletionCase{"leading blanks", {"counter = 1"}, "  coun", 2, {"counter"}},
        CompletionCase{
            "underscore names only for an underscore", {"_hidden = 1", "hidden = 2"}, "hid", 0, {"hidden"}},
        CompletionCase{"underscore word", {"_hidden = 1"}, "_hid", 0, {"_hidden"}},
        CompletionCase{"built-in", {}, "isinst", 0, {"isinstance"}},
        CompletionCase{"keyword", {}, "lamb", 0, {"lambda"}},
        // Attributes.
        CompletionCase{"attribute", {kImportJson}, "json.du", 5, {"dump", "dumps"}},
        CompletionCase{
            "all attributes", {kImportJson}, "json.", 5, {}, {"dumps", "loads"}, {"_default_decoder"}},
        CompletionCase{
            "underscore attributes", {kImportJson}, "json._def", 5, {"_default_decoder", "_default_encoder"}},
        CompletionCase{"dotted chain", {"import os"}, "os.path.jo", 8, {"join"}},
        CompletionCase{"after an expression",
                       {"import os"},
                       "x = os.path.is",
                       12,
                       {"isabs", "isdir", "isfile", "islink", "ismount"}},
        CompletionCase{"inside a call",
                       {"import os"},
                       "print(os.sep, os.path.spl",
                       22,
                       {"split", "splitdrive", "splitext"}},
        CompletionCase{"attribute of a text", {"name = 'x'"}, "name.upp", 5, {"upper"}},
        CompletionCase{"class attribute", {kTrap}, "Trap.bo", 5, {"boom"}},
        // Modules.
        CompletionCase{"import", {}, "import jso", 7, {"json"}},
        CompletionCase{"import list", {}, "import ", 7, {}, {"json", "os", "sys"}},
        CompletionCase{"second import", {}, "import os, jso", 11, {"json"}},
        CompletionCase{"submodule", {}, "import os.pa", 10, {"path"}},
        CompletionCase{"submodule not imported", {}, "import xml.etree.ElementT", 17, {"ElementTree"}},
        CompletionCase{"from", {}, "from jso", 5, {"json"}},
        CompletionCase{"from import", {kImportJson}, "from json import du", 17, {"dump", "dumps"}},
        CompletionCase{"from import a submodule", {}, "from json import dec", 17, {"decoder"}},
        // Console words.
        CompletionCase{"help key", {}, "help note_", 5, {"note_clear", "note_load"}},
        CompletionCase{"help key in capitals", {}, "HELP NOTE_", 5, {"note_clear", "note_load"}},
        CompletionCase{"help documented word", {}, "help web", 5, {"website"}},
        CompletionCase{"link", {}, "link py", 5, {"python"}},
        CompletionCase{"link takes one word", {}, "link python p", 0, {}},
        CompletionCase{"colors", {}, "colors r", 7, {"red", "royalblue"}},
        CompletionCase{"colors background", {}, "colors red bl", 11, {"black"}},
        CompletionCase{
            "colors plain", {}, "colors r", 7, {"red", "royalblue"}, {}, {}, &console_plain_profile()},
        // Nothing to complete: Tab keeps its tab.
        CompletionCase{"empty", {}, "", 0, {}}, CompletionCase{"tabs", {}, "\t\t", 0, {}},
        CompletionCase{"cake line", {}, "cake\t=\t", 0, {}},
        CompletionCase{"cake line value", {}, "cake\t=", 0, {}},
        CompletionCase{"after an operator", {"counter = 1"}, "x = ", 0, {}},
        CompletionCase{"note text", {"counter = 1"}, "note cou", 0, {}},
        CompletionCase{"random bounds", {}, "random 1 ", 0, {}},
        CompletionCase{"in a comment", {"counter = 1"}, "x = 1  # cou", 0, {}},
        CompletionCase{"unknown name", {}, "zzzq.", 0, {}}, CompletionCase{"number", {}, "1.", 0, {}},
        // Nothing of the user's runs: no property, __getattr__ or __dir__, no call, no subscript.
        CompletionCase{"through a property", {kTrap, "t = Trap()"}, "t.boom.", 0, {}},
        CompletionCase{"through __getattr__", {kTrap, "t = Trap()"}, "t.missing.", 0, {}},
        CompletionCase{"names without __dir__", {kTrap, "t = Trap()"}, "t.", 2, {"boom", "ran"}, {}, {}},
        CompletionCase{
            "through a call", {"def make():\n    print('called')\n    return 'x'"}, "make().up", 0, {}},
        CompletionCase{"through a subscript", {"d = {'a': 'x'}"}, "d['a'].up", 0, {}}),
    [](const ::testing::TestParamInfo<CompletionCase>& info) {
        // GoogleTest accepts only ASCII letters, digits and underscores in these names, and they
        // must be unique in the suite. "built-in" becomes "built_in", so two rows whose names
        // differ only in punctuation would clash. The cast is needed because isalnum is undefined
        // for negative char values.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// After every lookup above on a trap, nothing of it ran.
TEST(CompletionSafety, NoPropertyGetattrDirOrCallRuns) {
    CoreHarness h;
    h.run(kTrap);
    h.run(QStringLiteral("t = Trap()"));
    // isinstance() would ask this object for its __class__.
    h.run(
        QStringLiteral("class Disguised:\n    log = []\n    @property\n    def __class__(self):\n"
                       "        type(self).log.append('__class__')\n        return int"));
    h.run(QStringLiteral("d = Disguised()"));
    // inspect.signature follows __wrapped__, and asks what it finds for one in turn.
    h.run(QStringLiteral("def wrapped(): pass"));
    // The trap has no __wrapped__ of its own, so an ordinary lookup of that name on it would end
    // in Trap.__getattr__ and add 'getattr' to the list.
    h.run(QStringLiteral("wrapped.__wrapped__ = t"));
    // A function sees stored names only through its arguments: the trap comes as defaults.
    h.run(QStringLiteral("def make(trap=Trap, t=t):\n    trap.ran.append('call')\n    return t"));
    h.take();
    // Every text goes through both lookups, even where only one has something to offer, and the
    // results are dropped: what counts here is the marks left behind. The comma joins the two
    // calls into the single statement of the loop.
    for (const char* text : {"t.boom.", "t.boom.up", "t.missing.", "t.", "t.zz", "make().", "make().bo",
                             "Trap.boom.fg", "t.boom(", "make(", "t.missing(", "Trap(", "d.", "d.lo",
                             "d.log.", "d(", "Disguised.log.ap", "wrapped("})
        (void)h->complete(QString::fromLatin1(text)), (void)h->call_tip(QString::fromLatin1(text));
    EXPECT_TRUE(h.take().empty());
    // Both lists live on the classes, so they can be read without touching the instances or their
    // properties. Joined, they print as [] only if both are empty; one stray lookup would show up
    // as, for example, ['getattr'].
    const auto lines = h.run(QStringLiteral("Trap.ran + Disguised.log"));
    // Stops here if the count is wrong, since the next line reads the first element.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "[]");
}

// Paths after `run` and inside strings, relative to the working folder, folders with a /.
TEST(CompletionPaths, RunAndStringsOfferPaths) {
    // Built before the working folder changes, so the lookups have to use the folder that is
    // current when they are made.
    CoreHarness h;
    ScratchDir dir;
    dir.write("alpha.cvn", "");
    dir.write(".hidden", "");
    fs::create_directory(dir.path() / "alps");
    dir.write("alps/inner.txt", "");
    // The working folder belongs to the whole process. It is put back before the results are
    // compared and before the scratch folder object is destroyed.
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const Completion run = h->complete(QStringLiteral("run al"));
    const Completion in_string = h->complete(QStringLiteral("open('al"));
    // The candidate replaces the whole path, not just its last part: the start stays at 4, right
    // after "run ", and the folder is repeated in the result.
    const Completion nested = h->complete(QStringLiteral("run alps/i"));
    const Completion dotted = h->complete(QStringLiteral("run ."));
    h.run(QStringLiteral("import os"));
    // Sets HOME from inside the interpreter, so that ~ leads to the scratch folder for the next
    // lookup.
    h.run(QStringLiteral("os.environ['HOME'] = ") + QLatin1Char('\'') +
          QString::fromStdString(dir.path().string()) + QLatin1Char('\''));
    const Completion home = h->complete(QStringLiteral("run ~/al"));
    fs::current_path(previous);
    EXPECT_EQ(run, (Completion{4, {"alpha.cvn", "alps/"}}));
    // The start is 6 because open(' is six characters: the path begins just after the quote.
    EXPECT_EQ(in_string, (Completion{6, {"alpha.cvn", "alps/"}}));
    EXPECT_EQ(nested, (Completion{4, {"alps/inner.txt"}}));
    // A name with a leading dot is offered once the dot is typed. Only its presence is checked,
    // not the rest of the list.
    EXPECT_TRUE(dotted.candidates.contains(".hidden"));
    // The ~ stays in the candidates as typed instead of being replaced by the folder it stands
    // for.
    EXPECT_EQ(home, (Completion{4, {"~/alpha.cvn", "~/alps/"}}));
}

TEST(CompletionPlugins, CallablePluginsAndTheirHelp) {
    CoreHarness h;
    h->set_plugin(QStringLiteral("weather"), QStringLiteral("# w"));
    // Typed command words match in any case, but a plugin whose own name has capitals is not
    // offered as a first word.
    h->set_plugin(QStringLiteral("Wind"), QStringLiteral("# never called: capitals"));
    EXPECT_EQ(h->complete(QStringLiteral("wea")).candidates, QStringList{"weather"});
    EXPECT_EQ(h->complete(QStringLiteral("Win")).candidates, QStringList{});
    EXPECT_EQ(h->complete(QStringLiteral("help wea")).candidates, QStringList{"weather"});
    // What follows a plugin's name gets no candidates, as with the text of a note.
    EXPECT_EQ(h->complete(QStringLiteral("weather cou")).candidates, QStringList{});
}

struct TipCase {
    const char* name;
    QString text;
    // Compared as a beginning, so a row may give just "area(" when the rest is covered by another
    // row.
    QString signature_starts;  // empty: no tip
    // Compared in full, with the default value or star included: "height=1", "*rest".
    QString argument;          // the marked part
    // Also a beginning. An empty text matches every doc, so such rows leave the doc unchecked.
    QString doc_starts;
};

void PrintTo(const TipCase& c, std::ostream* os) {
    *os << c.name;
}

class Tip : public ::testing::TestWithParam<TipCase> {};

TEST_P(Tip, Of) {
    const TipCase& c = GetParam();
    CoreHarness h;
    h.run(kImportJson);
    h.run(kTrap);
    h.run(QStringLiteral("t = Trap()"));
    // Covers the kinds of parameter a tip must tell apart: two by position, one that takes all
    // further ones, and one given only by keyword. In "area(1, 2, 3, " the fourth argument is
    // being typed, which falls to *rest.
    h.run(QStringLiteral("def area(width, height=1, *rest, scale=2):\n    'The area.'\n    return width"));
    h.run(QStringLiteral("def wrapped(): pass"));
    // Following this leads to the trap, and the expected answer is no tip at all, although the
    // function itself has a plain empty signature.
    h.run(QStringLiteral("wrapped.__wrapped__ = t"));
    h.run(QStringLiteral("def wrapping(): pass"));
    // Here the link leads to an ordinary function: the tip shows the parameters of area under the
    // name wrapping.
    h.run(QStringLiteral("wrapping.__wrapped__ = area"));
    h.take();
    const std::optional<CallTip> tip = h->call_tip(c.text);
    if (c.signature_starts.isEmpty()) {
        // The text after << is evaluated only when the check fails, which means there is a tip, so
        // reading it is valid there.
        EXPECT_FALSE(tip.has_value()) << tip->signature.toStdString();
        return;
    }
    // Has to stop the test on failure, because the lines below read the tip and an empty optional
    // has nothing to read.
    ASSERT_TRUE(tip.has_value());
    EXPECT_TRUE(tip->signature.startsWith(c.signature_starts)) << tip->signature.toStdString();
    // The end is exclusive. In "area(width, height=1, ..." the second parameter runs from 12 to
    // 20, so mid(12, 8) gives "height=1". A negative start means no part is marked and counts as
    // an empty text.
    const QString marked =
        tip->argument_start < 0
            ? QString()
            : tip->signature.mid(tip->argument_start, tip->argument_end - tip->argument_start);
    EXPECT_EQ(marked, c.argument);
    EXPECT_TRUE(tip->doc.startsWith(c.doc_starts)) << tip->doc.toStdString();
    EXPECT_TRUE(h.take().empty());
}

// Only commas of the innermost open call count: "area(len('ab'), " and "area('a,b', " both have
// one, so both mark height=1. A keyword wins over position: "area(1, scale=" marks scale=2
// although it stands second. For a dotted name the signature begins with the last part, as in
// "dumps(obj".
INSTANTIATE_TEST_SUITE_P(
    C, Tip,
    ::testing::Values(TipCase{"function", "area(", "area(width, height=1, *rest, scale=2)", "width",
                              "The area."},
                      TipCase{"second argument", "area(1, ", "area(", "height=1", ""},
                      TipCase{"past the positional ones", "area(1, 2, 3, ", "area(", "*rest", ""},
                      TipCase{"keyword", "area(1, scale=", "area(", "scale=2", ""},
                      TipCase{"nested call done", "area(len('ab'), ", "area(", "height=1", ""},
                      TipCase{"comma in a string", "area('a,b', ", "area(", "height=1", ""},
                      TipCase{"dotted", "json.dumps(", "dumps(obj", "obj", "Serialize"},
                      TipCase{"built-in", "len(", "len(obj, /)", "obj", "Return the number"},
                      TipCase{"closed call", "area(1)", "", "", ""},
                      TipCase{"not a callable name", "(1, ", "", "", ""},
                      TipCase{"a property", "t.boom(", "", "", ""},
                      TipCase{"through __getattr__", "t.missing(", "", "", ""},
                      TipCase{"an unknown name", "nothing_here(", "", "", ""},
                      TipCase{"wrapping a trap", "wrapped(", "", "", ""},
                      TipCase{"wrapping a function", "wrapping(", "wrapping(width, height=1", "width", ""}),
    [](const ::testing::TestParamInfo<TipCase>& info) {
        std::string name = info.param.name;
        // The same cleaning as for the completion rows, under the same limits on test names.
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// The prefix is the longest beginning shared by all candidates: "note" and "nonlocal" part at the
// third letter, leaving "no". The last pair differs only in the second half of a surrogate pair,
// D835 DC00 against D835 DC01. Comparing code units alone would keep the lone D835, which is no
// valid character, so the result has to fall back to "a".
TEST(CompletionRules, CommonPrefix) {
    EXPECT_EQ(common_prefix({}), "");
    EXPECT_EQ(common_prefix({"dump"}), "dump");
    EXPECT_EQ(common_prefix({"dump", "dumps"}), "dump");
    EXPECT_EQ(common_prefix({"note", "note_clear", "nonlocal"}), "no");
    EXPECT_EQ(common_prefix({"ab", "xy"}), "");
    // Never half of a character written as a surrogate pair.
    EXPECT_EQ(common_prefix({QString::fromUtf8("a\xF0\x9D\x90\x80"), QString::fromUtf8("a\xF0\x9D\x90\x81")}),
              "a");
}

}  // namespace
}  // namespace corvane::testing
