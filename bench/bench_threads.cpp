// Lines on the interpreter thread, windows on the UI thread: what the user feels of it.
// Each figure stands beside a floor measured in the same run: the same work done on the UI
// thread alone, or the same measurement while no line runs.
#include "bench_common.h"

#include "../tests/support/paint_watch.h"
#include "core/interpreter_thread.h"
#include "ui/views.h"

#include <QTest>
#include <QTimer>

#include <algorithm>
#include <thread>
#include <vector>

using namespace corvane;
using namespace corvane::bench;

namespace {

// Serves events until `done` or the limit; true when done.
template <class Done>
bool serve_until(Done done, double limit_s = 10) {
    // The condition is tested before any event is served, so one that already holds returns true
    // at once. The limit is looked at between rounds of events, so a slow handler can overrun it.
    const auto start = Clock::now();
    while (!done()) {
        if (seconds_since(start) > limit_s) return false;
        // Without WaitForMoreEvents this returns when nothing is pending instead of sleeping, so
        // the loop polls and sees a change soon after it happens.
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    route_signals_to_interpreter();
    BenchApp app(argc, argv);
    Table table("bench_threads: lines on the interpreter thread, windows that keep living");

    // ---- Enter to the answer painted ----
    {
        BenchConsole console;
        OutputView* view = console->output_text().data();
        settle(*console);
        // Serves events until the view has painted with at least size characters in the log; a
        // paint of an older, shorter log does not count. The watch is a local object filtering the
        // viewport's events, so it is taken off again before it goes out of scope.
        auto painted_with = [&](qsizetype size) {
            testing::PaintWatch watch(&console->output_log());
            view->viewport()->installEventFilter(&watch);
            bool seen = false;
            serve_until([&] {
                // Goes through all recorded paints again on each poll; seen stays true once one of
                // them qualifies.
                for (const auto& p : watch.paints) seen = seen || p.log_size >= size;
                return seen;
            });
            view->viewport()->removeEventFilter(&watch);
            return seen;
        };
        // Takes a typed sample and a floor sample in turn, so both meet the same growing log. With
        // 21 rounds the median has a true middle, the 11th value in order.
        auto enter_to_paint = [&](std::vector<double>& typed, std::vector<double>& floor) {
            for (int r = 0; r < 21; ++r) {
                // The text is typed before the clock starts; only the Return key and what follows
                // it is timed.
                QTest::keyClicks(console->console_text().data(), QStringLiteral("1+1"));
                // Read before Return is pressed, since afterwards the answer might already be
                // counted. The paint waited for must show at least two characters more than this.
                const qsizetype size = console->output_log().size() + 2;
                const auto start = Clock::now();
                QTest::keyClick(console->console_text().data(), Qt::Key_Return);
                painted_with(size);
                typed.push_back(seconds_since(start) * 1e3);
                // Lets the work of this sample finish, so that it does not run into the time of
                // the next one.
                settle(*console);
                const auto base = Clock::now();
                console->print_output(QStringLiteral("2"));
                // Here the size is read after the print, so it needs no allowance for the text to
                // come, unlike the typed case.
                painted_with(console->output_log().size());
                floor.push_back(seconds_since(base) * 1e3);
                settle(*console);
            }
        };
        std::vector<double> typed, floor;
        enter_to_paint(typed, floor);
        table.row("Enter to the answer of 1+1 painted, median (ms)", fmt(median(typed), 2),
                  fmt(median(floor), 2), fmt_ratio(median(typed), median(floor)), "<= 16 ms");
        table.note("baseline: print_output of the answer on the UI thread, to its paint (the floor)");
        // The same with a million stored names: a line's cost must not grow with them.
        console->run_line(QStringLiteral("for i in range(1000000): locals()['v%d' % i] = i"));
        // Storing the names is finished here, outside the samples taken next, so those time only
        // the short line.
        settle(*console);
        std::vector<double> typed_many, floor_many;
        enter_to_paint(typed_many, floor_many);
        table.row("  the same with 1M stored names, median (ms)", fmt(median(typed_many), 2),
                  fmt(median(typed), 2), fmt_ratio(median(typed_many), median(typed)), "<= 16 ms");
        table.note("baseline: the same line with no stored names");
        // With fewer names stored, the row above would not show what it claims, so the table says
        // so.
        if (console->vars().size() < 1'000'000) table.note("WARNING: the million names were not stored");
    }

    // ---- a million prints from a Python loop ----
    {
        BenchConsole console;
        settle(*console);
        constexpr int n = 1'000'000;
        double loop_s = 0;
        // One run gives both figures: the gap is returned and loop_s is set from inside. loop_s
        // also sets how long the idle baseline lasts.
        const double gap = largest_ui_gap_ms([&] {
            loop_s =
                time_seconds([&] { console->run_line(QStringLiteral("for i in range(1000000): print(i)")); });
        });
        settle(*console);
        BenchConsole direct;
        settle(*direct);
        std::vector<QString> texts;
        texts.reserve(n);
        // The numbers are turned into strings before the clock starts, so the baseline times the
        // printing and not the conversion.
        for (int i = 0; i < n; ++i) texts.push_back(QString::number(i));
        const double direct_s = time_seconds([&] {
            for (const QString& t : texts) direct->print_output(t);
            // Settling is inside the clock, so work the prints leave pending counts in the
            // baseline's time.
            settle(*direct);
        });
        table.row("'for i in range(1000000): print(i)' (lines/s)", fmt_count(n / loop_s),
                  fmt_count(n / direct_s), fmt_ratio(direct_s, loop_s), ">= 2,000,000 lines/s");
        table.note("baseline: print_output called 1M times from C++ on the UI thread");
        // A largest gap tends to grow with the time watched, so the idle thread is watched for as
        // long as the loop ran. The timer behind the measurement also wakes the waiting event
        // loop, which lets it check the time.
        const double idle_gap = largest_ui_gap_ms([&] {
            const auto start = Clock::now();
            while (seconds_since(start) < loop_s)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        });
        table.row("  largest gap between UI frames meanwhile (ms)", fmt(gap, 1), fmt(idle_gap, 1),
                  fmt_ratio(gap, idle_gap), "<= 16 ms");
        table.note("baseline: the same 2 ms timer on an idle UI thread for as long");
    }

    // ---- an area to repaint while a line computes ----
    {
        BenchConsole console;
        OutputView* view = console->output_text().data();
        for (int i = 0; i < 100; ++i) console->print_output(QStringLiteral("#").repeated(80));
        settle(*console);
        // The line breaks are escapes inside the quoted string, so a function of several lines
        // fits in one console line. busy spins on the clock instead of sleeping, which keeps the
        // interpreter computing for the whole time.
        console->run_line(
            QStringLiteral("exec('def busy(s):\\n import time\\n end = time.monotonic() + s\\n while "
                           "time.monotonic() < end: pass')"));
        // Asks for a repaint every 100 ms during 1.5 s and returns the delay of each one that was
        // followed by a paint. The two modes differ only in what fills that time: a running line
        // or a plain event loop.
        auto repaint_delays = [&](bool during_line) {
            std::vector<double> delays;
            testing::PaintWatch watch;
            view->viewport()->installEventFilter(&watch);
            std::vector<Clock::time_point> asked;
            QTimer timer;
            timer.setInterval(100);
            QObject::connect(&timer, &QTimer::timeout, [&] {
                // As when another window uncovers part of the view.
                asked.push_back(Clock::now());
                // update() only queues a paint for the event loop, so the delay includes the wait
                // until the UI thread gets to it.
                view->viewport()->update(QRect(0, 0, 200, 100));
            });
            timer.start();
            if (during_line) {
                console->run_line(QStringLiteral("busy(1.5)"));
            } else {
                const auto start = Clock::now();
                while (seconds_since(start) < 1.5)
                    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
            timer.stop();
            view->viewport()->removeEventFilter(&watch);
            // Paints are recorded in order of time, so the first one not earlier than a request is
            // its answer. Requests at 100 and 200 ms with paints at 90, 103 and 204 ms give delays
            // of 3 and 4 ms; the paint at 90 is passed over.
            for (const auto& when : asked) {
                for (const auto& p : watch.paints) {
                    if (p.when >= when) {
                        delays.push_back(std::chrono::duration<double, std::milli>(p.when - when).count());
                        break;
                    }
                }
            }
            return delays;
        };
        const std::vector<double> during = repaint_delays(true);
        const std::vector<double> idle = repaint_delays(false);
        table.row("an uncovered area repainted while a line computes (ms)",
                  fmt(*std::max_element(during.begin(), during.end()), 2),
                  fmt(*std::max_element(idle.begin(), idle.end()), 2), "-", "<= 50 ms (worst of ~14)");
        table.note("baseline: the same request while no line runs");
    }
    return 0;
}
