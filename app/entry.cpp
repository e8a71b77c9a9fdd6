#include "app/entry.h"

#include "app/dual_window_console.h"
#include "core/descriptor_output.h"
#include "core/interpreter_thread.h"
#include "ui/accessibility_bus.h"
#include "ui/display_connection.h"
#include "ui/screen_reader_keys.h"

#include <QApplication>

#include <unistd.h>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

namespace corvane {

namespace {

QString last_platform_warning;
QString program_name;

// The program's own messages (Qt's among them) go to the standard error it was started
// with, never into the output window, which shows only what the user's lines write.
void say(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    descriptor_output::write_all(descriptor_output::program_stderr(), bytes.constData(),
                                 static_cast<std::size_t>(bytes.size()));
}

void program_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    say(qFormatLogMessage(type, context, message) + QLatin1Char('\n'));
    if (type == QtFatalMsg) std::abort();
}

// Until the application object exists, Qt's complaints are held back: when no window
// system can be reached, the user gets one clear line instead of a page of plugin
// diagnostics and an abort.
void startup_message_handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        if (type != QtDebugMsg) last_platform_warning = message;
        return;
    }
    QString reason = last_platform_warning.isEmpty() ? message : last_platform_warning;
    say(QStringLiteral("%1: cannot open its windows: no display available (%2)\n")
            .arg(program_name.isEmpty() ? QStringLiteral("corvane") : program_name, reason.simplified()));
    std::_Exit(1);
}

// The screen reader is asked about each key here, before any event filter: Qt's bridge
// filters at application level, and would otherwise ask first.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        return screen_reader_keys_.take(receiver, event) || QApplication::notify(receiver, event);
    }

private:
    ScreenReaderKeys screen_reader_keys_;
};

}  // namespace

int program_main(int argc, char** argv, const BuildProfile& profile) {
    // Before Qt starts threads of its own: signals go to the interpreter thread.
    route_signals_to_interpreter();
    // Descriptors 1 and 2 become the output window's before anything can write there.
    descriptor_output::capture();
    // The one argument is a path; nothing else on the command line means anything, so Qt
    // is not shown it either (it would take options such as -style for itself).
    std::optional<std::filesystem::path> startup_file;
    if (argc > 1) startup_file = std::filesystem::path(std::string(argv[1]));

    program_name = profile.program_name;
    // The window class, by which docks group and label the windows (the desktop entry's
    // StartupWMClass): each program its own. Its instance name says the same.
    const QByteArray window_class = "corvane-" + profile.program_name.toUtf8();
    QCoreApplication::setApplicationName(QString::fromUtf8(window_class));
    qInstallMessageHandler(startup_message_handler);
    char name_option[] = "-name";
    QByteArray instance = window_class;
    int qt_argc = 3;
    char* qt_argv[] = {argv[0], name_option, instance.data(), nullptr};
    Application app(qt_argc, qt_argv);
    qInstallMessageHandler(program_message_handler);
    keep_display_from_children();
    find_accessibility_bus_without_launcher();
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
        say(QStringLiteral("%1: %2\n").arg(profile.program_name, QString::fromLocal8Bit(e.what())));
        end_process(1);
    }
}

}  // namespace corvane
