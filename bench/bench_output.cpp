// The output view at the sizes long sessions reach: memory per line, select-all + copy,
// appending, the cost of a line in a long log, jumping anywhere, and the repaints that show
// output while a line runs. Each beside the view it replaced (a rich-text document widget,
// rebuilt here as it was) or another yardstick measured in the same run.
#include "bench/bench_common.h"
#include "tests/support/paint_watch.h"
#include "ui/view_look.h"
#include "ui/views.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

using namespace corvane;
using namespace corvane::bench;

namespace {

// ---- the replaced view, as it was: a plain-text document widget fed in coalesced edits ----

class DocumentView : public QPlainTextEdit {
public:
    DocumentView() {
        setFont(console_font());
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WordWrap);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        apply_view_colors(this, QColor(QStringLiteral("lime")), QColor(QStringLiteral("black")));
        setReadOnly(true);
        setUndoRedoEnabled(false);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        resize(720, 440);
        show();
        QApplication::processEvents();
    }
    void append_line(const QString& text) {
        pending_ += text;
        pending_ += QLatin1Char('\n');
        if (pending_.size() >= (1 << 20)) flush();
    }
    void flush() {
        if (pending_.isEmpty()) return;
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        const int first = cursor.blockNumber();
        cursor.insertText(pending_);
        const int last = cursor.blockNumber();
        QTextBlock block = document()->findBlockByNumber(first);
        for (int n = first; n < last && block.isValid(); ++n, block = block.next()) block.setUserState(-1);
        cursor.endEditBlock();
        pending_.clear();
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }

private:
    QString pending_;
};

// ---- measuring -----------------------------------------------------------------------

