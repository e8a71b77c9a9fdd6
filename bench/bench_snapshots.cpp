// The snapshot task: memory held by the snapshot list over an output that does not change,
// and the time of one tick over a large output, changed and unchanged since the last tick.
#include "bench/bench_common.h"
#include "ui/views.h"

#include <set>
#include <vector>

using namespace corvane;
using namespace corvane::bench;

namespace {

constexpr int ticks = 1'000;

// Fills the output view with about `chars` characters in lines of 100 (99 + line break).
void fill_output(DualWindowConsole& console, qsizetype chars) {
    const QString body(90, QLatin1Char('x'));
    for (qsizetype i = 0, n = chars / 100; i < n; ++i)
        console.print_output(QStringLiteral("%1 ").arg(i, 8, 10, QLatin1Char('0')) + body);
    settle(console);
}

// Bytes of text held by the distinct snapshot texts (shared texts count once).
double distinct_text_bytes(const DualWindowConsole& console) {
    std::set<const QChar*> seen;
    double bytes = 0;
    for (const Snapshot& s : console.snapshot_history)
        if (seen.insert(s.view_text.constData()).second) bytes += s.view_text.size() * 2.0;
    return bytes;
}

struct TickCost {
    double changed_ms = 0;
    double unchanged_ms = 0;
    double copy_ms = 0;  // a kept deep copy of the same text, the floor of a changed tick
    double plain_ms = 0;
    double flush_ms = 0;  // of a changed tick: putting the one new line into the view  // reading the view's
                          // text alone, without the rest of a tick
};

TickCost tick_cost(qsizetype chars, int changed_ticks, int unchanged_ticks) {
    BenchConsole console;
    fill_output(*console, chars);
    console->take_snapshot();
    TickCost c;
    int k = 0;
    double changed = 0, flush = 0;
    for (int i = 0; i < changed_ticks; ++i) {
        console->print_output(QStringLiteral("one more line %1").arg(k++));
        flush += time_seconds([&] { console->flush_output(); });
        changed += time_seconds([&] { console->take_snapshot(); });
    }
    c.changed_ms = (changed + flush) * 1e3 / changed_ticks;
    c.flush_ms = flush * 1e3 / changed_ticks;
    const double unchanged = time_seconds([&] {
        for (int i = 0; i < unchanged_ticks; ++i) console->take_snapshot();
    });
    c.unchanged_ms = unchanged * 1e3 / unchanged_ticks;
    const QString text = console->output_plain_text();
    // Copies are kept, as snapshots are, so each one lands in fresh memory.
    std::vector<QString> kept;
    kept.reserve(changed_ticks);
    double copy = 0;
    for (int i = 0; i < changed_ticks; ++i) {
        copy += time_seconds([&] { kept.emplace_back(text.constData(), text.size()); });
    }
    c.copy_ms = copy * 1e3 / changed_ticks;
    double plain = 0;
    for (int i = 0; i < changed_ticks; ++i)
        plain += time_seconds([&] {
            if (console->output_plain_text().size() != text.size()) std::abort();
        });
    c.plain_ms = plain * 1e3 / changed_ticks;
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    BenchApp app(argc, argv);
    Table table("bench_snapshots: the snapshot list");

    {
        BenchConsole console;
        fill_output(*console, 1 << 20);
        const double one_copy = console->output_plain_text().size() * 2.0;  // UTF-16
        const long long before = rss_bytes();
        const double s = time_seconds([&] {
            for (int i = 0; i < ticks; ++i) console->take_snapshot();
        });
        const long long after = rss_bytes();
        const double held = static_cast<double>(after - before);
        table.row("RSS growth, 1000 ticks over unchanged 1 MB (MiB)", fmt(held / MiB, 2),
                  fmt(one_copy / MiB, 2), fmt_ratio(held, one_copy), "<= one copy + 2 MiB");
        table.row("  distinct snapshot text held (MiB)", fmt(distinct_text_bytes(*console) / MiB, 2),
                  fmt(one_copy / MiB, 2), fmt_ratio(distinct_text_bytes(*console), one_copy), "1 copy");
        table.row("  entries in snapshot_history",
                  fmt_count(static_cast<double>(console->snapshot_history.size())), fmt_count(ticks), "-",
                  "info");
        table.row("  1000 ticks took (ms)", fmt(s * 1e3, 1), "-", "-", "info");
        table.note("baseline: one copy of the view text (1 Mi characters in UTF-16)");
    }

    for (const qsizetype chars : {qsizetype(1) << 20, qsizetype(10) << 20}) {
        const bool big = chars > (1 << 20);
        const TickCost c = tick_cost(chars, big ? 10 : 30, 1000);
        const std::string size = big ? "10 MB" : "1 MB";
        table.row("one tick, " + size + " output, changed (ms)", fmt(c.changed_ms, 2), fmt(c.copy_ms, 2),
                  fmt_ratio(c.changed_ms, c.copy_ms), "info (baseline: kept copy)");
        table.row("  of which flushing the one new line (ms)", fmt(c.flush_ms, 2), "-", "-", "info");
        table.row("  reading the view text alone, " + size + " (ms)", fmt(c.plain_ms, 2), fmt(c.copy_ms, 2),
                  fmt_ratio(c.plain_ms, c.copy_ms), "info (baseline: kept copy)");
        table.row("one tick, " + size + " output, unchanged (ms)", fmt(c.unchanged_ms, 4), fmt(c.copy_ms, 2),
                  fmt_ratio(c.unchanged_ms, c.copy_ms), "<< copy, size-independent");
    }
    return 0;
}
