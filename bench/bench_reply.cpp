// Standard input as the console view: how soon a reply reaches the input() that waits for
// it (goal: within 16 ms of Enter), beside how soon any line starts after Enter; and 10k
// input() calls answered by pasted lines (goal: >= 10k lines/s), beside the same calls
// reading the same lines from a text buffer in the same process.
#include "bench/bench_common.h"
#include "ui/views.h"

#include <QTest>
#include <QTimer>

#include <time.h>

using namespace corvane;
using namespace corvane::bench;

namespace {

// CLOCK_MONOTONIC, as Python's time.monotonic() reads it.
double monotonic_now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double stored_number(DualWindowConsole& console, const char* name) {
    return console.vars().str_of(QString::fromLatin1(name)).value_or(QStringLiteral("nan")).toDouble();
}

std::string ms(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f ms", v);
    return b;
}

std::string per_s(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.0f", v);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    route_signals_to_interpreter();
    BenchApp app(argc, argv);
    Table table("bench_reply: standard input answered in the console view");
    BenchConsole console;
    settle(*console);
    ConsoleView* view = console->console_text().data();
    console->run_line(QStringLiteral("import time, sys, io"));

    // ---- Enter to the waiting input() ----
    std::vector<double> reply_ms, line_ms;
    for (int r = 0; r < 21; ++r) {
        double pressed = 0;
        QTimer timer;
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (!console->reply_open() || pressed) return;
            QTest::keyClicks(view, QStringLiteral("x"));
            pressed = monotonic_now();
            QTest::keyClick(view, Qt::Key_Return);
        });
        timer.start();
        QTest::keyClicks(view, QStringLiteral("r = input(); t1 = time.monotonic()"));
        QTest::keyClick(view, Qt::Key_Return);
        timer.stop();
        reply_ms.push_back((stored_number(*console, "t1") - pressed) * 1e3);
        settle(*console);
        QTest::keyClicks(view, QStringLiteral("t1 = time.monotonic()"));
        const double entered = monotonic_now();
        QTest::keyClick(view, Qt::Key_Return);
        line_ms.push_back((stored_number(*console, "t1") - entered) * 1e3);
        settle(*console);
    }
    const double reply = median(reply_ms), line = median(line_ms);
    table.row("Enter to the reply in input(), median of 21", ms(reply), ms(line), ms(reply - line),
              "<= 16 ms (baseline: Enter to a line's start)");

    // ---- 10k input() calls answered by one pasted block ----
    constexpr int n = 10'000;
    QString block;
    for (int i = 0; i < n; ++i) block += QString::number(i) + (i + 1 < n ? QStringLiteral("\n") : QString());
    bool pasted = false;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!console->reply_open() || pasted) return;
        pasted = true;
        view->insertPlainText(block);
        QTest::keyClick(view, Qt::Key_Return);
    });
    timer.start();
    const double console_s = time_seconds(
        [&] { console->run_line(QStringLiteral("got = [input() for _ in range(10000)]; got = len(got)")); });
    timer.stop();
    if (stored_number(*console, "got") != n) table.note("the replies did not all arrive");
    console->run_line(QStringLiteral("text = '\\n'.join(map(str, range(10000))) + '\\n'"));
    const double buffer_s = time_seconds([&] {
        console->run_line(
            QStringLiteral("saved = sys.stdin; sys.stdin = io.StringIO(text); "
                           "got = [input() for _ in range(10000)]; sys.stdin = saved"));
    });
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.2fx", buffer_s / console_s);
    table.row("10k input() answered by pasted lines (lines/s)", per_s(n / console_s), per_s(n / buffer_s),
              ratio, ">= 10,000 lines/s (baseline: from io.StringIO)");
    table.note("the console's figure includes pasting the block into the view and Enter");
    return 0;
}
