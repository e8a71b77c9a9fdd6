// Soak: a headless console runs 1,000,000 mixed lines (commands, Python, errors, scripts)
// and its memory must stay flat apart from what the lines keep. The output view keeps
// every line by design, so at each checkpoint the view is emptied before the resident set
// is read; what is left growing would be a leak.
#include "bench_common.h"

#include "ui/views.h"

#include <QCoreApplication>

using namespace corvane;
using namespace corvane::bench;

int main(int argc, char** argv) {
    BenchApp app(argc, argv);
    const long total = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    BenchConsole console(false);
    const auto script = std::filesystem::path(console.folder.path().toStdString()) / "soak.cvn";
    {
        std::ofstream out(script);
        out << "# a small script\nbootup: version\ny = [i * i for i in range(20)]\nplug: soaked\n1/0\n";
    }
    const QString run_script = QStringLiteral("run ") + QString::fromStdString(script.string());
    const QString lines[] = {
        QStringLiteral("version"),
        QStringLiteral("x = x + 1"),
        QStringLiteral("1/0"),
        QStringLiteral("random 1 1000000"),
        QStringLiteral("help note"),
        QStringLiteral("note soak"),
        QStringLiteral("note_clear"),
        QStringLiteral("s = 'abc' * 100"),
        QStringLiteral("print(s[:10], 'info')"),
        QStringLiteral("undefined_name"),
        QStringLiteral("def f(a): return a * 2"),
        QStringLiteral("f(x)"),
        QStringLiteral("colors lime black"),
        QStringLiteral("colors nosuchcolour"),
        QStringLiteral("gate and 1 1"),
        run_script,
        QStringLiteral("cake = 'lie'"),
        QStringLiteral("[1, 2, 3"),
    };
    constexpr int kinds = sizeof lines / sizeof lines[0];
    console->run_line(QStringLiteral("x = 0"));

    Table table("soak: " + fmt_count(static_cast<double>(total)) + " mixed lines through run_line");
    const long checkpoint = total / 10;
    long long first_rss = 0;
    const auto start = Clock::now();
    for (long i = 0; i < total; ++i) {
        console->run_line(lines[i % kinds]);
        if ((i + 1) % checkpoint == 0) {
            console->output_text()->replace_all(QString());  // the view's own growth is not a leak
            QCoreApplication::processEvents();
            const long long rss = rss_bytes();
            if (!first_rss) first_rss = rss;
            table.row("RSS after " + fmt_count(static_cast<double>(i + 1)) + " lines (MiB)", fmt(rss / MiB),
                      fmt(first_rss / MiB),
                      fmt_ratio(static_cast<double>(rss), static_cast<double>(first_rss)),
                      "flat (vs first checkpoint)");
        }
    }
    const double seconds = seconds_since(start);
    table.row("lines per second", fmt_count(total / seconds), "-", "-", "info");
    table.row("stored variables at the end", fmt_count(static_cast<double>(console->vars().size())), "-", "-",
              "info");
    return 0;
}
