// What comes through the output window's terminal: a subprocess's flood of a million lines,
// a progress bar rewriting its one row 100k times, and a million coloured lines, each with
// the frame gaps meanwhile. Baselines: the same lines from the console's print (the flood),
// plain lines of the same length (the coloured ones).
#include "bench_common.h"

#include <QFile>
#include <QTemporaryDir>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvane;
using namespace corvane::bench;

namespace {

// Clocks only the calling thread, so work done meanwhile on other threads or in child processes
// stays out. A single reading means little by itself; measure takes one before and one after and
// uses the difference.
double thread_cpu_s() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Results of one call of measure. median_of orders these by rate and hands back one of them whole,
// so the fields of a result belong to the same run, gap_ms excepted.
struct Run {
    double rate = 0;      // lines/s
    double gap_ms = 0;    // largest UI frame gap
    double ui_share = 0;  // UI thread's CPU over the wall time
    qsizetype lines = 0;  // lines the log gained
    double bytes_per_line = 0;
};

// Runs one console line on a fresh console, so no run starts with the log of an earlier one.
// expected_lines feeds only the rate; what really arrived is counted separately in Run::lines.
Run measure(const QString& line, qsizetype expected_lines) {
    BenchConsole console;
    settle(*console);
    // The import is run and settled before any reading is taken, so neither its time nor anything
    // it adds to the log counts in the figures.
    console->run_line(QStringLiteral("import subprocess, sys"));
    settle(*console);
    const qsizetype before = console->output_log().line_count();
    const std::size_t bytes_before = console->output_log().memory_bytes();
    Run r;
    double took = 0, cpu = 0;
    // Three measurements nest around one run: the frame gap outermost, then the thread's CPU, then
    // the wall time. took and cpu are filled in by the inner lambdas and are valid only after this
    // call returns.
    r.gap_ms = largest_ui_gap_ms([&] {
        const double cpu0 = thread_cpu_s();
        took = time_seconds([&] {
            console->run_line(line);
            // Stays inside the clock, so bringing the view up to date is part of the time and not
            // left over for later.
            console->sync_output_view();
        });
        cpu = thread_cpu_s() - cpu0;
    });
    r.lines = console->output_log().line_count() - before;
    // Work asked for over time taken: 1,000,000 lines in 0.5 s give 2,000,000 lines/s. A caller
    // may count something other than rows, such as the rewrites of a progress bar.
    r.rate = double(std::max<qsizetype>(expected_lines, 1)) / took;
    r.ui_share = cpu / took;
    // A run that adds no line divides by 1 instead of 0.
    r.bytes_per_line =
        double(console->output_log().memory_bytes() - bytes_before) / double(std::max<qsizetype>(r.lines, 1));
    return r;
}

// Calls f n times, one after the other, and returns the run with the middle rate: for n = 3, index
// 1 of the sorted runs. n must be at least 1, or there is no element to pick.
template <class F>
Run median_of(int n, F f) {
    std::vector<Run> runs;
    for (int i = 0; i < n; ++i) runs.push_back(f());
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.rate < b.rate; });
    Run m = runs[runs.size() / 2];
    // The gap is the exception to the median: it becomes the worst of all runs, so one long stall
    // shows even when it fell in a run that was not picked.
    for (const Run& r : runs) m.gap_ms = std::max(m.gap_ms, r.gap_ms);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    capture_output_as_the_programs_do();
    BenchApp app(argc, argv);
    Table table("bench_terminal: what comes through the output window's terminal");

    constexpr qsizetype million = 1'000'000;
    {
        const Run flood = median_of(
            3, [] { return measure(QStringLiteral("r = subprocess.run(['seq', '1000000'])"), million); });
        // Counts from 1 to 1,000,000 as seq does, so both sides put the same text into the log.
        const Run own = median_of(
            3, [] { return measure(QStringLiteral("for i in range(1, 1000001): print(i)"), million); });
        if (flood.lines != million)
            std::fprintf(stderr, "bench_terminal: %lld lines of seq arrived\n",
                         static_cast<long long>(flood.lines));
        table.row("'subprocess.run([\"seq\", \"1000000\"])' shown (lines/s)", fmt_count(flood.rate),
                  fmt_count(own.rate), fmt_ratio(own.rate, flood.rate), ">= 2,000,000 lines/s");
        table.row("  largest gap between UI frames meanwhile (ms)", fmt(flood.gap_ms, 1), fmt(own.gap_ms, 1),
                  "-", "<= 16 ms (worst of 3)");
        table.note("baseline: the same lines from the console's print in a Python loop; median of 3");
    }
    {
        const Run bar = median_of(3, [] {
            // The escapes are undone in stages. The doubled n escape reaches the console's Python
            // as \n and becomes a real line break in the child's script; the fourfold one before r
            // arrives as \\r, becomes \r in that script, and only the child turns it into a
            // carriage return. The closing print() ends the row.
            return measure(
                QStringLiteral("r = subprocess.run([sys.executable, '-c', 'import sys\\nfor i in "
                               "range(100000): sys.stdout.write(f\"\\\\r{i:6d} of 100000\")\\nprint()'])"),
                100000);
        });
        table.row("a progress bar rewriting its row 100k times: rows", fmt_count(double(bar.lines)), "1", "-",
                  "1 row (the bar's, closed)");
        table.row("  UI thread's CPU meanwhile (% of one core)", fmt(bar.ui_share * 100, 1), "-", "-",
                  "<= 5 %");
        table.row("  largest gap between UI frames meanwhile (ms)", fmt(bar.gap_ms, 1), "-", "-", "<= 16 ms");
    }
    {
        // Written to files first, so that the figure is the console's and not a generator's:
        // one coloured name a line, as `ls --color=always` writes them.
        QTemporaryDir dir;
        const QString coloured_file = dir.filePath(QStringLiteral("coloured")),
                      plain_file = dir.filePath(QStringLiteral("plain"));
        {
            // Both files live in this inner block, so they are closed, and their buffers written
            // out, before cat reads them.
            QFile c(coloured_file), p(plain_file);
            c.open(QIODevice::WriteOnly);
            p.open(QIODevice::WriteOnly);
            QByteArray cb, pb;
            for (int i = 0; i < million; ++i) {
                const QByteArray name = "entry" + QByteArray::number(i);
                // Each name gets 8 bytes of colour sequence before it and 4 after, so entry7 takes
                // 18 bytes and a line break here and 6 and a line break in the plain file.
                cb += "\x1b[01;34m" + name + "\x1b[0m\n";
                pb += name + "\n";
            }
            c.write(cb);
            p.write(pb);
        }
        const Run colour = median_of(3, [&] {
            return measure(QStringLiteral("r = subprocess.run(['cat', '%1'])").arg(coloured_file), million);
        });
        const Run base = median_of(3, [&] {
            return measure(QStringLiteral("r = subprocess.run(['cat', '%1'])").arg(plain_file), million);
        });
        // What a line costs beyond its text (about 11 characters, 2 bytes each).
        const double text_bytes = 2.0 * 11.9;
        table.row("1M coloured lines shown (lines/s)", fmt_count(colour.rate), fmt_count(base.rate),
                  fmt_ratio(base.rate, colour.rate), ">= 1,000,000 lines/s");
        table.row("  log memory per coloured line (B/line)", fmt(colour.bytes_per_line, 1),
                  fmt(base.bytes_per_line, 1), "-", "<= 32 B/line beside its text");
        // The text share taken off both columns is 2 x 11.9 = 23.8 bytes: 5 characters of "entry",
        // 5.9 digits on average for 0 to 999999, and 1 for the line break.
        table.row("  of it beyond the text (B/line)", fmt(colour.bytes_per_line - text_bytes, 1),
                  fmt(base.bytes_per_line - text_bytes, 1), "-", "<= 32 B/line; a span <= 8 B");
        table.row("  largest gap between UI frames meanwhile (ms)", fmt(colour.gap_ms, 1),
                  fmt(base.gap_ms, 1), "-", "<= 16 ms (worst of 3)");
        table.note("baseline: the same lines without colour; log memory counts text, index and spans");
    }
    {
        // A file of one 20 MB line (minified data): it shows as it comes, open all along.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long"));
        {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            // 20 << 20 is 20,971,520 bytes with no line break among them; the one written next
            // ends the line.
            f.write(QByteArray(20 << 20, 'x'));
            f.write("\n");
        }
        const Run long_line = median_of(
            3, [&] { return measure(QStringLiteral("r = subprocess.run(['cat', '%1'])").arg(path), 1); });
        // With one expected line the rate is runs per second, so times 20 it gives MB/s: a run of
        // 0.5 s has rate 2 and shows as 40.
        table.row("one 20 MB line without a break, shown (MB/s)", fmt(20.0 * long_line.rate, 1), "-", "-",
                  "as it comes");
        table.row("  largest gap between UI frames meanwhile (ms)", fmt(long_line.gap_ms, 1), "-", "-",
                  "<= 16 ms (worst of 3)");
    }
    return 0;
}
