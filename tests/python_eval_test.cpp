// Python evaluation: what a line that reaches Python prints, what it leaves in the stored
// variables, how it fails, and how plugin code runs. Everything goes through a real line interpreter.
#include "support/core_fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// ---- expected output -------------------------------------------------------------------

// One expected output line. Where the wording belongs to the Python interpreter, only our
// own prefix is pinned, plus a fragment that shows the right error came through.
struct Expect {
    LineTag tag = LineTag::None;
    QString text;
    bool prefix_only = false;
    QString fragment;  // must occur in the line when not empty
};

Expect out(const QString& text) {
    return {LineTag::None, text};
}
Expect out_info(const QString& text) {
    return {LineTag::Info, text};
}
Expect out_error(const QString& text) {
    return {LineTag::Error, text};
}
Expect error_starting(const QString& prefix, const QString& fragment = {}) {
    return {LineTag::Error, prefix, true, fragment};
}

std::string tag_name(LineTag tag) {
    return printer_name_of(tag).toStdString();
}

std::string describe(const std::vector<Line>& lines) {
    std::ostringstream os;
    for (const Line& l : lines) os << "  " << l << "\n";
    return lines.empty() ? std::string("  (nothing)\n") : os.str();
}

void expect_lines(const std::vector<Line>& actual, const std::vector<Expect>& expected) {
    SCOPED_TRACE("actual output:\n" + describe(actual));
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Expect& e = expected[i];
        const Line& a = actual[i];
        EXPECT_EQ(tag_name(a.tag), tag_name(e.tag)) << "line " << i;
        if (e.prefix_only)
            EXPECT_TRUE(a.text.startsWith(e.text))
                << "line " << i << " should start with " << e.text.toStdString();
        else
            EXPECT_EQ(a.text.toStdString(), e.text.toStdString()) << "line " << i;
        if (!e.fragment.isEmpty())
            EXPECT_TRUE(a.text.contains(e.fragment))
                << "line " << i << " should contain " << e.fragment.toStdString();
    }
}

// ---- expected stored variables ---------------------------------------------------------

struct Stored {
    enum class Want { Absent, Present, Repr } want;
    QString name;
    QString repr;
};
Stored absent(const QString& name) {
    return {Stored::Want::Absent, name, {}};
}
Stored present(const QString& name) {
    return {Stored::Want::Present, name, {}};
}
Stored holds(const QString& name, const QString& repr) {
    return {Stored::Want::Repr, name, repr};
}

void expect_stored(ConsoleCore& console, const std::vector<Stored>& stored) {
    for (const Stored& s : stored) {
        SCOPED_TRACE("stored variable " + s.name.toStdString());
        switch (s.want) {
            case Stored::Want::Absent:
                EXPECT_FALSE(console.variables().contains(s.name));
                break;
            case Stored::Want::Present:
                EXPECT_TRUE(console.variables().contains(s.name));
                break;
            case Stored::Want::Repr:
                EXPECT_EQ(
                    console.variables().repr_of(s.name).value_or(QStringLiteral("<missing>")).toStdString(),
                    s.repr.toStdString());
                break;
        }
    }
}

// ---- the table -------------------------------------------------------------------------

struct EvalCase {
    std::string name;
    std::vector<QString> setup;  // lines run first; they must not fail
    QString line;
    std::vector<Expect> output;
    std::vector<Stored> stored = {};
    std::map<QString, QString> plugins = {};
};

std::ostream& operator<<(std::ostream& os, const EvalCase& c) {
    return os << c.name;
}

class PythonEval : public ::testing::TestWithParam<EvalCase> {};

// One line: what it prints and what it stores; and the console answers the next line.
TEST_P(PythonEval, Line) {
    const EvalCase& c = GetParam();
    CoreHarness h;
    for (const auto& [name, code] : c.plugins) h->set_plugin(name, code);
    for (const QString& setup : c.setup) {
        const std::vector<Line> written = h.run(setup);
        for (const Line& l : written)
            ASSERT_NE(tag_name(l.tag), "error") << "setup line failed: " << setup.toStdString() << "\n"
                                                << describe(written);
    }
    expect_lines(h.run(c.line), c.output);
    expect_stored(*h, c.stored);
    // Whatever the line did, the console answers the next one.
    expect_lines(h.run(QStringLiteral("6 * 7")), {out(QStringLiteral("42"))});
}

