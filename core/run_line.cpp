// One line from text to effect: the cake rule, then the table of built-in commands (with
// linked mode in its place among them), then plugins, then Python.
#include "core/command_table.h"
#include "core/console_core.h"
#include "core/line_kind.h"
#include "core/text_rules.h"

#include <exception>

namespace corvane {

void ConsoleCore::run_line(const QString& line) {
    if (closed()) return;
    submit([&] { interpret_line(line); });
}

void ConsoleCore::interpret_line(const QString& line) {
    check_interpreter_face();
    if (closed()) return;
    // The per-line namespace (a copy of the stored variables with `print` bound) is taken
    // by the evaluator itself when a line reaches Python; no command before that reads it.
    if (profile_.script_commands && is_cake_line(line)) {
        vars_.store_text(QStringLiteral("cake"), QStringLiteral("lie"));
        print_output(QStringLiteral("The cake is a lie"), LineTag::Info);
        return;
    }
    const QString command = command_word(line);
    if (command.isEmpty()) return;
    try {
        if (handle_command(command, line)) return;
        // A plugin: exact match of the lower-cased word, after every built-in command.
        if (auto plugin = plugins_.constFind(command); plugin != plugins_.cend()) {
            vars_.run_plugin(*plugin, command_args(line));
            return;
        }
        vars_.evaluate_line(line, QStringLiteral("Error: "));
    } catch (const std::exception& e) {
        print_output(QStringLiteral("Error: ") + QString::fromStdString(e.what()), LineTag::Error);
    }
}

// The built-in commands, tried in the order of their table (core/command_table.cpp); false
// when the line is none of them.
bool ConsoleCore::handle_command(const QString& command, const QString& line) {
    for (const CommandRow& c : command_table()) {
        if (!c.run || !includes(c.command_in, profile_)) continue;
        const bool applies = c.name.isNull() ? linked_lang_ == QLatin1String("python") : command == c.name;
        if (!applies) continue;
        c.run(*this, command_args(line), line);
        return true;
    }
    return false;
}

}  // namespace corvane
