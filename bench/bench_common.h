// Shared helpers of the benchmarks: platform set-up, a console on a private empty program
// folder, clocks, memory readings and the result table.
//
// Every benchmark prints rows "figure | value | baseline | ratio | goal", where the baseline
// is measured in the same run, so that a figure is always read beside its yardstick.
#pragma once

#include "app/dual_window_console.h"
#include "builds/profile.h"
#include "core/descriptor_output.h"
#include "core/interpreter_thread.h"

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace corvane::bench {

// Headless unless the caller chose a platform.
inline void use_offscreen_unless_set() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Descriptors 1 and 2 as the programs have them (one terminal, read into the output
// window) and signals routed to the interpreter; the table goes on to the output the
// benchmark was started with.
inline void capture_output_as_the_programs_do() {
    route_signals_to_interpreter();
    std::fflush(nullptr);
    descriptor_output::capture();
    stdout = ::fdopen(::dup(descriptor_output::program_stdout()), "w");
}

// ---- clocks --------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <class F>
double time_seconds(F&& f) {
    const auto start = Clock::now();
    f();
    return seconds_since(start);
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The largest gap between the ticks of a 2 ms timer on the UI thread while `work` runs:
// how long the UI thread was kept from its event loop.
template <class Work>
double largest_ui_gap_ms(Work work) {
    QTimer timer;
    timer.setInterval(2);
    std::vector<Clock::time_point> ticks;
    QObject::connect(&timer, &QTimer::timeout, [&] { ticks.push_back(Clock::now()); });
    timer.start();
    ticks.push_back(Clock::now());
    work();
    ticks.push_back(Clock::now());
    timer.stop();
    double gap = 0;
    for (size_t i = 1; i < ticks.size(); ++i)
        gap = std::max(gap, std::chrono::duration<double, std::milli>(ticks[i] - ticks[i - 1]).count());
    return gap;
}

// ---- memory --------------------------------------------------------------------------

// Resident set now, in bytes, after handing free heap pages back to the system.
inline long long rss_bytes() {
    malloc_trim(0);
    long long pages_total = 0, pages_resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &pages_total, &pages_resident) != 2) pages_resident = 0;
        std::fclose(f);
    }
    return pages_resident * sysconf(_SC_PAGESIZE);
}

// High-water mark of the resident set, in bytes.
inline long long peak_rss_bytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

constexpr double MiB = 1024.0 * 1024.0;

// ---- the console ---------------------------------------------------------------------

// A console whose start-up scan reads an empty folder of its own, with the snapshot task
// pushed out of the way so that no tick lands inside a measurement.
struct BenchConsole {
    explicit BenchConsole(bool show_windows = true,
                          std::chrono::milliseconds snapshot_period = std::chrono::hours(24)) {
        folder.setAutoRemove(true);
        ConsoleOptions options;
        options.program_folder = std::filesystem::path(folder.path().toStdString());
        options.snapshot_period = snapshot_period;
        options.show_windows = show_windows;
        console = std::make_unique<DualWindowConsole>(console_profile(), std::nullopt, options);
    }
    DualWindowConsole* operator->() { return console.get(); }
    DualWindowConsole& operator*() { return *console; }

    QTemporaryDir folder;
    std::unique_ptr<DualWindowConsole> console;
};

// Pending output goes into the view and every posted event (repaints included) runs.
inline void settle(DualWindowConsole& console) {
    console.sync_output_view();
    QApplication::processEvents();
    QApplication::processEvents();
}

// ---- the table -----------------------------------------------------------------------

inline std::string fmt(double v, int decimals = 1) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Large counts with thousands separators, for rates and line counts.
inline std::string fmt_count(double v) {
    const long long n = static_cast<long long>(v + 0.5);
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

inline std::string fmt_ratio(double value, double baseline) {
    if (baseline == 0) return "-";
    return fmt(value / baseline, 2) + "x";
}

struct Table {
    // run_all.sh prints the column header once for all benchmarks and sets
    // CORVANE_BENCH_NO_HEADER; run alone, a benchmark prints its own.
    explicit Table(const std::string& title) {
        print_title(title);
        if (!std::getenv("CORVANE_BENCH_NO_HEADER")) header();
    }

    static void print_title(const std::string& title) {
        std::printf("\n== %s\n", title.c_str());
        std::fflush(stdout);
    }

    // One row; printed at once so that a long run shows its progress.
    void row(const std::string& figure, const std::string& value, const std::string& baseline,
             const std::string& ratio, const std::string& goal) {
        std::printf("%-54s | %16s | %16s | %8s | %s\n", figure.c_str(), value.c_str(), baseline.c_str(),
                    ratio.c_str(), goal.c_str());
        std::fflush(stdout);
    }

    static void header() {
        std::printf("%-54s | %16s | %16s | %8s | %s\n", "figure", "value", "baseline", "ratio", "goal");
        std::printf("%s\n", std::string(54 + 3 + 16 + 3 + 16 + 3 + 8 + 3 + 24, '-').c_str());
        std::fflush(stdout);
    }

    void note(const std::string& text) {
        std::printf("   %s\n", text.c_str());
        std::fflush(stdout);
    }
};

// The headless platform chatters about window features it lacks; that is not news here.
inline void quiet_platform_messages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints")) ||
        message.contains(QLatin1String("XDG_RUNTIME_DIR")))
        return;
    if (type == QtDebugMsg) return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type == QtFatalMsg) std::abort();
}

// Starts the Qt side the same way in every benchmark.
struct BenchApp {
    BenchApp(int& argc, char** argv) : app((prepare(), argc), argv) { app.setQuitOnLastWindowClosed(false); }
    static void prepare() {
        use_offscreen_unless_set();
        qInstallMessageHandler(quiet_platform_messages);
    }
    QApplication app;
};

}  // namespace corvane::bench
