// The snapshot list and the output log under it: memory of the list over unchanged and over
// growing output, the time of one tick at 1 MB and 100 MB (changed and unchanged) beside the
// old tick that copied the whole text, and the log's own append rate and size per line.
#include "bench/bench_common.h"
#include "ui/views.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace corvane;
using namespace corvane::bench;

namespace {

// Writes the decimal form of n as UTF-16, as print(i) would show it.
QStringView number_text(long long n, char16_t (&buf)[24]) {
    char16_t* end = buf + 24;
    char16_t* p = end;
    do {
        *--p = static_cast<char16_t>(u'0' + n % 10);
        n /= 10;
    } while (n);
    return QStringView(p, end - p);
}

// Fills the output log with about `chars` characters in lines of 100 (99 + line break).
// Straight into the log: a tick reads the log alone, whatever the view does with it.
void fill_log(DualWindowConsole& console, qsizetype chars) {
    QString line(99, QLatin1Char('x'));
    char16_t buf[24];
    for (qsizetype i = 0, n = chars / 100; i < n; ++i) {
        const QStringView num = number_text(i, buf);
        std::copy(num.begin(), num.end(), line.begin());
        console.output_text()->log()->append_line(line, LineTag::None);
    }
}

double unshared_bytes(const DualWindowConsole& console) {
    double chars = 0;
    for (const Snapshot& s : console.snapshot_history()) chars += static_cast<double>(s.unshared);
    return chars * 2;
}

struct TickCost {
    double changed_ms = 0;
    double unchanged_ms = 0;
    double copy_ms = 0;  // the old tick's floor: a kept deep copy of the whole text
};

TickCost tick_cost(qsizetype chars, int copies) {
    BenchConsole console;
    fill_log(*console, chars);
    console->take_snapshot();
    TickCost c;
    constexpr int ticks = 2000;
    double changed = 0;
    for (int i = 0; i < ticks; ++i) {
        console->output_text()->log()->append_line(u"one more line", LineTag::None);
        changed += time_seconds([&] { console->take_snapshot(); });
    }
    c.changed_ms = changed * 1e3 / ticks;
    c.unchanged_ms = time_seconds([&] {
                         for (int i = 0; i < ticks; ++i) console->take_snapshot();
                     }) *
                     1e3 / ticks;
    // Copies are kept, as the old snapshots were, so each one lands in fresh memory.
    std::vector<QString> kept;
    kept.reserve(copies);
    double copy = 0;
    for (int i = 0; i < copies; ++i) {
        const QString text = console->output_log().text();
        copy += time_seconds([&] { kept.emplace_back(text.constData(), text.size()); });
    }
    c.copy_ms = copy * 1e3 / copies;
    return c;
}

// Memory above idle after `rounds` rounds of 100,000 lines of print(i), a tick after each.
// Through print_output (view included) or straight into the log (the log and list alone);
// `copy_ticks` keeps a copy of the whole text per tick instead, as the old list did.
struct Growth {
    double bytes_per_line = 0;
    size_t entries = 0;
};

Growth growing_output(int rounds, bool through_view, bool copy_ticks) {
    BenchConsole console;
    settle(*console);
    std::vector<QString> copies;
    const long long idle = rss_bytes();
    constexpr int per_round = 100'000;
    long long i = 0;
    char16_t buf[24];
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < per_round; ++k, ++i) {
            const QStringView num = number_text(i, buf);
            if (through_view)
                console->print_output(num.toString());
            else
                console->output_text()->log()->append_line(num, LineTag::None);
        }
        settle(*console);
        if (copy_ticks)
            copies.push_back(console->output_log().text());
        else
            console->take_snapshot();
    }
    Growth g;
    g.bytes_per_line = static_cast<double>(rss_bytes() - idle) / static_cast<double>(i);
    g.entries = copy_ticks ? copies.size() : console->snapshot_history().size();
    return g;
}

// Seconds per line of appending batches of 100,000 lines of print(i) to a log already
// holding `lines`. This machine may cost far more per page on the first touch of memory
// than the log's own work per line (a virtual machine backs pages as they are first
// written), so each size is measured both ways: the first batch on memory fresh from the
// system, then the best of fifteen on memory the allocator hands out again, warmed beforehand.
struct AppendCost {
    double fresh = 0;
    double warm = 0;
};