const QString E = QStringLiteral("Error: ");
const QString PE = QStringLiteral("Python error: ");
const QString PlE = QStringLiteral("Plugin error: ");

std::vector<EvalCase> value_cases() {
    return {
        {"ValueIsPrinted", {}, "1 + 2", {out("3")}},
        {"TextShowsWithoutQuotes", {}, "'abc'", {out("abc")}},
        {"EmptyTextIsAnEmptyLine", {}, "''", {out("")}},
        {"NoneIsNotPrinted", {}, "None", {}},
        {"ValueShowsInStrFormNotRepr",
         {},
         "type('V', (), {'__str__': lambda s: 'shown', '__repr__': lambda s: 'repr'})()",
         {out("shown")}},
        {"NonAsciiTextKeepsEveryCharacter",
         {},
         "'gr\\u00fc\\u00df ' + '\\u4e2d' + '\\U0001F600'",
         {out(QStringLiteral("grüß 中😀"))}},
        {"AssignmentPrintsNothingAndStores", {}, "x = 5", {}, {holds("x", "5")}},
        {"StoredVariableIsReadLater", {"x = 5"}, "x * 2", {out("10")}},
        {"PrinterStoredAfterFirstGoodLine", {}, "y = 1", {}, {present("print")}},
        {"ExpressionKeepsStoredNames", {"x = [3]"}, "x", {out("[3]")}, {holds("x", "[3]")}},
    };
}

std::vector<EvalCase> printer_cases() {
    return {
        {"PrintWritesOnceNotItsNone", {}, "print('hi')", {out("hi")}},
        {"SecondPositionalIsTheKind", {}, "print('a', 'b')", {out("a")}},
        {"KindErrorByPosition", {}, "print('a', 'error')", {out_error("a")}},
        {"KindInfoByKeyword", {}, "print('a', type='info')", {out_info("a")}},
        {"BothByKeyword", {}, "print(text='a', type='error')", {out_error("a")}},
        {"KindNamesAreExact", {}, "print('a', 'INFO')", {out("a")}},
        {"NonTextKindIsNormal", {}, "print('a', 3)", {out("a")}},
        {"AnyValueShowsInStrForm", {}, "print([1, 'b'])", {out("[1, 'b']")}},
        {"PrintReturnsNone", {}, "print('a') is None", {out("a"), out("True")}},
        {"PrintWithoutTextFails", {}, "print()", {error_starting(E)}},
        {"PrintWithThreeArgumentsFails", {}, "print('a', 'info', 3)", {error_starting(E)}},
        {"PrintWithUnknownKeywordFails", {}, "print('a', kind='info')", {error_starting(E)}},
        {"PrintOfUnshowableValueFails",
         {},
         "print(type('B', (), {'__str__': lambda s: 1 / 0})())",
         {out_error("Error: division by zero")}},
        {"RebindingPrintLastsOneLine", {"print = 7"}, "print('hi')", {out("hi")}},
        {"ReboundPrintWorksInItsLine", {}, "print = len; print('abc')", {}},
    };
}

