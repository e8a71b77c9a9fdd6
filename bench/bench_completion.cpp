// Tab completion: from the Tab key to the candidates shown (the request on the interpreter
// thread, the list filled, placed and painted) with 10,000 stored names, for `os.path.`, a
// module of 600 attributes (numpy has about as many; it is not installed here) and a first
// word that 1,111 stored names begin; the first module list after `import ` (sys.path
// walked), later ones (kept) and the one after sys.path changed. Beside the same Tab where
// there is nothing to complete (it types its tab): the key's own cost.
#include "bench/bench_common.h"
#include "ui/completion_popup.h"
#include "ui/views.h"

#include <QListWidget>
#include <QTest>

using namespace corvane;
using namespace corvane::bench;

namespace {

void enter_line(BenchConsole& c, const QString& line) {
    c->replace_input(line);
    QTest::keyClick(c->console_text().data(), Qt::Key_Return);
    settle(*c);
}

// The Tab after the text, to the list shown and painted, in ms.
double tab_ms(BenchConsole& c, const QString& text) {
    c->replace_input(text);
    settle(*c);
    const auto start = Clock::now();
    QTest::keyClick(c->console_text().data(), Qt::Key_Tab);
    settle(*c);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    QTest::keyClick(c->console_text().data(), Qt::Key_Escape);
    c->replace_input(QString());
    settle(*c);
    return ms;
}

double median_tab_ms(BenchConsole& c, const QString& text, int rounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) times.push_back(tab_ms(c, text));
    return median(times);
}

}  // namespace

int main(int argc, char** argv) {
    BenchApp app(argc, argv);
    Table table("Tab completion");
    BenchConsole c;
    // The first module list is made once per run: measured before anything else asks.
    const double first_modules = tab_ms(c, QStringLiteral("import "));
    const int shown_modules = c->completion_popup()->list()->count();
    const double later_modules = median_tab_ms(c, QStringLiteral("import "), 15);
    enter_line(c, QStringLiteral("import os, sys, types"));
    enter_line(c, QStringLiteral("sys.path.append(os.getcwd())"));
    const double changed_modules = tab_ms(c, QStringLiteral("import "));
    enter_line(c, QStringLiteral("vars().update({'name_%d' % i: i for i in range(10000)})"));
    enter_line(
        c, QStringLiteral(
               "big = types.ModuleType('big'); vars(big).update({'attr_%d' % i: i for i in range(600)})"));
    const qsizetype stored = c->vars().size();
    const double nothing = median_tab_ms(c, QStringLiteral("x = "), 15);
    const double os_path = median_tab_ms(c, QStringLiteral("os.path."), 15);
    const double big = median_tab_ms(c, QStringLiteral("big."), 15);
    const double names = median_tab_ms(c, QStringLiteral("name_1"), 15);
    const std::string base = fmt(nothing, 2);
    table.row("Tab to the list, os.path. (ms)", fmt(os_path, 2), base, fmt_ratio(os_path, nothing),
              "<= 16 ms");
    table.row("Tab to the list, 600 attributes (ms)", fmt(big, 2), base, fmt_ratio(big, nothing), "<= 16 ms");
    table.row("Tab to the list, 1,111 of the stored names (ms)", fmt(names, 2), base,
              fmt_ratio(names, nothing), "<= 16 ms");
    table.note("median of 15 with " + std::to_string(stored) +
               " stored names; baseline: a Tab with nothing to complete (it types a tab)");
    table.row("first module list after import (ms)", fmt(first_modules, 1), fmt(later_modules, 2),
              fmt_ratio(first_modules, later_modules), "<= 300 ms");
    table.row("later module lists (ms)", fmt(later_modules, 2), base, fmt_ratio(later_modules, nothing),
              "<= 16 ms");
    table.row("module list after sys.path changed (ms)", fmt(changed_modules, 1), fmt(later_modules, 2),
              fmt_ratio(changed_modules, later_modules), "<= 300 ms");
    table.note(std::to_string(shown_modules) + " modules listed; baseline of the first: the later lists");
    return 0;
}
