// One line from text to effect: the cake rule, then the table of built-in commands (with
// linked mode in its place among them), then plugins, then Python.
#include "core/console_core.h"
#include "core/line_kind.h"
#include "core/text_rules.h"

#include <cstdint>
#include <exception>
#include <new>

namespace corvane {

namespace {

// Which builds have a command, named by the profile flag that brings it: the script
// commands are `console`'s, undo and gate `console-plain`'s.
enum class Builds : std::uint8_t { both, with_script_commands, with_undo_and_gate };

bool has(const BuildProfile& profile, Builds builds) {
    switch (builds) {
        case Builds::both:
            return true;
        case Builds::with_script_commands:
            return profile.script_commands;
        case Builds::with_undo_and_gate:
            return profile.undo_and_gate;
    }
    return false;
}

using CommandHandler = void (*)(ConsoleCore& core, const QStringList& args, const QString& line);

struct Command {
    // The command word. Null for the linked-mode step, which takes every line that reaches
    // it while linked mode is on.
    QLatin1String name;
    Builds builds;
    CommandHandler run;
};

}  // namespace

void ConsoleCore::run_line(const QString& line) {
    if (closed() || hand_over([&] { run_line(line); })) return;
    // The per-line namespace (a copy of the stored variables with `print` bound) is taken
    // by the evaluator itself when a line reaches Python; no command before that reads it.
    if (profile_.script_commands && is_cake_line(line)) {
        vars.store_text(QStringLiteral("cake"), QStringLiteral("lie"));
        print_output(QStringLiteral("The cake is a lie"), LineTag::Info);
        return;
    }
    const QString command = command_word(line);
    if (command.isEmpty()) return;
    try {
        if (handle_command(command, line)) return;
        // A plugin: exact match of the lower-cased word, after every built-in command.
        if (auto plugin = plugins.constFind(command); plugin != plugins.cend()) {
            vars.run_plugin(*plugin, command_args(line));
            return;
        }
        vars.evaluate_line(line, QStringLiteral("Error: "));
    } catch (const std::exception& e) {
        print_output(QStringLiteral("Error: ") + QString::fromStdString(e.what()), LineTag::Error);
    }
}

// The built-in commands, tried in the order of the table; false when the line is none of
// them. The help catalogue (help.cpp) is another table: its rows document words and give
// them no behaviour, and which program lists a row says nothing of which has the command.
bool ConsoleCore::handle_command(const QString& command, const QString& line) {
    // The handlers are written here, inside a member, so that they reach the host and the
    // core's own steps (close, help).
    static constexpr Command commands[] = {
        {QLatin1String("quit"), Builds::with_script_commands,
         [](ConsoleCore& core, const QStringList&, const QString&) {
             core.quit_flag = true;
             core.print_output(QStringLiteral("Quit signal received. Stopping execution."), LineTag::Info);
         }},
        {QLatin1String("exit"), Builds::with_script_commands,
         [](ConsoleCore& core, const QStringList&, const QString&) {
             core.print_output(QStringLiteral("Exiting Corvane..."), LineTag::Info);
             core.stop_autosave = true;
             core.close();
         }},
        {QLatin1String("link"), Builds::with_script_commands,
         [](ConsoleCore& core, const QStringList& args, const QString&) {
             if (args.isEmpty()) {
                 core.print_output(QStringLiteral("Usage: link <language>"), LineTag::Error);
                 return;
             }
             const QString language = args.front().toLower();
             if (language == QLatin1String("python")) {
                 core.linked_lang = language;
                 core.print_output(QStringLiteral("Linked to Python. You can now run Python code directly."),
                                   LineTag::Info);
             } else {
                 core.print_output(QStringLiteral("Unsupported link: ") + language, LineTag::Error);
             }
         }},
        {QLatin1String("run"), Builds::with_script_commands,
         [](ConsoleCore& core, const QStringList& args, const QString&) {
             if (args.isEmpty()) {
                 core.print_output(QStringLiteral("Usage: run <file.cvn>"), LineTag::Error);
                 return;
             }
             core.run_script_file(std::filesystem::path(args.front().toStdString()));
         }},
        // Linked mode: every line that is none of the four commands above goes to Python.
        {QLatin1String(), Builds::with_script_commands,
         [](ConsoleCore& core, const QStringList&, const QString& line) {
             core.vars.evaluate_line(line, QStringLiteral("Python error: "));
         }},
        {QLatin1String("help"), Builds::both,
         [](ConsoleCore& core, const QStringList& args, const QString&) { core.help_command(args); }},
        {QLatin1String("credits"), Builds::both,
         [](ConsoleCore& core, const QStringList&, const QString&) {
             core.print_output(core.profile_.credits_line, LineTag::Info);
         }},
        {QLatin1String("version"), Builds::both,
         [](ConsoleCore& core, const QStringList&, const QString&) {
             core.print_output(QStringLiteral("Corvane v1.0.0"), LineTag::Info);
         }},
        {QLatin1String("note"), Builds::both,
         [](ConsoleCore& core, const QStringList& args, const QString&) {
             if (args.isEmpty()) {
                 core.print_output(QStringLiteral("Usage: note <text>"), LineTag::Error);
                 return;
             }
             const QString text = args.join(QLatin1Char(' '));
             core.notes.append(text);
             core.print_output(QStringLiteral("Note saved: ") + text, LineTag::None);
         }},
        {QLatin1String("note_load"), Builds::both,
         [](ConsoleCore& core, const QStringList&, const QString&) {
             if (core.notes.isEmpty()) {
                 core.print_output(QStringLiteral("No notes saved."), LineTag::Error);
                 return;
             }
             for (const QString& note : core.notes) core.print_output(note, LineTag::None);
         }},
        {QLatin1String("note_clear"), Builds::both,
         [](ConsoleCore& core, const QStringList&, const QString&) {
             core.notes.clear();
             core.print_output(QStringLiteral("All notes cleared."), LineTag::Info);
         }},
        {QLatin1String("random"), Builds::both,
         [](ConsoleCore& core, const QStringList& args, const QString&) {
             if (args.size() != 2) {
                 core.print_output(QStringLiteral("Usage: random <min> <max>"), LineTag::Error);
             } else if (const auto drawn = core.vars.draw_random(args[0], args[1])) {
                 core.print_output(QStringLiteral("Random: ") + *drawn, LineTag::None);
             } else {
                 core.print_output(QStringLiteral("Invalid range"), LineTag::Error);
             }
         }},
        {QLatin1String("colors"), Builds::both,
         [](ConsoleCore& core, const QStringList& args, const QString&) {
             core.host_.set_colors(!args.isEmpty() ? args[0] : QStringLiteral("lime"),
                                   args.size() > 1 ? args[1] : QStringLiteral("black"));
         }},
        {QLatin1String("undo"), Builds::with_undo_and_gate,
         [](ConsoleCore& core, const QStringList&, const QString&) {
             if (core.host_.restore_snapshot())
                 core.print_output(QStringLiteral("Undo successful."), LineTag::Info);
             else
                 core.print_output(QStringLiteral("Nothing to undo."), LineTag::Error);
         }},
        {QLatin1String("gate"), Builds::with_undo_and_gate,
         [](ConsoleCore& core, const QStringList& args, const QString&) {
             if (args.size() < 2) {
                 core.print_output(QStringLiteral("Usage: gate <and/or/xor/not> <values>"), LineTag::Error);
             } else if (const auto result = evaluate_gate(args.front(), args.mid(1))) {
                 core.print_output(QStringLiteral("Gate result: ") +
                                       (*result ? QStringLiteral("True") : QStringLiteral("False")),
                                   LineTag::None);
             } else {
                 core.print_output(QStringLiteral("Unknown gate type"), LineTag::Error);
             }
         }},
    };

    for (const Command& c : commands) {
        if (!has(profile_, c.builds)) continue;
        const bool applies = c.name.isNull() ? linked_lang == QLatin1String("python") : command == c.name;
        if (!applies) continue;
        c.run(*this, command_args(line), line);
        return true;
    }
    return false;
}

}  // namespace corvane