std::vector<EvalCase> namespace_cases() {
    return {
        {"DelKeepsStoredVariable", {"x = 1"}, "del x", {}, {holds("x", "1")}},
        {"FailingLineStoresNothing", {}, "x = 1; 1/0", {out_error("Error: division by zero")}, {absent("x")}},
        {"FailingLineKeepsOlderValue",
         {"x = 1"},
         "x = 2; 1/0",
         {out_error("Error: division by zero")},
         {holds("x", "1")}},
        {"InPlaceChangeOfFailingLineStays",
         {"l = []"},
         "l.append(1); y = 2; 1/0",
         {out_error("Error: division by zero")},
         {holds("l", "[1]"), absent("y")}},
        {"InPlaceChangeOfFailingExprStays",
         {"l = []"},
         "l.append(1) or 1/0",
         {out_error("Error: division by zero")},
         {holds("l", "[1]")}},
        {"ImportedModuleIsStored", {}, "import math", {}, {present("math")}},
        {"ImportedModuleServesLaterLines", {"import math"}, "math.floor(2.5)", {out("2")}},
        {"FunctionSeesNoStoredGlobals",
         {"x = 1", "def f(): return x"},
         "f()",
         {out_error("Error: name 'x' is not defined")},
         {present("f")}},
        {"GlobalDeclaredNameIsLost", {}, "global g; g = 1", {}, {absent("g")}},
        {"UnknownNameIsAnError",
         {},
         "nothing_here",
         {out_error("Error: name 'nothing_here' is not defined")}},
        {"MessageIsTheErrorsStrForm", {}, "{}['k']", {out_error("Error: 'k'")}},
        {"MessageHasNoTypeName",
         {},
         "int('z')",
         {out_error("Error: invalid literal for int() with base 10: 'z'")}},
        {"SyntaxErrorSaysWhere", {}, "1 +", {error_starting(E, "line 1")}},
        {"PastedBlockRunsAsStatements",
         {},
         "for i in range(3):\n    print(i)",
         {out("0"), out("1"), out("2")},
         {holds("i", "2")}},
        {"PastedBlockWithFunction",
         {},
         "def sq(n):\n    return n * n\nprint(sq(4))",
         {out("16")},
         {present("sq")}},
        {"BlockFailingLateStoresNothing",
         {},
         "a = 1\nb = 1 / 0",
         {out_error("Error: division by zero")},
         {absent("a"), absent("b")}},
        {"IndentationErrorIsOneLine", {}, "if True:\nx = 1", {error_starting(E)}, {absent("x")}},
        // The expression attempt appends, then its eval() fails to compile; the statement
        // attempt appends again and its eval() fails differently. The second error is shown.
        {"SyntaxErrorWhileRunningRetries",
         {"l = []"},
         "l.append(1) or eval(['1+', '(('][len(l) - 1])",
         {error_starting(E, "never closed")},
         {holds("l", "[1, 1]")}},
        // A syntax error raised while the value is being shown counts as well: the
        // statements then compute the value again and show nothing.
        {"SyntaxErrorWhileShowingRetries",
         {"l = []"},
         "(l.append(0), type('S', (), {'__str__': lambda s: eval('1+')})())[1]",
         {},
         {holds("l", "[0, 0]")}},
        // The statement attempt starts from the namespace as the expression attempt left it:
        // the name that the first attempt bound is already there for the second.
        {"StatementsSeeWhatExpressionBound",
         {},
         "(y := 2 if 'y' in locals() else 1) == 2 or eval('1+')",
         {},
         {holds("y", "2")}},
    };
}

std::vector<EvalCase> linked_cases() {
    const QString link = QStringLiteral("link python");
    return {
        {"UnlinkedFailureHasErrorPrefix", {}, "1/0", {out_error("Error: division by zero")}},
        {"LinkedFailureHasPythonPrefix", {link}, "1/0", {out_error("Python error: division by zero")}},
        {"LinkedValueIsPrinted", {link, "x = 3"}, "x + 1", {out("4")}, {holds("x", "3")}},
        {"LinkedCommandWordIsPython",
         {link},
         "version",
         {out_error("Python error: name 'version' is not defined")}},
        {"LinkedNoteIsPython", {link}, "note hello", {error_starting(PE)}},
        {"LinkedRunIsStillTheCommand", {link}, "run = 5", {out_error("File not found: =")}, {absent("run")}},
        {"LinkedPluginIsNotCalled",
         {link},
         "greet Ann",
         {error_starting(PE)},
         {},
         {{"greet", "print(args)"}}},
    };
}

std::vector<EvalCase> plugin_cases() {
    const std::map<QString, QString> greet = {{"greet", "print(args)"}};
    return {
        {"PluginSeesArgs", {}, "greet Ann Bo", {out("['Ann', 'Bo']")}, {}, greet},
        {"PluginWithoutArgsSeesEmptyList", {}, "greet", {out("[]")}, {}, greet},
        {"WordLowerCasedArgsKeepCase", {}, "GREET Ann", {out("['Ann']")}, {}, greet},
        {"PluginPrintsWithKind",
         {},
         "tell x y",
         {out_info("x y")},
         {},
         {{"tell", "print(' '.join(args), 'info')"}}},
        {"PluginCannotReadStoredVariable",
         {"secret = 1"},
         "peek",
         {out_error("Plugin error: name 'secret' is not defined")},
         {},
         {{"peek", "print(secret)"}}},
        {"PluginBindsNoStoredVariable",
         {},
         "bind",
         {},
         {absent("made"), absent("args")},
         {{"bind", "made = 1"}}},
        {"CommentOnlyPluginDoesNothing",
         {},
         "quiet now",
         {},
         {absent("args"), absent("print")},
         {{"quiet", "# plug: quiet"}}},
        {"PluginFailureHasPluginPrefix",
         {},
         "bad",
         {out_error("Plugin error: division by zero")},
         {},
         {{"bad", "1 / 0"}}},
        {"SyntaxErrorHasPluginPrefix", {}, "broken", {error_starting(PlE)}, {}, {{"broken", "def"}}},
        {"PrintIsThePrinterIfRebound", {"print = 7"}, "greet A", {out("['A']")}, {}, greet},
        {"CapitalisedNameNeverCalled",
         {},
         "Shout",
         {out_error("Error: name 'Shout' is not defined")},
         {},
         {{"Shout", "print('called')"}}},
        {"NamedLikeCommandNeverCalled",
         {},
         "version",
         {out_info("Corvane v1.0.0")},
         {},
         {{"version", "print('plugin')"}}},
    };
}

