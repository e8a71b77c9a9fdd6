// Script files run by `run`, beside the same lines handed to run_line one by one; and the
// memory a very large script takes while it runs (measured in a fresh child process, since
// the peak resident set is a high-water mark of the whole process).
#include "bench/bench_common.h"
#include "core/text_rules.h"
#include "ui/views.h"

#include <QStringList>

#include <sys/wait.h>

using namespace corvane;
using namespace corvane::bench;

namespace {

constexpr int mixed_lines = 100'000;
constexpr long long big_script_bytes = 100ll * 1024 * 1024;

// Ten kinds of line in turn: commands, Python lines (repeated and unique), comments,
// blanks and a boot line.
std::string mixed_line(int i) {
    const std::string n = std::to_string(i);
    switch (i % 10) {
        case 0:
            return "version";
        case 1:
            return "note saved line " + n;
        case 2:
            return "x = x + 1";
        case 3:
            return "# comment " + n;
        case 4:
            return "y = " + n + " * 2";
        case 5:
            return "";
        case 6:
            return "x";
        case 7:
            return "   # an indented comment";
        case 8:
            return "bootup: z = " + n;
        default:
            return "total = x + y";
    }
}

struct BigResult {
    double seconds = 0;
    double peak_growth = 0;  // bytes above the resident set before the run
    double rss_before = 0;
    double output_lines = 0;
};

// Runs in a child created before anything else starts: a console, then `run` of the big file.
BigResult run_big_script(int argc, char** argv, const std::filesystem::path& path) {
    BenchApp app(argc, argv);
    BenchConsole console;
    settle(*console);
    BigResult r;
    r.rss_before = static_cast<double>(rss_bytes());
    const QString line = QStringLiteral("run ") + QString::fromStdString(path.string());
    r.seconds = time_seconds([&] {
        console->run_line(line);
        settle(*console);
    });
    r.peak_growth = static_cast<double>(peak_rss_bytes()) - r.rss_before;
    r.output_lines = static_cast<int>(console->output_log().line_count()) - 1;
    return r;
}

std::filesystem::path write_big_script(const std::filesystem::path& folder) {
    const auto path = folder / "big.cvn";
    std::ofstream out(path, std::ios::binary);
    long long written = 0;
    char buf[128];
    for (long long i = 0; written < big_script_bytes; ++i) {
        int n;
        if (i % 100'000 == 0)
            n = std::snprintf(buf, sizeof buf, "version\n");
        else
            n = std::snprintf(buf, sizeof buf,
                              "# comment line %09lld of a very large script file ..........\n", i);
        out.write(buf, n);
        written += n;
    }
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    // The large script first, in a child forked while this process is still small and has
    // no threads; its figures come back through a pipe.
    QTemporaryDir big_dir;
    const auto big_path = write_big_script(std::filesystem::path(big_dir.path().toStdString()));
    const double big_size = static_cast<double>(std::filesystem::file_size(big_path));
    BigResult big;
    int fds[2];
    if (pipe(fds) != 0) return 1;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const BigResult r = run_big_script(argc, argv, big_path);
        if (write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    const bool got = read(fds[0], &big, sizeof big) == static_cast<ssize_t>(sizeof big);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::filesystem::remove(big_path);

    BenchApp app(argc, argv);
    Table table("bench_scripts: script files run by `run`");

    QTemporaryDir dir;
    const auto script = std::filesystem::path(dir.path().toStdString()) / "mixed.cvn";
    QStringList direct_lines;  // what the script runner hands to run_line, worked out beforehand
    {
        std::ofstream out(script, std::ios::binary);
        out << "x = 0\n";
        direct_lines.append(QStringLiteral("x = 0"));
        for (int i = 1; i < mixed_lines; ++i) {
            const std::string l = mixed_line(i);
            out << l << '\n';
            const ScriptLine sl = classify_script_line(QString::fromStdString(l));
            if (sl.kind == ScriptLineKind::Ordinary || sl.kind == ScriptLineKind::Boot)
                direct_lines.append(sl.text);
        }
    }

    double script_s = 0, direct_s = 0;
    QString script_total, direct_total;
    {
        BenchConsole console;
        settle(*console);
        const QString line = QStringLiteral("run ") + QString::fromStdString(script.string());
        script_s = time_seconds([&] {
            console->run_line(line);
            settle(*console);
        });
        script_total = console->vars().str_of(QStringLiteral("total")).value_or(QStringLiteral("?"));
    }
    {
        BenchConsole console;
        settle(*console);
        direct_s = time_seconds([&] {
            for (const QString& l : direct_lines) console->run_line(l);
            settle(*console);
        });
        direct_total = console->vars().str_of(QStringLiteral("total")).value_or(QStringLiteral("?"));
    }
    table.row("run of 100k mixed lines (lines/s)", fmt_count(mixed_lines / script_s),
              fmt_count(mixed_lines / direct_s), fmt_ratio(direct_s, script_s), "info");
    table.row("  script time / same lines via run_line", fmt(script_s, 3) + " s", fmt(direct_s, 3) + " s",
              fmt(script_s / direct_s, 2), "~1.0 (reading is cheap)");
    table.note("baseline feeds run_line only the " + fmt_count(direct_lines.size()) +
               " lines that are not comments or blanks");
    if (script_total != direct_total)
        table.note("WARNING: results differ: " + script_total.toStdString() + " vs " +
                   direct_total.toStdString());

    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        table.note("WARNING: the 100 MB script child failed");
    } else {
        table.row("run of a 100 MB comment script: peak RSS growth (MiB)", fmt(big.peak_growth / MiB, 1),
                  fmt(big_size / MiB, 1), fmt(big.peak_growth / big_size, 2) + "x", "<= 3x file size");
        table.row("  its run time (MB/s of script)", fmt(big_size / MiB / big.seconds, 1), "-", "-", "info");
        table.row("  RSS before the run (MiB)", fmt(big.rss_before / MiB, 1), "-", "-", "info");
    }
    return 0;
}
