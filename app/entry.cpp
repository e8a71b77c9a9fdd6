#include "app/entry.h"

#include "app/dual_window_console.h"
#include "core/interpreter_thread.h"

#include <QApplication>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

namespace corvane {

namespace {

QString last_platform_warning;

// Until the application object exists, Qt's complaints are held back: when no window
// system can be reached, the user gets one clear line instead of a page of plugin
// diagnostics and an abort.
void startup_message_handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        if (type != QtDebugMsg) last_platform_warning = message;
        return;
    }
    QString reason = last_platform_warning.isEmpty() ? message : last_platform_warning;
    std::fprintf(
        stderr, "%s: cannot open its windows: no display available (%s)\n",
        qPrintable(QCoreApplication::applicationName().isEmpty() ? QStringLiteral("corvane")
                                                                 : QCoreApplication::applicationName()),
        qPrintable(reason.simplified()));
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

int program_main(int argc, char** argv, const BuildProfile& profile) {
    // Before Qt starts threads of its own: signals go to the interpreter thread.
    route_signals_to_interpreter();
    // The one argument is a path; nothing else on the command line means anything, so Qt
    // is not shown it either (it would take options such as -style for itself).
    std::optional<std::filesystem::path> startup_file;
    if (argc > 1) startup_file = std::filesystem::path(std::string(argv[1]));

    QCoreApplication::setApplicationName(profile.program_name);
    QtMessageHandler previous = qInstallMessageHandler(startup_message_handler);
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication app(qt_argc, qt_argv);
    qInstallMessageHandler(previous);
    app.setQuitOnLastWindowClosed(false);  // the output window alone decides the end

    try {
        DualWindowConsole console(profile, startup_file);
        console.run();
        // The windows are gone. The interpreter ends as python3 does at the end of a script,
        // with the stored variables still there as its globals: non-daemon threads are
        // waited for, atexit handlers run, open files are flushed and closed.
        end_process(0);
    } catch (const ExitRequest& request) {
        // The console ends the run itself where a request arises; this is the last boundary
        // before the request could leave the program.
        end_process(request.status);
    } catch (const std::exception& e) {
        // Nothing ordinary leaves the console; should anything do so all the same, the user
        // gets its reason rather than an abort.
        std::fprintf(stderr, "%s: %s\n", qPrintable(profile.program_name), e.what());
        end_process(1);
    }
}

}  // namespace corvane
