#include "app/dual_window_console.h"
#include "interpreter/script_file.h"
#include "interpreter/text_rules.h"

namespace corvane {

void DualWindowConsole::load_plugins_and_bootup() {
    std::error_code ec;
    std::filesystem::directory_iterator entries(program_folder(), ec);
    if (ec) return;  // a folder that cannot be listed holds nothing to scan
    // Entries in the order the platform lists them; no sorting, no subfolders.
    for (const std::filesystem::directory_iterator end; entries != end; entries.increment(ec)) {
        if (closed_) return;
        const std::filesystem::path entry = entries->path();
        const std::filesystem::path file = entry.filename();
        const std::string& name = file.native();
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".cvn") != 0) continue;
        const ScriptText script = read_script_text(entry);
        if (!script.ok) {
            print_output(QStringLiteral("Failed to load %1: %2")
                             .arg(display_path(file), QString::fromStdString(script.error)),
                         QStringLiteral("error"));
            continue;
        }
        switch (scan_marker(script.text)) {
            case ScanMarker::Exec:
                // Already read whole and decoded for the marker, and the scan runs outside
                // every script, so the runner's own checks and read would only repeat.
                run_script_text(script.text);
                break;
            case ScanMarker::Plug:
                print_output(QStringLiteral("Loaded plugin: ") + display_path(file), QStringLiteral("info"));
                break;
            case ScanMarker::None:
                break;
        }
    }
}

}  // namespace corvane