// The line's namespace is, to the line, a copy of the stored variables with `print` bound:
// whatever way the line looks at it or changes it, it sees what the copy would hold, and
// the stored variables end as the copy would leave them.
std::vector<EvalCase> namespace_rule_cases() {
    return {
        {"DeletedNameIsGoneForTheLine",
         {"x = 1"},
         "del x; print('x' in locals())",
         {out("False")},
         {holds("x", "1")}},
        {"DeletedNameCannotBeRead",
         {"x = 1"},
         "del x; x",
         {out_error("Error: name 'x' is not defined")},
         {holds("x", "1")}},
        {"DeletedTwiceFails", {"x = 1"}, "del x; del x", {out_error("Error: name 'x' is not defined")}},
        {"DeletedUnknownNameFails", {}, "del nothing", {out_error("Error: name 'nothing' is not defined")}},
        {"DeletedThenBoundIsStored", {"x = 1"}, "del x; x = 3", {}, {holds("x", "3")}},
        {"BoundThenDeletedIsNotStored", {}, "y = 1; del y", {}, {absent("y")}},
        {"GetOfDeletedNameIsDefault", {"x = 1"}, "del x; print(locals().get('x', 'none'))", {out("none")}},
        {"PopDeletesForTheLineOnly",
         {"x = 1"},
         "print(locals().pop('x'), 'x' in locals())",
         {out("1")},
         {holds("x", "1")}},
        {"OrderIsTheCopysOrder",
         {"b = 1", "a = 2", "c = 3"},
         "del b; b = 5; d = 4; a = 6; print(list(locals()))",
         {out("['print', 'a', 'c', 'b', 'd']")}},
        {"DirListsEveryNameSorted", {"z = 1", "y = 2"}, "dir()", {out("['print', 'y', 'z']")}},
        {"VarsIsLocals", {"x = 1"}, "vars() is locals()", {out("True")}},
        {"LenCountsEveryName", {"x = 1", "y = 2"}, "len(locals())", {out("3")}},
        {"EqualsTheCopy", {"x = 1"}, "locals() == {'print': print, 'x': 1}", {out("True")}},
        {"ValuesAreShared", {"l = []"}, "locals()['l'] is l", {out("True")}},
        {"UnpackedIntoADict", {"x = 1"}, "sorted({**locals(), 'w': 0})", {out("['print', 'w', 'x']")}},
        {"ItemsSeeWhatTheLineBound",
         {"x = 1"},
         "x = 2; y = 3; print(sorted((k, v) for k, v in locals().items() if k != 'print'))",
         {out("[('x', 2), ('y', 3)]")}},
        {"WriteThroughLocalsIsStored", {}, "locals()['y'] = 4", {}, {holds("y", "4")}},
        {"ExecBindsIntoTheLine", {}, "exec('z = 5')", {}, {holds("z", "5")}},
        {"StarImportIsStored", {}, "from math import *", {}, {present("floor")}},
        {"AnnotatedNameIsStored", {}, "a: int = 3", {}, {holds("a", "3"), present("__annotations__")}},
        {"FailingLineStoresNoWrite",
         {},
         "locals()['y'] = 1; 1/0",
         {out_error("Error: division by zero")},
         {absent("y")}},
        {"FailingLineKeepsDeletedName",
         {"x = 1"},
         "del x; 1/0",
         {out_error("Error: division by zero")},
         {holds("x", "1")}},
        {"ReboundPrintIsStored", {}, "print = 7", {}, {holds("print", "7")}},
        // A namespace kept past its line stays the copy it was: later lines change only the
        // stored variables, never what an earlier line's locals() shows.
        {"KeptLocalsIsTheCopyOfItsLine",
         {"x = 1", "ns = locals()", "x = 2", "w = 0"},
         "print((ns['x'], 'ns' in ns, 'w' in ns, x))",
         {out("(1, True, False, 2)")}},
        {"KeptLocalsOfFailingLine",
         {"x = 1", "try:\n    1/0\nexcept Exception as e:\n    t = e.__traceback__", "x = 2"},
         "t.tb_frame.f_locals['x']",
         {out("1")}},
        {"KeptLocalsTakesWrites",
         {"ns = locals()"},
         "ns['q'] = 1; print('q' in ns)",
         {out("True")},
         {absent("q")}},
    };
}

