// Find in the output with ten million lines in the log: the first match from the end, the
// count of all matches, and the longest the UI thread waits while the find bar counts, each
// beside the same search in a copy of the whole text (what searching the log's pieces
// spares), and the memory the matches take.
#include "bench_common.h"

#include "core/output_search.h"
#include "ui/find_bar.h"
#include "ui/views.h"

#include <QLineEdit>

using namespace corvane;
using namespace corvane::bench;

namespace {

constexpr int lines_in_log = 10'000'000;

// Every occurrence in a copy of the text, newest first, as a search that copies would.
qsizetype copy_and_count(const OutputLog& log, const QString& needle, qsizetype* first) {
    const QString text = log.text();
    const Qt::CaseSensitivity cs = search_case(needle);
    qsizetype count = 0;
    for (qsizetype limit = text.size(); limit >= needle.size();) {
        const qsizetype at = text.lastIndexOf(needle, limit - needle.size(), cs);
        if (at < 0) break;
        if (count == 0) *first = at;
        ++count;
        limit = at;
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    BenchApp app(argc, argv);
    Table table("bench_find: find in 10M lines of output, beside the same search in a copy of the text");
    BenchConsole console;
    settle(*console);
    OutputLog* log = console->output_text()->log();
    for (int done = 0; done < lines_in_log; done += 100'000) {
        for (int i = done; i < done + 100'000; ++i)
            log->append_line(QStringLiteral("line %1").arg(i), LineTag::None);
        settle(*console);
    }
    table.note("10,000,000 lines \"line <n>\": " + fmt(log->size() * 2 / MiB, 0) + " MiB of text (UTF-16)");

    // ---- the first match from the end ----
    struct First {
        const char* what;
        QString needle;
    };
    for (const First& f : {First{"1,000 lines from the end", QStringLiteral("line 9998999")},
                           First{"1M lines from the end", QStringLiteral("line 8999999")}}) {
        std::vector<double> ours, copy;
        for (int turn = 0; turn < 5; ++turn) {
            OutputSearch search(log);
            ours.push_back(time_seconds([&] {
                search.set_needle(f.needle);
                while (search.count() == 0 && search.work(8)) {
                }
            }));
            qsizetype first = -1;
            copy.push_back(time_seconds([&] { copy_and_count(*log, f.needle, &first); }));
        }
        table.row(std::string("first match: ") + f.what + " (ms)", fmt(median(ours) * 1e3, 2),
                  fmt(median(copy) * 1e3, 1), fmt_ratio(median(ours), median(copy)),
                  "<= 50 ms (baseline: copy, then search)");
    }

    // ---- the count of all matches ----
    for (const QString& needle : {QStringLiteral("77"), QStringLiteral("Line"), QStringLiteral("line")}) {
        OutputSearch search(log);
        const long long before = rss_bytes();
        const double s = time_seconds([&] {
            search.set_needle(needle);
            while (search.work(8)) {
            }
        });
        const long long rise = rss_bytes() - before;
        qsizetype first = -1;
        qsizetype copied = 0;
        const double copy_s = time_seconds([&] { copied = copy_and_count(*log, needle, &first); });
        if (copied != search.count()) table.note("WARNING: the counts differ");
        table.row("count all \"" + needle.toStdString() +
                      "\": " + fmt_count(static_cast<double>(search.count())) + " matches (s)",
                  fmt(s, 3), fmt(copy_s, 3), fmt_ratio(s, copy_s), "<= 1 s (baseline: copy, then search)");
        table.row("  memory rise per match (B)", fmt(search.count() ? rise / double(search.count()) : 0, 1),
                  "8.0", "-", "no more than the matches' positions");
    }

    // ---- the find bar counting, frame by frame ----
    {
        FindBar* bar = console->find_bar().data();
        bar->open();
        settle(*console);
        double count_s = 0;
        const double gap = largest_ui_gap_ms([&] {
            count_s = time_seconds([&] {
                bar->field()->setText(QStringLiteral("line"));
                while (!bar->search().done()) QApplication::processEvents();
            });
        });
        table.row("find bar: typing \"line\", counted 10M (s)", fmt(count_s, 2), "-", "-", "info");
        table.row("  longest the UI thread waited meanwhile (ms)", fmt(gap, 1), "16.7", fmt_ratio(gap, 16.7),
                  "<= 16 ms (a frame)");
        table.note("  the bar says: " + bar->count_text().toStdString());
    }
    return 0;
}