AppendCost append_cost_at(long long lines) {
    constexpr long long batch = 100'000;
    OutputLog log;
    char16_t buf[24];
    long long i = 0;
    // The batches write the same lines at either size (8 digits each), so that only the
    // size of the log differs.
    auto append_batch = [&] {
        return time_seconds([&] {
                   for (long long k = 0; k < batch; ++k)
                       log.append_line(number_text(20'000'000 + k, buf), LineTag::None);
               }) /
               static_cast<double>(batch);
    };
    for (; i < lines; ++i) log.append_line(number_text(i, buf), LineTag::None);
    AppendCost c;
    malloc_trim(0);  // no memory left over from earlier work
    c.fresh = append_batch();
    // Freed blocks stay with the allocator rather than going back to the system.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    {
        std::vector<std::unique_ptr<char[]>> warm;
        for (int k = 0; k < 256; ++k) {
            warm.emplace_back(new char[256 << 10]);
            std::memset(warm.back().get(), 1, 256 << 10);
        }
    }
    c.warm = 1e9;
    for (int rep = 0; rep < 15; ++rep) c.warm = std::min(c.warm, append_batch());
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    BenchApp app(argc, argv);
    Table table("bench_snapshots: the snapshot list and the output log");

    {
        BenchConsole console;
        fill_log(*console, 1 << 20);
        const double one_copy = console->output_log().size() * 2.0;  // UTF-16
        const long long before = rss_bytes();
        constexpr int ticks = 1000;
        const double s = time_seconds([&] {
            for (int i = 0; i < ticks; ++i) console->take_snapshot();
        });
        const double held = static_cast<double>(rss_bytes() - before);
        table.row("RSS growth, 1000 ticks over unchanged 1 MB (MiB)", fmt(held / MiB, 3),
                  fmt(one_copy / MiB, 2), fmt_ratio(held, one_copy), "<< one copy");
        table.row("  snapshot text not shared with the log (MiB)", fmt(unshared_bytes(*console) / MiB, 2),
                  fmt(one_copy / MiB, 2), fmt_ratio(unshared_bytes(*console), one_copy), "0");
        table.row("  entries in snapshot_history",
                  fmt_count(static_cast<double>(console->snapshot_history().size())), fmt_count(ticks), "-",
                  "info");
        table.row("  1000 ticks took (ms)", fmt(s * 1e3, 2), "-", "-", "info");
        table.note("baseline: one copy of the text (1 Mi characters in UTF-16)");
    }

    for (const qsizetype chars : {qsizetype(1) << 20, qsizetype(100) << 20}) {
        const bool big = chars > (1 << 20);
        const TickCost c = tick_cost(chars, big ? 3 : 30);
        const std::string size = big ? "100 MB" : "1 MB";
        table.row("one tick, " + size + " output, changed (ms)", fmt(c.changed_ms, 5), fmt(c.copy_ms, 2),
                  fmt_ratio(c.changed_ms, c.copy_ms), "< 0.1 ms");
        table.row("one tick, " + size + " output, unchanged (ms)", fmt(c.unchanged_ms, 5), fmt(c.copy_ms, 2),
                  fmt_ratio(c.unchanged_ms, c.copy_ms), "< 0.1 ms");
    }
    table.note("baseline: the old tick's floor, a kept deep copy of the whole text (Mi characters)");

    {
        constexpr int rounds = 10;
        const Growth copies = growing_output(rounds, false, true);
        const Growth log_only = growing_output(rounds, false, false);
        const Growth shown = growing_output(rounds, true, false);
        table.row("growing output, log + list, 10 x 100k lines (B/line)", fmt(log_only.bytes_per_line, 1),
                  fmt(copies.bytes_per_line, 1), fmt_ratio(log_only.bytes_per_line, copies.bytes_per_line),
                  "<= 48");
        table.row("  entries still in the list", fmt_count(static_cast<double>(log_only.entries)),
                  fmt_count(rounds), "-", "all");
        table.row("growing output, print_output, view shown (B/line)", fmt(shown.bytes_per_line, 1),
                  fmt(copies.bytes_per_line, 1), fmt_ratio(shown.bytes_per_line, copies.bytes_per_line),
                  "<= 48");
        table.row("  entries still in the list", fmt_count(static_cast<double>(shown.entries)),
                  fmt_count(rounds), "-", "all");
        table.note("baseline: the log plus one kept copy of the whole text per tick, as the old list held");
    }

    {
        // The log alone: rate, per-line cost at 10 k and 10 M lines, size per line.
        constexpr long long lines = 1'000'000;
        char16_t buf[24];
        QString plain;
        const double plain_s = time_seconds([&] {
            for (long long i = 0; i < lines; ++i) {
                plain += number_text(i, buf);
                plain += QLatin1Char('\n');
            }
        });
        const long long before = rss_bytes();
        auto log = std::make_unique<OutputLog>();
        const double log_s = time_seconds([&] {
            for (long long i = 0; i < lines; ++i) log->append_line(number_text(i, buf), LineTag::None);
        });
        const double rss = static_cast<double>(rss_bytes() - before);
        const double text_bytes = static_cast<double>(log->size()) * 2;
        table.row("log append rate, 1M lines of print(i) (lines/s)", fmt_count(lines / log_s),
                  fmt_count(lines / plain_s), fmt_ratio(lines / log_s, lines / plain_s), ">= 1,000,000");
        table.row("log bytes per line, 1M lines of str(i) (RSS)", fmt(rss / lines, 2),
                  fmt(text_bytes / lines, 2), fmt_ratio(rss, text_bytes), "text + 4..5");
        table.row("  by memory_bytes()", fmt(static_cast<double>(log->memory_bytes()) / lines, 2),
                  fmt(text_bytes / lines, 2), fmt_ratio(static_cast<double>(log->memory_bytes()), text_bytes),
                  "info");
        table.note("baselines: appending the same text to one QString; the text itself in UTF-16");
        log.reset();

        const AppendCost small = append_cost_at(10'000);
        const AppendCost large = append_cost_at(10'000'000);
        table.row("log append cost per line at 10 M lines (ns)", fmt(large.warm * 1e9, 1),
                  fmt(small.warm * 1e9, 1), fmt_ratio(large.warm, small.warm), "<= 1.2x");
        table.row("  on memory fresh from the system (ns)", fmt(large.fresh * 1e9, 1),
                  fmt(small.fresh * 1e9, 1), fmt_ratio(large.fresh, small.fresh), "<= 1.2x");
        table.note("baseline: the same batch of 100,000 lines appended at 10,000 lines");
    }
    return 0;
}