// Lines that try to break the evaluator itself; each must cost exactly one error line.
std::vector<EvalCase> robustness_cases() {
    const QString deep_parens = QString(1200, QLatin1Char('(')) + "1" + QString(1200, QLatin1Char(')'));
    const QString deep_lists = QString(1200, QLatin1Char('[')) + QString(1200, QLatin1Char(']'));
    return {
        {"EndlessRecursion", {"f = lambda self: self(self)"}, "f(f)", {error_starting(E, "recursion")}},
        {"ValueWhoseStrRaises",
         {},
         "type('B', (), {'__str__': lambda s: 1 / 0})()",
         {out_error("Error: division by zero")}},
        {"ValueWhoseStrReturnsNonText",
         {},
         "type('B', (), {'__str__': lambda s: 5})()",
         {error_starting(E, "str")}},
        {"ExceptionWhoseStrRaises",
         {},
         "raise type('E', (Exception,), {'__str__': lambda s: 1 / 0})()",
         {error_starting(E)}},
        {"ExceptionWhoseStrReturnsNonText",
         {},
         "raise type('E', (Exception,), {'__str__': lambda s: 5})()",
         {error_starting(E)}},
        {"ExplicitMemoryError", {}, "raise MemoryError('boom')", {out_error("Error: boom")}},
        {"AllocationTooLarge", {}, "b = bytearray(1 << 60)", {error_starting(E)}, {absent("b")}},
        {"LineWithNulCharacter",
         {},
         QStringLiteral("'a") + QChar(0) + QStringLiteral("'"),
         {error_starting(E)}},
        {"DeeplyNestedParentheses", {}, deep_parens, {error_starting(E)}},
        {"DeeplyNestedLists", {}, deep_lists, {error_starting(E)}},
        {"ValueTooDeepToShow",
         {"x = []\nfor _ in range(100000): x = [x]"},
         "x",
         {error_starting(E, "recursion")}},
    };
}

