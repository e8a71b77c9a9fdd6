// The process as the user's code sees it: a subprocess's output flooding the window through
// descriptor 1, and a signal handler run while the console waits for a line. Each figure
// stands beside the same measure for the console's own print, or for a running line.
#include "bench_common.h"

#include <QTimer>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvane;
using namespace corvane::bench;

namespace {

// Python's time.monotonic() reads this same clock on Linux, so a time taken here can be subtracted
// from one taken in a Python handler.
double monotonic_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    capture_output_as_the_programs_do();
    BenchApp app(argc, argv);
    Table table("bench_process: subprocess output and signals, as python3 has them");

    // ---- a subprocess printing 100k lines ----
    {
        constexpr int n = 100'000;
        std::vector<double> rates, gaps, prints;
        // Each round builds new consoles for both measures, so neither starts with output left by
        // an earlier round.
        for (int r = 0; r < 3; ++r) {
            BenchConsole console;
            settle(*console);
            console->run_line(QStringLiteral("import subprocess"));
            const qsizetype before = console->output_log().size();
            double took = 0;
            // The gap and the time come from one run: the inner lambda stores the duration in took
            // while the outer call watches the UI. The view sync is timed too, so the rate covers
            // lines shown and not just received.
            gaps.push_back(largest_ui_gap_ms([&] {
                took = time_seconds([&] {
                    console->run_line(QStringLiteral("r = subprocess.run(['seq', '100000'])"));
                    console->sync_output_view();
                });
            }));
            if (console->output_log().size() - before != n)
                std::fprintf(stderr, "bench_process: %lld lines arrived, not %d\n",
                             static_cast<long long>(console->output_log().size() - before), n);
            rates.push_back(n / took);
            BenchConsole own;
            settle(*own);
            // range(1, 100001) prints 1 to 100000, the same text that seq writes, so both sides
            // handle equal output.
            prints.push_back(n / time_seconds([&] {
                                 own->run_line(QStringLiteral("for i in range(1, 100001): print(i)"));
                                 own->sync_output_view();
                             }));
        }
        // The baseline rate goes first in the ratio, which makes it read as relative time:
        // 2,000,000 lines/s for print against 1,000,000 for the subprocess gives 2.
        table.row("'subprocess.run([\"seq\", \"100000\"])' shown (lines/s)", fmt_count(median(rates)),
                  fmt_count(median(prints)), fmt_ratio(median(prints), median(rates)),
                  ">= 1,000,000 lines/s");
        table.note("baseline: the same 100k lines from the console's print in a Python loop; median of 3");
        table.row("  largest gap between UI frames meanwhile (ms)",
                  fmt(*std::max_element(gaps.begin(), gaps.end()), 1), "-", "-", "<= 16 ms (worst of 3)");
    }

    // ---- a signal handler while the console waits for a line ----
    {
        BenchConsole console;
        settle(*console);
        console->run_line(QStringLiteral("import signal, time; ran = []"));
        // The default arguments bind the list and the time module when the lambda is made, so the
        // handler needs no name lookup when it runs; *a takes the signal number and frame.
        console->run_line(QStringLiteral(
            "h = signal.signal(signal.SIGUSR1, lambda *a, ran=ran, t=time: ran.append(t.monotonic()))"));
        auto handled_after = [&](bool during_line) {
            std::vector<double> delays;
            for (int i = 0; i < 20; ++i) {
                // Emptied in place, because the handler holds this very list; assigning a new one
                // to ran would leave it appending to the old.
                console->run_line(QStringLiteral("ran.clear()"));
                settle(*console);
                double sent = 0;
                if (during_line) {
                    // A line that computes; the signal comes 50 ms into it.
                    QTimer::singleShot(50, [&] {
                        // Stamped before the kill, so the delay includes delivery of the signal.
                        sent = monotonic_s();
                        ::kill(::getpid(), SIGUSR1);
                    });
                    // The loop lasts 200 ms, so the 50 ms timer falls due while it is still
                    // computing.
                    console->run_line(
                        QStringLiteral("end = time.monotonic() + 0.2\nwhile time.monotonic() < end: pass"));
                } else {
                    sent = monotonic_s();
                    ::kill(::getpid(), SIGUSR1);
                    // Only Qt events are processed for 300 ms, with no Python line started. A
                    // handler held back until the print below would show a delay of about 300 ms,
                    // far over the goal.
                    const auto start = Clock::now();
                    while (seconds_since(start) < 0.3) QApplication::processEvents(QEventLoop::AllEvents, 5);
                }
                console->run_line(QStringLiteral("print(ran[0] if ran else -1)"));
                const double at = console->output_lines().constLast().toDouble();
                // A handler that never ran counts as 1e9 ms instead of being dropped, so misses
                // push the median up. Otherwise seconds become milliseconds: sent at 100.000 and
                // handled at 100.002 gives 2.
                delays.push_back(at < 0 ? 1e9 : (at - sent) * 1e3);
            }
            return median(delays);
        };
        const double idle = handled_after(false);
        const double busy = handled_after(true);
        table.row("a signal handler run while no line runs, median (ms)", fmt(idle, 3), fmt(busy, 3),
                  fmt_ratio(idle, busy), "<= 50 ms");
        table.note("baseline: the same signal while a line computes in Python; median of 20");
    }
    return 0;
}
