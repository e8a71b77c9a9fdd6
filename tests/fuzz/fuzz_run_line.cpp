// Fuzzes the line interpreter on its own, without windows: whatever a line holds, it must
// still answer `version` afterwards. Mode byte 0 feeds lines, 1 feeds `random` bounds.
#include "builds/profile.h"
#include "core/console_core.h"
#include "core/text_rules.h"

#include <pybind11/embed.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace corvane;

namespace {

QTemporaryDir* program_folder = nullptr;

// The windows' side, as far as the interpreter asks for it: nothing to show or recolor,
// no snapshots.
class NoWindows : public ConsoleHost {
public:
    void output_appended() override {}
    void set_colors(const QString&, const QString&) override {}
    void close_windows() override {}
    bool restore_snapshot() override { return false; }
    std::filesystem::path program_folder() const override {
        return std::filesystem::path(::program_folder->path().toStdString());
    }
};

NoWindows host;
std::unique_ptr<ConsoleCore> console;
int inputs_on_console = 0;

QStringList output_lines() {
    QStringList lines = console->log().text().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

// Generated Python may call anything; this keeps it from touching the machine. Only what a
// fuzzer could plausibly stumble on matters: files, processes, sockets, sleeps, threads.
const char* guard = R"(
import sys, os
_blocked = ('os.system', 'os.exec', 'os.spawn', 'os.posix_spawn', 'os.fork', 'os.forkpty',
            'subprocess.', 'os.remove', 'os.unlink', 'os.rmdir', 'os.rename', 'os.truncate',
            'os.kill', 'os.killpg', 'shutil.', 'socket.', 'os.chmod', 'os.chown', 'os.mkdir',
            'os.link', 'os.symlink', 'ctypes.', 'os.putenv', 'os.unsetenv', 'time.sleep',
            '_thread.start_new_thread', 'os.chdir', 'os.utime', 'sys.setrecursionlimit',
            'signal.', 'os.startfile', 'webbrowser.')
_write = os.O_WRONLY | os.O_RDWR | os.O_CREAT | os.O_TRUNC | os.O_APPEND
def _guard(event, args):
    if event.startswith(_blocked):
        raise PermissionError('not while fuzzing: ' + event)
    if event == 'open':
        mode, flags = args[1], args[2]
        if (isinstance(mode, str) and any(c in mode for c in 'wax+')) or (isinstance(flags, int) and flags & _write):
            raise PermissionError('not while fuzzing: writing ' + str(args[0]))
sys.addaudithook(_guard)
)";

void fresh_console() {
    console.reset();
    console = std::make_unique<ConsoleCore>(console_profile(), host);
    console->load_plugins_and_bootup();
    inputs_on_console = 0;
}

void run(const QString& line) {
    try {
        console->run_line(line);
    } catch (const ExitRequest&) {
        // The real program ends here by design; the fuzzer just goes on.
    }
    if (console->closed()) fresh_console();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static int qt_argc = 1;
    static char* qt_argv[] = {(*argv)[0], nullptr};
    (void)argc;
    new QCoreApplication(qt_argc, qt_argv);
    ensure_python();
    {
        pybind11::gil_scoped_acquire gil;
        pybind11::exec(guard);
    }
    program_folder = new QTemporaryDir;
    fresh_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    if (data[0] % 2 == 0) {
        const QStringList lines = split_script_lines(text);
        for (qsizetype i = 0; i < lines.size() && i < 16; ++i) run(strip(lines[i]));
    } else {
        run(QStringLiteral("random ") + text);
    }
    QCoreApplication::processEvents();
    // Linked mode sends `version` to Python by design; only an unlinked console must answer.
    if (console->linked_language()) fresh_console();
    console->run_line(QStringLiteral("version"));
    const QStringList out = output_lines();
    if (out.isEmpty() || out.back() != QLatin1String("Corvane v1.0.0")) std::abort();
    if (++inputs_on_console >= 200) fresh_console();  // keeps the output log small
    return 0;
}
