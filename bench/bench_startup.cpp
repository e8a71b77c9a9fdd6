// Start-up as a user sees it: from the start of the process to the last drawing into its
// windows before they settle, on a real X server (its own Xvfb), without a window manager
// and under openbox; and the memory of the program idle with both windows shown. Beside a
// bare Qt window (the floor of any Qt program here) and `xterm -e python3` (a terminal with
// the same Python, the peer a user compares with). Each start is a fresh process watched
// from the X server (bench/startup_watch.py, with the DAMAGE extension); the kinds take
// turns, round after round, and each figure is the median of its rounds.
//
//   bench_startup           the measurement
//   bench_startup --bare    a bare Qt window (one of the kinds measured)
//
// Needs Xvfb, openbox and python3-xlib (scripts/deps.sh installs them). xterm is not among
// the project's packages: install it by hand for its column (apt-get install xterm); without
// it that column says "-". The programs run in an empty folder, with a session bus of the
// benchmark's own, as on a desktop.
#include "bench/bench_common.h"

#include <QPlainTextEdit>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace corvane;
using namespace corvane::bench;
namespace fs = std::filesystem;

namespace {

constexpr int rounds = 7;

int bare_main(int argc, char** argv) {
    QApplication app(argc, argv);
    QPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("> "));
    edit.show();
    return app.exec();
}