std::string case_name(const ::testing::TestParamInfo<EvalCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Values, PythonEval, ::testing::ValuesIn(value_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Printer, PythonEval, ::testing::ValuesIn(printer_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Names, PythonEval, ::testing::ValuesIn(namespace_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Rules, PythonEval, ::testing::ValuesIn(namespace_rule_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Linked, PythonEval, ::testing::ValuesIn(linked_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Plugins, PythonEval, ::testing::ValuesIn(plugin_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Robust, PythonEval, ::testing::ValuesIn(robustness_cases()), case_name);

// ---- cases that do not fit a table -----------------------------------------------------

TEST(PythonEvalSequence, SameFailingLineBeforeAndAfterLink) {
    CoreHarness h;
    const QString failing = QStringLiteral("undefined_thing + 1");
    const std::vector<Line> before = h.run(failing);
    h.run(QStringLiteral("link python"));
    const std::vector<Line> after = h.run(failing);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(before[0], error("Error: name 'undefined_thing' is not defined"));
    EXPECT_EQ(after[0], error("Python error: name 'undefined_thing' is not defined"));
}

// Warning filters are part of what compiling a line means: once syntax warnings are errors,
// a line that only warned before must fail, and the other way round.
TEST(PythonEvalSequence, WarningFilterAppliesToEveryLine) {
    CoreHarness h;
    // A line that only warns prints its value; the warning itself goes to sys.stderr, an
    // error line before the value.
    auto warned_value = [](const std::vector<Line>& lines) {
        const std::vector<Line> expected{
            error("<console>:1: SyntaxWarning: \"is\" with a literal. Did you mean \"==\"?"), normal("True")};
        return lines == expected || lines == std::vector<Line>{normal("True")};
    };
    const QString warns = QStringLiteral("1 is 1");  // a syntax warning, then True
    struct Restore {
        CoreHarness& h;
        // The filters belong to the one interpreter of the process; later tests need the
        // usual handling of syntax warnings back.
        ~Restore() {
            h->run_line(QStringLiteral(
                "import warnings; warnings.filterwarnings('default', category=SyntaxWarning)"));
        }
    } restore{h};

    EXPECT_TRUE(warned_value(h.run(warns)));
    EXPECT_TRUE(
        h.run(QStringLiteral("import warnings; warnings.filterwarnings('error', category=SyntaxWarning)"))
            .empty());
    const std::vector<Line> strict = h.run(warns);
    ASSERT_EQ(strict.size(), 1u) << describe(strict);
    EXPECT_EQ(tag_name(strict[0].tag), "error") << strict[0];
    EXPECT_TRUE(strict[0].text.startsWith(QStringLiteral("Error: "))) << strict[0];
    EXPECT_TRUE(h.run(QStringLiteral("warnings.filterwarnings('default', category=SyntaxWarning)")).empty());
    EXPECT_TRUE(warned_value(h.run(warns)));

    // The other way round, with a line not seen before: failing first, a value afterwards.
    const QString fresh = QStringLiteral("2 is 2");
    EXPECT_TRUE(h.run(QStringLiteral("warnings.filterwarnings('error', category=SyntaxWarning)")).empty());
    const std::vector<Line> first = h.run(fresh);
    ASSERT_EQ(first.size(), 1u) << describe(first);
    EXPECT_EQ(tag_name(first[0].tag), "error") << first[0];
    EXPECT_TRUE(h.run(QStringLiteral("warnings.filterwarnings('default', category=SyntaxWarning)")).empty());
    EXPECT_TRUE(warned_value(h.run(fresh)));
}

TEST(PythonEvalLargeInput, OneMegabyteLine) {
    CoreHarness h;
    const int size = 1 << 20;
    const QString line = QStringLiteral("x = \"") + QString(size, QLatin1Char('a')) + QStringLiteral("\"");
    EXPECT_EQ(h.run(line), std::vector<Line>{});
    EXPECT_EQ(h.run(QStringLiteral("len(x)")), std::vector<Line>{normal(QString::number(size))});
    // The same size as an expression, which is compiled as one before anything else.
    const QString expression =
        QStringLiteral("len('") + QString(size, QLatin1Char('b')) + QStringLiteral("')");
    EXPECT_EQ(h.run(expression), std::vector<Line>{normal(QString::number(size))});
}

// ---- output from Python threads --------------------------------------------------------

// Serves the event loop until `done` holds or a generous deadline passes.
template <typename Done>
bool serve_events_until(Done done, std::chrono::seconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return true;
}

// Writes into the log what other threads have printed and queued so far.
void serve_queued_output() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

TEST(PythonThreads, ThreadOutputArrivesCompleteAndInOrder) {
    CoreHarness h;
    h.take();
    constexpr int count = 10000;
    // The printer is handed over as a default argument: a lambda's own name lookups go to its
    // fresh globals, not to the line's namespace where `print` is bound.
    const std::vector<Line> started =
        h.run(QStringLiteral("import threading; t = threading.Thread(target=lambda p=print: [p(i) for i in "
                             "range(%1)]); t.start()")
                  .arg(count));
    std::vector<Line> got = started;
    ASSERT_TRUE(serve_events_until([&] {
        const std::vector<Line> fresh = h.take();
        got.insert(got.end(), fresh.begin(), fresh.end());
        return got.size() >= static_cast<size_t>(count);
    })) << "only "
        << got.size() << " lines arrived";
    EXPECT_TRUE(h.run(QStringLiteral("t.join()")).empty());
    serve_queued_output();
    const std::vector<Line> late = h.take();
    got.insert(got.end(), late.begin(), late.end());
    ASSERT_EQ(got.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (got[i] != normal(QString::number(i))) {
            ADD_FAILURE() << "line " << i << " is " << got[i];
            break;
        }
    }
}

// Whichever thread calls `print`, the lines show in the order of the calls; lines of a
// thread that finished also come before what a later line writes.
TEST(PythonThreads, LinesShowInTheOrderOfThePrintCalls) {
    CoreHarness h;
    h.take();
    EXPECT_EQ(h.run(QStringLiteral("import threading; t = threading.Thread(target=lambda p=print: p('A')); "
                                   "t.start(); t.join(); print('B')")),
              (std::vector<Line>{normal("A"), normal("B")}));
    std::vector<Line> got = h.run(QStringLiteral(
        "t = threading.Thread(target=lambda p=print: [p(i) for i in range(3)]); t.start(); t.join()"));
    const std::vector<Line> next = h.run(QStringLiteral("version"));
    got.insert(got.end(), next.begin(), next.end());
    EXPECT_EQ(got, (std::vector<Line>{normal("0"), normal("1"), normal("2"), info("Corvane v1.0.0")}));
}

// Lines from other threads go into the log in steps of at most the lines asked for, in
// order; a line printed on the log's own thread comes after every line queued before it,
// those taken out for a later step included.
TEST(PythonThreads, QueuedLinesAreWrittenInStepsInOrder) {
    CoreHarness h;
    h.take();
    std::thread([&] {
        for (int i = 0; i < 10; ++i) h->print_output(QString::number(i));
    }).join();
    const int appended = h.host.appended;
    EXPECT_TRUE(h->write_pending_lines(4)) << "more lines wait";
    EXPECT_EQ(h.take(), (std::vector<Line>{normal("0"), normal("1"), normal("2"), normal("3")}));
    EXPECT_TRUE(h->write_pending_lines(4));
    EXPECT_EQ(h.take().size(), 4u);
    h->print_output(QStringLiteral("here"), LineTag::Info);
    EXPECT_EQ(h.take(), (std::vector<Line>{normal("8"), normal("9"), info("here")}));
    EXPECT_FALSE(h->write_pending_lines(4)) << "nothing left";
    EXPECT_EQ(h.host.appended, appended + 4) << "the view hears of each write of lines, and only of those";
}

// A thread that prints after its console is gone, and then makes the file `done`: its lines
// reach no console, the next one included.
TEST(PythonThreads, PrintAfterConsoleIsGoneIsHarmless) {
    ScratchDir dir;
    const QString done = QString::fromStdString(dir.file("done").string());
    {
        CoreHarness h;
        // The thread starts printing once the file `go` is there, after the console is gone.
        EXPECT_TRUE(
            h.run(QStringLiteral("import os, threading, time; threading.Thread(target=lambda p=print, "
                                 "t=time, o=os, d='%1': ([t.sleep(0.01) for _ in iter(lambda: "
                                 "o.path.exists(d + '.go'), True)], [p('late') for _ in range(100)], "
                                 "open(d, 'w').close())).start()")
                      .arg(done))
                .empty());
    }
    std::ofstream(dir.file("done.go")).close();
    ASSERT_TRUE(serve_events_until([&] { return std::filesystem::exists(dir.file("done")); }))
        << "the thread never finished";
    CoreHarness next;
    EXPECT_EQ(next.run(QStringLiteral("6 * 7")), std::vector<Line>{normal("42")});
    serve_queued_output();
    for (const Line& l : next.lines()) EXPECT_NE(l.text, QStringLiteral("late"));
}

TEST(PythonThreads, LinesQueuedForAGoneConsoleAreDropped) {
    ScratchDir dir;
    const QString done = QString::fromStdString(dir.file("done").string());
    {
        CoreHarness h;
        // The thread prints on after the line, so its lines still wait in the queue when the
        // console goes away.
        const std::vector<Line> during =
            h.run(QStringLiteral("import threading; t = threading.Thread(target=lambda p=print, d='%1': "
                                 "([p('queued') for _ in range(100000)], open(d, 'w').close())); "
                                 "t.start()")
                      .arg(done));
        for (const Line& l : during) EXPECT_EQ(l, normal("queued"));
    }
    ASSERT_TRUE(serve_events_until([&] { return std::filesystem::exists(dir.file("done")); }))
        << "the thread never finished";
    CoreHarness next;
    serve_queued_output();
    EXPECT_EQ(next.run(QStringLiteral("6 * 7")), std::vector<Line>{normal("42")});
    for (const Line& l : next.lines()) EXPECT_NE(l.text, QStringLiteral("queued"));
}

}  // namespace
}  // namespace corvane::testing
