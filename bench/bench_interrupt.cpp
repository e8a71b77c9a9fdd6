// Ctrl+C and Ctrl+R. Ctrl+C to the prompt back: from the key, sent to the console window as
// the window system sends it, to the next prompt written, for a line that sleeps and for a
// pure-Python loop; beside the same wait for a line that ends by itself (`pass`, from Enter
// to its prompt). History search: the time of each key typed into the Ctrl+R bar (the search
// and the input line it fills, paint included) with 100,000 entries, the text found only in
// the oldest, beside the same keys with 10 entries.
#include "bench/bench_common.h"
#include "ui/history_search.h"
#include "ui/views.h"

#include <QLineEdit>
#include <QTest>
#include <QWindow>

using namespace corvane;
using namespace corvane::bench;

namespace {

QWindow* console_window(BenchConsole& c) {
    return c->console_window()->windowHandle();
}

void enter_line(BenchConsole& c, const QString& line) {
    QTest::keyClicks(c->console_text().data(), line);
    QTest::keyClick(c->console_text().data(), Qt::Key_Return);
}

// Median over the rounds of Ctrl+C to the prompt back, in ms.
double ctrl_c_to_prompt(BenchConsole& c, const QString& line, int rounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        Clock::time_point sent;
        QTimer::singleShot(150, [&] {
            sent = Clock::now();
            QTest::keyClick(console_window(c), Qt::Key_C, Qt::ControlModifier);
        });
        enter_line(c, line);  // returns once the prompt is written
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        settle(*c);
    }
    return median(times);
}

double line_to_prompt(BenchConsole& c, int rounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QTest::keyClicks(c->console_text().data(), QStringLiteral("pass"));
        const auto start = Clock::now();
        QTest::keyClick(c->console_text().data(), Qt::Key_Return);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        settle(*c);
    }
    return median(times);
}

// The slowest key of the text typed into the history search bar, and of one Ctrl+R after
// it, in ms; the text is found only in the oldest entry.
double slowest_search_key(BenchConsole& c, const QString& text) {
    QTest::keyClick(c->console_text().data(), Qt::Key_R, Qt::ControlModifier);
    QLineEdit* field = c->history_search()->field();
    double slowest = 0;
    auto timed = [&](auto key) {
        const auto start = Clock::now();
        key();
        settle(*c);
        slowest = std::max(slowest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    };
    for (QChar ch : text) timed([&] { QTest::keyClick(field, ch.toLatin1()); });
    timed([&] { QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier); });
    QTest::keyClick(field, Qt::Key_Escape);
    return slowest;
}

void fill_history(BenchConsole& c, int entries) {
    for (int i = 0; i < entries; ++i) enter_line(c, QStringLiteral("# entry %1 end").arg(i, 6, 10, QLatin1Char('0')));
    settle(*c);
}

}  // namespace

int main(int argc, char** argv) {
    BenchApp app(argc, argv);
    Table table("Ctrl+C and Ctrl+R");
    {
        BenchConsole c;
        enter_line(c, QStringLiteral("import time"));
        const double baseline = line_to_prompt(c, 15);
        const double sleeping = ctrl_c_to_prompt(c, QStringLiteral("time.sleep(60)"), 15);
        table.row("Ctrl+C to the prompt back, a sleeping line (ms)", fmt(sleeping, 2), fmt(baseline, 2),
                  fmt_ratio(sleeping, baseline), "<= 50 ms (median of 15)");
        const double loop = ctrl_c_to_prompt(c, QStringLiteral("while True: pass"), 15);
        table.row("Ctrl+C to the prompt back, a pure-Python loop (ms)", fmt(loop, 2), fmt(baseline, 2),
                  fmt_ratio(loop, baseline), "<= 50 ms (median of 15)");
        table.note("baseline: Enter to the prompt back for `pass`");
    }
    {
        BenchConsole small, large;
        fill_history(small, 10);
        fill_history(large, 100'000);
        const QString text = QStringLiteral("entry 000000 end");
        const double base = slowest_search_key(small, text);
        const double key = slowest_search_key(large, text);
        table.row("history search, slowest key, 100,000 entries (ms)", fmt(key, 2), fmt(base, 2),
                  fmt_ratio(key, base), "<= 16 ms");
        table.note("baseline: the same keys with 10 entries; the text is only in the oldest entry");
    }
    return 0;
}
