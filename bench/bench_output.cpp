// Output throughput: print_output into the shown output view, beside a plain text widget
// fed line by line and beside a file; then whether a line costs more once the view is long.
#include "bench/bench_common.h"
#include "ui/views.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <fstream>

using namespace corvane;
using namespace corvane::bench;

namespace {

constexpr int throughput_lines = 100'000;
constexpr double naive_budget_seconds = 8.0;  // the plain widget stops early past this

QStringList make_lines(int count, int first = 0) {
    QStringList lines;
    lines.reserve(count);
    for (int i = first; i < first + count; ++i)
        lines.append(QStringLiteral("Output line %1: the quick brown fox jumps over the lazy dog")
                         .arg(i, 7, 10, QLatin1Char('0')));
    return lines;
}

// Lines per second of print_output, including the flush and the repaint at the end.
double console_rate(DualWindowConsole& console, const QStringList& lines) {
    const double s = time_seconds([&] {
        for (const QString& line : lines) console.print_output(line);
        settle(console);
    });
    return lines.size() / s;
}

// The straightforward way: append each line to a shown plain text widget and keep the
// view at the end, one event-loop pass at the very end.
double naive_rate(const QStringList& lines, int* done) {
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.resize(800, 500);
    edit.show();
    QApplication::processEvents();
    int n = 0;
    const auto start = Clock::now();
    for (const QString& line : lines) {
        edit.appendPlainText(line);
        edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
        ++n;
        if ((n & 255) == 0 && seconds_since(start) > naive_budget_seconds) break;
    }
    QApplication::processEvents();
    const double s = seconds_since(start);
    *done = n;
    return n / s;
}

double file_rate(const QStringList& lines, const std::filesystem::path& path) {
    const double s = time_seconds([&] {
        std::ofstream out(path, std::ios::binary);
        for (const QString& line : lines) {
            const QByteArray bytes = line.toUtf8();
            out.write(bytes.constData(), bytes.size());
            out.put('\n');
        }
        out.flush();
    });
    return lines.size() / s;
}

// Microseconds per line for a batch of lines printed in one go and flushed once, split
// into the appends, the flush into the document and the event pass (repaint) after it.
struct BatchCost {
    double append = 0, flush = 0, events = 0;
    double total() const { return append + flush + events; }
};

BatchCost batch_us_per_line(DualWindowConsole& console, int count, int first, int repeats = 3) {
    BatchCost best;
    for (int r = 0; r < repeats; ++r) {
        const QStringList lines = make_lines(count, first + r * count);
        BatchCost c;
        c.append = time_seconds([&] {
            for (const QString& line : lines) console.print_output(line);
        });
        c.flush = time_seconds([&] { console.flush_output(); });
        c.events = time_seconds([&] {
            QApplication::processEvents();
            QApplication::processEvents();
        });
        if (r == 0 || c.total() < best.total()) best = c;
    }
    const double scale = 1e6 / count;
    return {best.append * scale, best.flush * scale, best.events * scale};
}

// Microseconds per line when every line gets its own event-loop pass: the queued flush,
// the scroll to the end and the repaint, as for a typed line.
double interactive_us_per_line(DualWindowConsole& console, int count, int first) {
    const QStringList lines = make_lines(count, first);
    settle(console);
    const double s = time_seconds([&] {
        for (const QString& line : lines) {
            console.print_output(line);
            QApplication::processEvents();
        }
    });
    return s * 1e6 / count;
}

// The same batch inserted straight into the document of a plain text widget that is not
// shown: what the text engine alone charges per line at a given length.
double bare_document_us_per_line(int lines_before, int count, int repeats = 3) {
    QPlainTextEdit edit;
    QTextCursor cursor(edit.document());
    edit.setUndoRedoEnabled(false);
    for (int done = 0; done < lines_before;) {
        const int n = std::min(50'000, lines_before - done);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(make_lines(n, done).join(QLatin1Char('\n')) + QLatin1Char('\n'));
        done += n;
    }
    double best = 0;
    for (int r = 0; r < repeats; ++r) {
        const QString text =
            make_lines(count, lines_before + r * count).join(QLatin1Char('\n')) + QLatin1Char('\n');
        const double s = time_seconds([&] {
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(text);
        });
        if (r == 0 || s < best) best = s;
    }
    return best * 1e6 / count;
}

void fill_to(DualWindowConsole& console, int* lines_in_view, int target) {
    constexpr int batch = 50'000;
    while (*lines_in_view < target) {
        const int n = std::min(batch, target - *lines_in_view);
        const QStringList lines = make_lines(n, *lines_in_view);
        for (const QString& line : lines) console.print_output(line);
        console.flush_output();
        *lines_in_view += n;
    }
    settle(console);
}

}  // namespace

int main(int argc, char** argv) {
    BenchApp app(argc, argv);
    Table table("bench_output: print_output into the shown output view");
    const QStringList lines = make_lines(throughput_lines);

    double console_lps = 0;
    {
        BenchConsole console;
        settle(*console);
        console_lps = console_rate(*console, lines);
        if (console->output_text->document()->blockCount() < throughput_lines)
            table.note("WARNING: the view holds fewer lines than were printed");
    }
    int naive_done = 0;
    const double naive_lps = naive_rate(lines, &naive_done);
    QTemporaryDir dir;
    const double file_lps = file_rate(lines, std::filesystem::path(dir.path().toStdString()) / "out.txt");

    table.row("print_output 100k lines, shown, + flush (lines/s)", fmt_count(console_lps),
              fmt_count(naive_lps), fmt_ratio(console_lps, naive_lps), ">= 20x naive widget");
    table.row("  baseline: file via std::ofstream (lines/s)", fmt_count(console_lps), fmt_count(file_lps),
              fmt_ratio(console_lps, file_lps), "info");
    if (naive_done < throughput_lines)
        table.note("naive widget stopped after " + fmt_count(naive_done) + " lines (time budget)");

    // Cost per line with a short and with a very long view.
    BenchConsole console;
    int in_view = 0;
    fill_to(*console, &in_view, 10'000);
    constexpr int repeats = 3;
    const BatchCost batch_small = batch_us_per_line(*console, 10'000, in_view, repeats);
    in_view += 10'000 * repeats;
    const double inter_small = interactive_us_per_line(*console, 1'000, in_view);
    in_view += 1'000;
    const double fill_s = time_seconds([&] { fill_to(*console, &in_view, 1'000'000); });
    const BatchCost batch_large = batch_us_per_line(*console, 10'000, in_view, repeats);
    in_view += 10'000 * repeats;
    const double inter_large = interactive_us_per_line(*console, 1'000, in_view);
    in_view += 1'000;

    table.row("10k lines batch at 1M vs at 10k in view (us/line)", fmt(batch_large.total(), 2),
              fmt(batch_small.total(), 2), fmt_ratio(batch_large.total(), batch_small.total()),
              "not growing (<= 1.5x)");
    table.row("  of which print_output calls (us/line)", fmt(batch_large.append, 2),
              fmt(batch_small.append, 2), fmt_ratio(batch_large.append, batch_small.append), "info");
    table.row("  of which flush into the document (us/line)", fmt(batch_large.flush, 2),
              fmt(batch_small.flush, 2), fmt_ratio(batch_large.flush, batch_small.flush), "info");
    const double bare_small = bare_document_us_per_line(10'000, 10'000);
    const double bare_large = bare_document_us_per_line(1'000'000, 10'000);
    table.row("  text engine alone: insert at 1M vs 10k (us/line)", fmt(bare_large, 2), fmt(bare_small, 2),
              fmt_ratio(bare_large, bare_small), "info (floor)");
    table.row("  of which event pass / repaint (us/line)", fmt(batch_large.events, 2),
              fmt(batch_small.events, 2), fmt_ratio(batch_large.events, batch_small.events), "info");
    table.row("1 line + event pass at 1M vs 10k in view (us/line)", fmt(inter_large, 1), fmt(inter_small, 1),
              fmt_ratio(inter_large, inter_small), "not growing (<= 1.5x)");
    table.row("  filling the view to 1M lines (lines/s)", fmt_count((1'000'000 - 41'000) / fill_s), "-", "-",
              "info");
    table.row("  peak RSS with 1M lines in the view (MiB)", fmt(peak_rss_bytes() / MiB, 0), "-", "-", "info");
    return 0;
}