// Highest resident set seen while a piece of work runs, sampled every millisecond.
class PeakSampler {
public:
    PeakSampler() : base_(rss_now()), peak_(base_) {
        thread_ = std::thread([this] {
            while (!stop_) {
                const long long now = rss_now();
                long long seen = peak_.load();
                while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    // Rise of the resident set above the start, at its highest.
    long long stop() {
        stop_ = true;
        thread_.join();
        const long long now = rss_now();
        return std::max(peak_.load(), now) - base_;
    }

private:
    static long long rss_now() {
        long long total = 0, resident = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%lld %lld", &total, &resident) != 2) resident = 0;
            std::fclose(f);
        }
        return resident * sysconf(_SC_PAGESIZE);
    }
    long long base_;
    std::atomic<long long> peak_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

QStringList numbers(int count, int first = 0) {
    QStringList lines;
    lines.reserve(count);
    for (int i = first; i < first + count; ++i) lines.append(QString::number(i));
    return lines;
}

qsizetype utf8_size(const QStringList& lines) {
    qsizetype n = 0;
    for (const QString& line : lines) n += line.toUtf8().size() + 1;
    return n;
}

// Clipboard round trip: what a paste in this process reads.
QString clipboard_text() {
    return QGuiApplication::clipboard()->text();
}

void drain() {
    QApplication::processEvents();
    QApplication::processEvents();
}

// Microseconds per line of a batch printed in one go, then synced and painted; and of the
// same batch written into the log alone (the floor: what the view adds is the rest).
struct BatchCost {
    double total = 0, log_only = 0;
};

BatchCost batch_us_per_line(DualWindowConsole& console, int count, int first) {
    const QStringList lines = numbers(count, first);
    const double s = time_seconds([&] {
        for (const QString& line : lines) console.print_output(line);
        console.sync_output_view();
        console.output_text()->viewport()->repaint();
    });
    const QStringList more = numbers(count, first + count);
    const double log_s = time_seconds([&] {
        for (const QString& line : more) console.output_text()->log()->append_line(line, LineTag::None);
    });
    console.output_text()->text_appended();
    console.sync_output_view();
    return {s * 1e6 / count, log_s * 1e6 / count};
}

double legacy_batch_us_per_line(DocumentView& view, int count, int first, int repeats = 5) {
    double best = 0;
    for (int r = 0; r < repeats; ++r) {
        const QStringList lines = numbers(count, first + r * count);
        const double s = time_seconds([&] {
            for (const QString& line : lines) view.append_line(line);
            view.flush();
            view.viewport()->repaint();
        });
        if (r == 0 || s < best) best = s;
    }
    return best * 1e6 / count;
}

// Microseconds per line when every line gets its own event-loop pass, as a typed line does.
double interactive_us_per_line(DualWindowConsole& console, int count, int first) {
    const QStringList batch = numbers(count, first);
    settle(console);
    return 1e6 / count * time_seconds([&] {
               for (const QString& line : batch) {
                   console.print_output(line);
                   QApplication::processEvents();
               }
           });
}

// Milliseconds to paint after the scroll bar jumps to random places (median, worst).
std::pair<double, double> jump_paint_ms(QAbstractScrollArea* view, int jumps = 25) {
    QScrollBar* bar = view->verticalScrollBar();
    std::vector<double> times;
    QRandomGenerator random(42);
    for (int j = 0; j < jumps; ++j) {
        const int to = static_cast<int>(random.bounded(static_cast<quint32>(bar->maximum()) + 1));
        times.push_back(1e3 * time_seconds([&] {
                            bar->setValue(to);
                            view->viewport()->repaint();
                        }));
    }
    return {median(times), *std::max_element(times.begin(), times.end())};
}

}  // namespace

int main(int argc, char** argv) {
    BenchApp app(argc, argv);
    Table table(
        "bench_output: the output view with a long output log, beside the document widget it replaced");
    constexpr int million = 1'000'000;
    const QStringList lines = numbers(million);
    const qsizetype text_bytes = utf8_size(lines);
    table.note("1,000,000 lines of print(i): " + fmt(text_bytes / MiB, 1) + " MiB of text (UTF-8)");

    // ---- memory per line, shown ----
    double view_bytes_per_line = 0, legacy_bytes_per_line = 0;
    double view_lps = 0, legacy_lps = 0;
    {
        BenchConsole console;
        settle(*console);
        const long long idle = rss_bytes();
        console->run_line(QStringLiteral("for i in range(1000000): print(i)"));
        settle(*console);
        view_bytes_per_line = double(rss_bytes() - idle) / million;
        if (console->output_log().line_count() != million + 1)
            table.note("WARNING: the log holds the wrong number of lines");
    }
    {
        const long long idle = rss_bytes();
        DocumentView legacy;
        for (const QString& line : lines) legacy.append_line(line);
        legacy.flush();
        drain();
        legacy_bytes_per_line = double(rss_bytes() - idle) / million;
    }
    table.row("memory above idle, 1M lines of print(i) shown (B/line)", fmt(view_bytes_per_line, 1),
              fmt(legacy_bytes_per_line, 1), fmt_ratio(view_bytes_per_line, legacy_bytes_per_line),
              "<= 32 B/line");

    // ---- appending into the shown view ----
    {
        BenchConsole console;
        settle(*console);
        view_lps = million / time_seconds([&] {
                       for (const QString& line : lines) console->print_output(line);
                       settle(*console);
                   });
    }
    {
        DocumentView legacy;
        legacy_lps = million / time_seconds([&] {
                         for (const QString& line : lines) legacy.append_line(line);
                         legacy.flush();
                         drain();
                     });
    }
    table.row("print_output 1M lines into the shown view (lines/s)", fmt_count(view_lps),
              fmt_count(legacy_lps), fmt_ratio(view_lps, legacy_lps), ">= 1,000,000 lines/s");

    // ---- select all + copy ----
    {
        BenchConsole console;
        for (const QString& line : lines) console->print_output(line);
        settle(*console);
        OutputView* view = console->output_text().data();
        QGuiApplication::clipboard()->clear();
        malloc_trim(0);
        qsizetype got = 0;
        PeakSampler sampler;
        const double s = time_seconds([&] {
            view->select_all();
            view->copy();
            got = clipboard_text().size();
        });
        const long long rise = sampler.stop();
        if (got != console->output_log().size()) table.note("WARNING: the clipboard holds the wrong text");
        QGuiApplication::clipboard()->clear();

        // The replaced view takes tens of seconds at 1M lines; 100k stands in for it.
        constexpr int legacy_lines = 100'000;
        DocumentView legacy;
        for (int i = 0; i < legacy_lines; ++i) legacy.append_line(lines[i]);
        legacy.flush();
        drain();
        malloc_trim(0);
        PeakSampler legacy_sampler;
        const double legacy_s = time_seconds([&] {
            legacy.selectAll();
            legacy.copy();
            got = clipboard_text().size();
        });
        const long long legacy_rise = legacy_sampler.stop();
        QGuiApplication::clipboard()->clear();
        const double legacy_text = utf8_size(lines.mid(0, legacy_lines));
        table.row("select all + copy, 1M lines, until pasted (s)", fmt(s, 3), fmt(legacy_s, 3) + " @100k",
                  fmt_ratio(s, legacy_s), "<= 0.3 s");
        table.row("  peak memory rise / text size (x)", fmt(rise / double(text_bytes), 2),
                  fmt(legacy_rise / legacy_text, 2) + " @100k", "-", "<= 3x");
    }

    // ---- cost of a line with 10M lines in the log vs 10k; jumping anywhere ----
    {
        // Two consoles, one kept short and one grown to 10M lines, measured in turns so
        // that the load of a shared machine falls on both alike; medians of the turns.
        BenchConsole short_console;
        BenchConsole console;
        OutputView* view = console->output_text().data();
        auto fill_to = [&](DualWindowConsole& target, int count) {
            for (int done = 0; done < count;) {
                const int n = std::min(million, count - done);
                const QStringList batch = numbers(n, done);
                for (const QString& line : batch) target.print_output(line);
                done += n;
                settle(target);
            }
        };
        fill_to(*short_console, 10'000);
        fill_to(*console, 10'000'000);
        constexpr int batch = 100'000;
        std::vector<double> small_total, small_log, large_total, large_log, typed_small_v, typed_large_v;
        for (int turn = 0; turn < 7; ++turn) {
            // The short console goes back to 10k lines each turn (a reset, as a restore).
            short_console->output_text()->replace_all(
                short_console->output_log().text(0, short_console->output_log().line_start(10'000)));
            settle(*short_console);
            const BatchCost s = batch_us_per_line(*short_console, batch, turn * batch);
            const BatchCost l = batch_us_per_line(*console, batch, turn * batch);
            small_total.push_back(s.total);
            small_log.push_back(s.log_only);
            large_total.push_back(l.total);
            large_log.push_back(l.log_only);
        }
        for (int turn = 0; turn < 3; ++turn) {
            typed_small_v.push_back(interactive_us_per_line(*short_console, 300, turn));
            typed_large_v.push_back(interactive_us_per_line(*console, 300, turn));
        }
        const BatchCost small{median(small_total), median(small_log)};
        const BatchCost large{median(large_total), median(large_log)};
        const double typed_small = median(typed_small_v), typed_large = median(typed_large_v);

        DocumentView legacy;
        for (int i = 0; i < 10'000; ++i) legacy.append_line(lines[i]);
        legacy.flush();
        const double legacy_small = legacy_batch_us_per_line(legacy, 10'000, 10'000);
        for (int i = 60'000; i < million; ++i) legacy.append_line(lines[i]);
        legacy.flush();
        drain();
        const double legacy_large = legacy_batch_us_per_line(legacy, 10'000, million);
        table.row("100k-line batch at 10M vs 10k in the log (ratio)", fmt_ratio(large.total, small.total),
                  fmt_ratio(legacy_large, legacy_small) + " @1M", "-", "<= 1.2x");
        table.row("  per line at 10M lines (us)", fmt(large.total, 3), fmt(legacy_large, 3) + " @1M",
                  fmt_ratio(large.total, legacy_large), "info");
        table.row("  per line at 10k lines (us)", fmt(small.total, 3), fmt(legacy_small, 3) + " @10k",
                  fmt_ratio(small.total, legacy_small), "info");
        table.row("  the log alone, at 10M vs 10k (us/line)", fmt(large.log_only, 3), fmt(small.log_only, 3),
                  fmt_ratio(large.log_only, small.log_only), "info (floor)");
        const double view_large = std::max(0.0, large.total - large.log_only);
        const double view_small = std::max(0.0, small.total - small.log_only);
        table.row("  the view's share (the rest), at 10M vs 10k (us/line)", fmt(view_large, 3),
                  fmt(view_small, 3), fmt_ratio(view_large, view_small), "info");

        table.row("1 line + event pass at 10M vs 10k in the log (us)", fmt(typed_large, 1),
                  fmt(typed_small, 1), fmt_ratio(typed_large, typed_small), "not growing (<= 1.2x)");

        const auto [jump_median, jump_worst] = jump_paint_ms(view);
        const auto [legacy_median, legacy_worst] = jump_paint_ms(&legacy);
        table.row("jump anywhere in 10M lines and paint, median (ms)", fmt(jump_median, 2),
                  fmt(legacy_median, 2) + " @1M", fmt_ratio(jump_median, legacy_median), "<= 16 ms");
        table.row("  worst of 25 jumps (ms)", fmt(jump_worst, 2), fmt(legacy_worst, 2) + " @1M",
                  fmt_ratio(jump_worst, legacy_worst), "<= 16 ms");
        table.row("  peak RSS with 10M lines in the log (MiB)", fmt(peak_rss_bytes() / MiB, 0), "-", "-",
                  "info");
    }

    // ---- one line of a megabyte: a single word, and words ----
    {
        const QString word(1 << 20, QLatin1Char('x'));
        QString words;
        while (words.size() < (1 << 20)) words += QStringLiteral("lorem ipsum dolor sit amet ");
        for (const auto& [name, line] :
             {std::pair<const char*, const QString&>{"a 1 MB word", word},
              std::pair<const char*, const QString&>{"a 1 MB line of words", words}}) {
            BenchConsole console;
            settle(*console);
            const double s = time_seconds([&] {
                console->print_output(line);
                console->print_output(QStringLiteral("after"));
                settle(*console);
                console->output_text()->viewport()->repaint();
            });
            // The replaced view with its word-wrap mode: a word wider than the view
            // overflows it instead of breaking.
            DocumentView legacy;
            const double legacy_s = time_seconds([&] {
                legacy.append_line(line);
                legacy.append_line(QStringLiteral("after"));
                legacy.flush();
                drain();
            });
            table.row(std::string("print and show ") + name + " (s)", fmt(s, 3), fmt(legacy_s, 3),
                      fmt_ratio(s, legacy_s), "well under 1 s");
        }
    }

    // A line of 140 MB printed from a line, by the console's print and through sys.stdout
    // (closed, and left open until the line ends): it goes into the log and the view, and its
    // rows are found between events afterwards. The UI thread is watched through the line and
    // the second after it.
    for (const auto& [name, line] :
         {std::pair<const char*, const char*>{"print('x' * 140_000_000)", "print('x' * 140_000_000)"},
          std::pair<const char*, const char*>{"the same by sys.stdout.write",
                                              "import sys; sys.stdout.write('x' * 140_000_000 + '\\n')"},
          std::pair<const char*, const char*>{"the same left open",
                                              "import sys; sys.stdout.write('x' * 140_000_000)"}}) {
        BenchConsole console;
        settle(*console);
        double took = 0;
        const double gap = largest_ui_gap_ms([&] {
            took = time_seconds([&] {
                console->run_line(QString::fromUtf8(line));
                console->sync_output_view();
            });
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        });
        table.row(std::string(name) + ", Enter to the prompt (s)", fmt(took, 2), "-", "-", "info");
        table.row("  largest gap between UI frames, and 1 s after (ms)", fmt(gap, 1), "-", "-", "<= 16 ms");
    }

    // What the user sees of output while a line runs is measured by bench_threads.
    return 0;
}
