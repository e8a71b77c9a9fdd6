#include "core/console_core.h"
#include "core/line_kind.h"
#include "core/script_file.h"
#include "core/text_rules.h"

namespace corvane {

void ConsoleCore::load_plugins_and_bootup() {
    submit([&] { interpret_scan(); });
}

void ConsoleCore::interpret_scan() {
    check_interpreter_face();
    std::error_code ec;
    std::filesystem::directory_iterator entries(host_.program_folder(), ec);
    if (ec) return;  // a folder that cannot be listed holds nothing to scan
    // Entries in the order the platform lists them; no sorting, no subfolders.
    for (const std::filesystem::directory_iterator end; entries != end; entries.increment(ec)) {
        if (closed()) return;
        const std::filesystem::path entry = entries->path();
        const std::filesystem::path file = entry.filename();
        const std::string& name = file.native();
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".cvn") != 0) continue;
        const ScriptText script = read_script_text(entry);
        if (!script.ok) {
            print_output(QStringLiteral("Failed to load %1: %2")
                             .arg(display_path(file), QString::fromStdString(script.error)),
                         LineTag::Error);
            continue;
        }
        switch (scan_marker(script.text)) {
            case ScanMarker::Exec:
                // Already read whole and decoded for the marker, and the scan runs outside
                // every script, so the runner's own checks and read would only repeat.
                run_script_text(script.text);
                break;
            case ScanMarker::Plug:
                print_output(QStringLiteral("Loaded plugin: ") + display_path(file), LineTag::Info);
                break;
            case ScanMarker::None:
                break;
        }
    }
}

void ConsoleCore::run_python_startup() {
    submit([&] {
        // The one thing the interpreter has to say before anything runs: an active virtual
        // environment that it cannot use. Said here, in the first work handed to its thread,
        // once it has started: the windows did not wait for it.
        if (const QString& notice = python_environment_notice(); !notice.isEmpty())
            print_output(notice, LineTag::Info);
        if (!closed()) vars_.run_python_startup(QStringLiteral("Error: "));
    });
}

void ConsoleCore::start(const std::optional<std::filesystem::path>& startup_file,
                        const std::function<void()>& after_scan) {
    check_ui_face();
    run_python_startup();
    if (closed()) return;
    load_plugins_and_bootup();
    if (closed()) return;
    if (after_scan) after_scan();
    if (startup_file) run_startup_file(*startup_file);
}

void ConsoleCore::run_startup_file(const std::filesystem::path& path) {
    check_ui_face();
    if (closed() || path.empty()) return;
    const std::string& raw = path.native();
    std::error_code ec;
    // Exactly ".cvn" at the end and something at the path (a folder counts too).
    if (raw.size() >= 4 && raw.compare(raw.size() - 4, 4, ".cvn") == 0 && std::filesystem::exists(path, ec))
        run_script_file(path);
}

}  // namespace corvane