std::string find_program(const char* name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string path = std::string(dir) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

pid_t spawn(const std::vector<std::string>& args, const char* out_path = "/dev/null") {
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int fd = ::open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(-pid, SIGTERM);
    ::kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

std::string read_all(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

struct Start {
    double ms = 0;
    double rss_mib = 0;
};

struct Kind {
    std::string name;
    int windows;
    std::string command;  // empty: not available here
    std::vector<Start> starts;
    int failed = 0;
};

double median_of(const std::vector<Start>& starts, double Start::*field) {
    std::vector<double> v;
    for (const Start& s : starts) v.push_back(s.*field);
    return v.empty() ? 0 : median(v);
}

void start_once(Kind& kind, const std::string& watch) {
    if (kind.command.empty()) return;
    const std::string out = read_all("/usr/bin/python3 " + watch + " " + std::to_string(kind.windows) + " " +
                                     kind.command + " 2>/dev/null");
    Start s;
    long long rss_kib = 0;
    if (std::sscanf(out.c_str(), "%lf %lld", &s.ms, &rss_kib) == 2) {
        s.rss_mib = rss_kib / 1024.0;
        kind.starts.push_back(s);
    } else {
        ++kind.failed;
    }
}

std::string shown(const Kind& kind, double Start::*field, double scale, int decimals) {
    if (kind.starts.empty()) return "-";
    return fmt(median_of(kind.starts, field) * scale, decimals);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--bare") == 0) return bare_main(argc, argv);

    Table table("bench_startup: start to both windows painted, on a real X server");
    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path build = self.parent_path().parent_path();
    const fs::path source = fs::path(CORVANE_SOURCE_DIR);
    const std::string watch = (source / "bench" / "startup_watch.py").string();
    const std::string xvfb = find_program("Xvfb"), openbox = find_program("openbox");
    const std::string xterm = find_program("xterm"), dbus = find_program("dbus-daemon");
    if (xvfb.empty() || !fs::exists(watch)) {
        table.note("WARNING: needs Xvfb and python3-xlib (scripts/deps.sh); nothing measured");
        return 0;
    }

    // A display of its own, never one in use.
    int number = 80;
    while (fs::exists("/tmp/.X" + std::to_string(number) + "-lock") ||
           fs::exists("/tmp/.X11-unix/X" + std::to_string(number)))
        ++number;
    const std::string display = ":" + std::to_string(number);
    const pid_t server =
        spawn({xvfb, display, "-noreset", "-nolisten", "tcp", "-screen", "0", "1920x1080x24"});
    for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(number)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");  // xcb, as a user starts it
    unsetenv("WAYLAND_DISPLAY");

    // A session bus of its own, as a desktop has one (without one, a program that asks for
    // it would start a bus of its own on the display and leave it behind).
    pid_t bus = -1;
    const fs::path scratch =
        fs::temp_directory_path() / ("corvane-bench-startup-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    if (!dbus.empty()) {
        const std::string address_file = (scratch / "bus-address").string();
        bus = spawn({dbus, "--session", "--nofork", "--print-address"}, address_file.c_str());
        std::string address;
        for (int i = 0; i < 100 && address.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            address = read_all("head -n1 " + address_file);
        }
        while (!address.empty() && (address.back() == '\n')) address.pop_back();
        if (!address.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    // An empty working folder: nothing there to find (icons, scripts).
    const fs::path folder = scratch / "work";
    fs::create_directories(folder);
    fs::current_path(folder);

    const std::string console = (build / "console").string();
    auto kinds = [&] {
        return std::vector<Kind>{
            {"console", 2, console, {}, 0},
            {"bare Qt window", 1, self.string() + " --bare", {}, 0},
            {"xterm -e python3", 1, xterm.empty() ? std::string() : xterm + " -e /usr/bin/python3", {}, 0},
        };
    };
    auto measure = [&](std::vector<Kind>& ks) {
        for (int r = 0; r < rounds; ++r)
            for (Kind& k : ks) start_once(k, watch);
    };

    std::vector<Kind> bare_x = kinds();
    measure(bare_x);
    std::vector<Kind> managed = kinds();
    pid_t manager = -1;
    if (!openbox.empty()) {
        manager = spawn({openbox, "--sm-disable"});
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        measure(managed);
        stop(manager);
    }
    stop(bus);
    stop(server);
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(scratch);

    const Kind &c = bare_x[0], &b = bare_x[1], &x = bare_x[2];
    auto ratio = [](const Kind& a, const Kind& base, double Start::*field) {
        if (a.starts.empty() || base.starts.empty()) return std::string("-");
        return fmt_ratio(median_of(a.starts, field), median_of(base.starts, field));
    };
    table.row("both windows painted, no window manager (ms)", shown(c, &Start::ms, 1, 1),
              shown(x, &Start::ms, 1, 1), ratio(c, x, &Start::ms), "<= 45 ms");
    table.row("  a bare Qt window, the floor (ms)", shown(b, &Start::ms, 1, 1), shown(c, &Start::ms, 1, 1),
              ratio(b, c, &Start::ms), "info");
    table.row("both windows painted under openbox (s)", shown(managed[0], &Start::ms, 1e-3, 3),
              shown(managed[2], &Start::ms, 1e-3, 3), ratio(managed[0], managed[2], &Start::ms), "<= 0.13 s");
    table.row("  a bare Qt window under openbox (s)", shown(managed[1], &Start::ms, 1e-3, 3),
              shown(managed[0], &Start::ms, 1e-3, 3), ratio(managed[1], managed[0], &Start::ms), "info");
    table.row("idle RSS, both windows shown (MiB)", shown(c, &Start::rss_mib, 1, 1),
              shown(x, &Start::rss_mib, 1, 1), ratio(c, x, &Start::rss_mib), "<= 35 MB");
    table.row("  a bare Qt window (MiB)", shown(b, &Start::rss_mib, 1, 1), shown(c, &Start::rss_mib, 1, 1),
              ratio(b, c, &Start::rss_mib), "info");
    table.note(
        "baseline: xterm -e /usr/bin/python3 (the Python the console embeds), its RSS with python3's;");
    table.note("medians of " + std::to_string(rounds) +
               " rounds, the kinds taking turns; painted = the last drawing");
    table.note("into the windows before 0.25 s without any (a blinking cursor does not count)");
    for (const std::vector<Kind>* ks : {&bare_x, &managed})
        for (const Kind& k : *ks)
            if (k.failed)
                table.note("WARNING: " + std::to_string(k.failed) + " starts of " + k.name + " failed");
    if (xterm.empty()) table.note("xterm is not installed (apt-get install xterm): its column is empty");
    return 0;
}
