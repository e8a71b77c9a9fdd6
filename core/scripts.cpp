#include "core/console_core.h"
#include "core/line_kind.h"
#include "core/script_file.h"
#include "core/text_rules.h"

namespace corvane {

namespace {

// Counts a run in progress for the nesting bound, also when an exit request unwinds it.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

}  // namespace

void ConsoleCore::run_script_file(const std::filesystem::path& path) {
    submit([&] { interpret_script_file(path); });
}

void ConsoleCore::interpret_script_file(const std::filesystem::path& path) {
    check_interpreter_face();
    std::error_code ec;
    // No file name holds a NUL character, so such a path names nothing; the system itself
    // would cut it there and look at another file.
    if (path.native().find('\0') != std::string::npos || !std::filesystem::exists(path, ec)) {
        print_output(QStringLiteral("File not found: ") + display_path(path), LineTag::Error);
        return;
    }
    if (script_depth_ >= max_script_depth) {
        print_output(QStringLiteral("Error: scripts are nested too deeply (more than %1 levels)")
                         .arg(max_script_depth),
                     LineTag::Error);
        return;
    }
    ScriptText script = read_script_text(path);
    if (!script.ok) {
        print_output(QStringLiteral("Error: ") + QString::fromStdString(script.error), LineTag::Error);
        return;
    }
    run_script_text(script.text);
}

void ConsoleCore::run_script_text(const QString& text) {
    DepthGuard depth(script_depth_);
    quit_flag_ = false;
    LineReader reader(text);
    QStringView raw;
    while (reader.next(&raw)) {
        if (quit_flag_ || closed()) return;
        // A Ctrl+C during a line that did not look at it (a command, C code) stops the
        // script here, before its next line.
        check_console_interrupt();
        const ScriptLine line = classify_script_line(raw);
        switch (line.kind) {
            case ScriptLineKind::Blank:
            case ScriptLineKind::Comment:
                break;
            case ScriptLineKind::Boot:
            case ScriptLineKind::Ordinary:
                interpret_line(line.text);
                break;
            case ScriptLineKind::Plug:
                plugins_.insert(line.text, QStringLiteral("# plugin placeholder for ") + line.text);
                plugin_help_.insert(line.text, QStringLiteral("Custom plugin loaded from .cvn file."));
                print_output(QStringLiteral("Plugin loaded: ") + line.text, LineTag::Info);
                break;
        }
    }
}

}  // namespace corvane
