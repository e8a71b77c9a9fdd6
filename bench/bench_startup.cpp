// Start-up: from the moment a process is asked for (fork + exec of this same program) to
// the first paint of the console view, beside a bare plain text window and beside a bare
// window that also starts the interpreter. Each start is a fresh process; the parent takes
// the median of a few starts of each kind.
//
//   bench_startup                      the measurement (parent)
//   bench_startup --child KIND T0_NS   one start; KIND is console, bare or bare+python
#include "bench/bench_common.h"
#include "ui/views.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <sys/wait.h>
#include <algorithm>
#include <cstring>
#include <ctime>

using namespace corvane;
using namespace corvane::bench;

namespace {

constexpr int starts_per_kind = 5;

long long monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1'000'000'000ll + ts.tv_nsec;
}

// Notes the first paint of a widget and ends the wait for it.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && painted_ns == 0) {
            const bool r = QObject::eventFilter(watched, event);
            painted_ns = monotonic_ns();  // the paint event is delivered right after this
            QTimer::singleShot(0, [] { QApplication::exit(0); });
            return r;
        }
        return QObject::eventFilter(watched, event);
    }
    long long painted_ns = 0;
};

struct StartFigures {
    double exec_to_paint_ms = 0;
    double exec_to_main_ms = 0;
    double peak_rss_mib = 0;
};

int child_main(int argc, char** argv, long long main_ns) {
    const std::string kind = argv[2];
    const long long t0 = std::atoll(argv[3]);
    int qt_argc = 1;
    BenchApp app(qt_argc, argv);
    (void)argc;
    FirstPaint watch;
    std::unique_ptr<BenchConsole> console;
    std::unique_ptr<QPlainTextEdit> bare;
    if (kind == "console") {
        console = std::make_unique<BenchConsole>();
        (*console)->console_text()->viewport()->installEventFilter(&watch);
    } else {
        if (kind == "bare+python") ensure_python();
        bare = std::make_unique<QPlainTextEdit>();
        bare->viewport()->installEventFilter(&watch);
        bare->show();
    }
    QTimer::singleShot(30'000, [] { QApplication::exit(1); });
    if (watch.painted_ns == 0 && app.app.exec() != 0) return 1;
    StartFigures f;
    f.exec_to_paint_ms = (watch.painted_ns - t0) / 1e6;
    f.exec_to_main_ms = (main_ns - t0) / 1e6;
    f.peak_rss_mib = peak_rss_bytes() / MiB;
    std::printf("%.3f %.3f %.3f\n", f.exec_to_paint_ms, f.exec_to_main_ms, f.peak_rss_mib);
    std::fflush(stdout);
    // The interpreter and the windows need no orderly end here.
    _exit(0);
}

bool start_once(const char* kind, StartFigures* out) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const long long t0 = monotonic_ns();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        const std::string t0_text = std::to_string(t0);
        char* args[] = {const_cast<char*>("bench_startup"), const_cast<char*>("--child"),
                        const_cast<char*>(kind), const_cast<char*>(t0_text.c_str()), nullptr};
        execv("/proc/self/exe", args);
        _exit(127);
    }
    close(fds[1]);
    char buf[256] = {};
    size_t got = 0;
    for (ssize_t n; got < sizeof buf - 1 && (n = read(fds[0], buf + got, sizeof buf - 1 - got)) > 0;)
        got += static_cast<size_t>(n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    return std::sscanf(buf, "%lf %lf %lf", &out->exec_to_paint_ms, &out->exec_to_main_ms,
                       &out->peak_rss_mib) == 3;
}

// Median of each figure over several starts; false when a start failed.
bool measure(const char* kind, StartFigures* median) {
    std::vector<double> paint, to_main, rss;
    for (int i = 0; i < starts_per_kind; ++i) {
        StartFigures f;
        if (!start_once(kind, &f)) return false;
        paint.push_back(f.exec_to_paint_ms);
        to_main.push_back(f.exec_to_main_ms);
        rss.push_back(f.peak_rss_mib);
    }
    auto mid = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    *median = {mid(paint), mid(to_main), mid(rss)};
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const long long main_ns = monotonic_ns();
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return child_main(argc, argv, main_ns);

    use_offscreen_unless_set();  // inherited by the children
    Table table("bench_startup: process start to first paint of the console view");
    StartFigures console, bare, bare_py;
    const bool ok =
        measure("bare", &bare) && measure("bare+python", &bare_py) && measure("console", &console);
    if (!ok) {
        table.note("WARNING: a child start failed");
        return 1;
    }
    table.row("start to first console paint (ms, median of 5)", fmt(console.exec_to_paint_ms, 1),
              fmt(bare.exec_to_paint_ms, 1), fmt_ratio(console.exec_to_paint_ms, bare.exec_to_paint_ms),
              "info (baseline: bare text window)");
    table.row("  beside a bare window + interpreter start (ms)", fmt(console.exec_to_paint_ms, 1),
              fmt(bare_py.exec_to_paint_ms, 1), fmt_ratio(console.exec_to_paint_ms, bare_py.exec_to_paint_ms),
              "info");
    table.row("  of which fork + exec + loading to main() (ms)", fmt(console.exec_to_main_ms, 1),
              fmt(bare.exec_to_main_ms, 1), fmt_ratio(console.exec_to_main_ms, bare.exec_to_main_ms), "info");
    table.row("peak RSS at first paint (MiB)", fmt(console.peak_rss_mib, 1), fmt(bare.peak_rss_mib, 1),
              fmt_ratio(console.peak_rss_mib, bare.peak_rss_mib), "info (baseline: bare text window)");
    table.row("  beside a bare window + interpreter start (MiB)", fmt(console.peak_rss_mib, 1),
              fmt(bare_py.peak_rss_mib, 1), fmt_ratio(console.peak_rss_mib, bare_py.peak_rss_mib), "info");
    return 0;
}
