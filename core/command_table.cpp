// The table of built-in commands and help rows (core/command_table.h). To add a command
// with help text, add its row here, at the place it is to be tried.
#include "core/command_table.h"

#include "core/console_core.h"
#include "core/line_kind.h"
#include "core/text_rules.h"

namespace corvane {

// Answers whether a row's group covers the program with this profile. Rows carry two such groups,
// one for running the command and one for listing its help, and each is asked about separately.
bool includes(Programs programs, const BuildProfile& profile) {
    switch (programs) {
        case Programs::none:
            return false;
        case Programs::all:
            return true;
        case Programs::with_script_commands:
            return profile.script_commands;
        case Programs::with_undo_and_gate:
            return profile.undo_and_gate;
    }
    // Reached only by a value outside the cases above, since each of them returns; such a row then
    // belongs to no program.
    return false;
}

// The handlers are written inside a member, so that they reach the host and the core's own
// steps (close, help).
std::span<const CommandRow> ConsoleCore::command_table() {
    using P = Programs;
    static constexpr CommandRow rows[] = {
        {QLatin1String("quit"), P::with_script_commands,
         [](ConsoleCore& core, const QStringList&, const QString&) {
             core.quit_flag_ = true;
             core.print_output(QStringLiteral("Quit signal received. Stopping execution."), LineTag::Info);
         },
         "Stops the currently running .cvn script.", P::with_script_commands},
        {QLatin1String("exit"), P::with_script_commands,
         [](ConsoleCore& core, const QStringList&, const QString&) {
             core.print_output(QStringLiteral("Exiting Corvane..."), LineTag::Info);
             core.stop_autosave_ = true;
             core.close();
         },
         "Closes Corvane.", P::all},
        {QLatin1String("link"), P::with_script_commands,
         [](ConsoleCore& core, const QStringList& args, const QString&) {
             if (args.isEmpty()) {
                 core.print_output(QStringLiteral("Usage: link <language>"), LineTag::Error);
                 return;
             }
             const QString language = args.front().toLower();
             if (language == QLatin1String("python")) {
                 core.linked_lang_ = language;
                 core.print_output(QStringLiteral("Linked to Python. You can now run Python code directly."),
                                   LineTag::Info);
             } else {
                 core.print_output(QStringLiteral("Unsupported link: ") + language, LineTag::Error);
             }
         },
         "Usage: link <language>. Example: link python. Routes future code to that language.",
         P::with_script_commands},
        {QLatin1String("run"), P::with_script_commands,
         [](ConsoleCore& core, const QStringList& args, const QString&) {
             if (args.isEmpty()) {
                 core.print_output(QStringLiteral("Usage: run <file.cvn>"), LineTag::Error);
                 return;
             }
             core.interpret_script_file(std::filesystem::path(args.front().toStdString()));
         },
         "Usage: run <file.cvn>. Executes a Corvane script file.", P::all},
        // Linked mode: every line that is none of the four commands above goes to Python.
        {QLatin1String(), P::with_script_commands,
         [](ConsoleCore& core, const QStringList&, const QString& line) {
             core.vars_.evaluate_line(line, QStringLiteral("Python error: "));
         },
         nullptr, P::none},
        {QLatin1String("help"), P::all,
         [](ConsoleCore& core, const QStringList& args, const QString&) { core.help_command(args); },
         "Usage: help [command]. Shows general or detailed help about a command.", P::all},
        {QLatin1String("credits"), P::all,
         [](ConsoleCore& core, const QStringList&, const QString&) {
             core.print_output(core.profile_.credits_line, LineTag::Info);
         },
         "Shows Corvane credits.", P::all},
        {QLatin1String("version"), P::all,
         [](ConsoleCore& core, const QStringList&, const QString&) {
             core.print_output(QStringLiteral("Corvane v1.0.0"), LineTag::Info);
         },
         "Shows Corvane version.", P::all},
        {QLatin1String("note"), P::all,
         [](ConsoleCore& core, const QStringList& args, const QString&) {
             if (args.isEmpty()) {
                 core.print_output(QStringLiteral("Usage: note <text>"), LineTag::Error);
                 return;
             }
             const QString text = args.join(QLatin1Char(' '));
             core.notes_.append(text);
             core.print_output(QStringLiteral("Note saved: ") + text, LineTag::None);
         },
         "Usage: note <text>. Saves text into notes.", P::all},
        {QLatin1String("note_load"), P::all,
         [](ConsoleCore& core, const QStringList&, const QString&) {
             if (core.notes_.isEmpty()) {
                 core.print_output(QStringLiteral("No notes saved."), LineTag::Error);
                 return;
             }
             for (const QString& note : core.notes_) core.print_output(note, LineTag::None);
         },
         "Loads all saved notes into the output.", P::all},
        {QLatin1String("note_clear"), P::all,
         [](ConsoleCore& core, const QStringList&, const QString&) {
             core.notes_.clear();
             core.print_output(QStringLiteral("All notes cleared."), LineTag::Info);
         },
         "Clears all saved notes.", P::all},
        {QLatin1String("random"), P::all,
         [](ConsoleCore& core, const QStringList& args, const QString&) {
             if (args.size() != 2) {
                 core.print_output(QStringLiteral("Usage: random <min> <max>"), LineTag::Error);
             } else if (const auto drawn = core.vars_.draw_random(args[0], args[1])) {
                 core.print_output(QStringLiteral("Random: ") + *drawn, LineTag::None);
             } else {
                 core.print_output(QStringLiteral("Invalid range"), LineTag::Error);
             }
         },
         "Usage: random <min> <max>. Generates a random integer.", P::all},
        {QLatin1String("colors"), P::all,
         [](ConsoleCore& core, const QStringList& args, const QString&) {
             core.host_.set_colors(!args.isEmpty() ? args[0] : QStringLiteral("lime"),
                                   args.size() > 1 ? args[1] : QStringLiteral("black"));
         },
         "Changes console foreground/background colors.", P::all},
        {QLatin1String("undo"), P::with_undo_and_gate,
         [](ConsoleCore& core, const QStringList&, const QString&) {
             if (core.host_.restore_snapshot())
                 core.print_output(QStringLiteral("Undo successful."), LineTag::Info);
             else
                 core.print_output(QStringLiteral("Nothing to undo."), LineTag::Error);
         },
         "Undoes the last console output change.", P::all},
        {QLatin1String("gate"), P::with_undo_and_gate,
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
         },
         "Logic gates. Usage: gate <and/or/xor/not> <values>.", P::all},

        // Words the catalogue documents that no program has as a command.
        {QLatin1String("input"), P::none, nullptr, "Opens an input dialog and captures text.", P::all},
        {QLatin1String("export"), P::none, nullptr, "Usage: export <file>. Saves console text to a file.",
         P::all},
        {QLatin1String("import"), P::none, nullptr,
         "Usage: import <file>. Loads a file and prints its contents.", P::all},
        {QLatin1String("website"), P::none, nullptr,
         "Usage: website <url>. Opens the given website in a browser.", P::all},
        {QLatin1String("request"), P::none, nullptr,
         "Usage: request <url>. Fetches a webpage and prints status + preview.", P::all},
        {QLatin1String("vars"), P::none, nullptr, "Prints all currently stored variables.", P::all},
        {QLatin1String("clear"), P::none, nullptr, "Clears the output window.", P::all},
        {QLatin1String("time"), P::none, nullptr, "Prints the current time.", P::all},
        {QLatin1String("math"), P::none, nullptr, "Usage: math <expression>. Evaluates a math expression.",
         P::all},
        {QLatin1String("list"), P::none, nullptr,
         "List block system. {list:start}...{list:end} wraps multiple commands.", P::all},
        {QLatin1String("chain"), P::none, nullptr,
         "Chain block system. [chain_start]... [chain_end_loop_number=n] loops commands.", P::all},
        {QLatin1String("window.create"), P::none, nullptr, "Creates a new window for text display/editing.",
         P::all},
        {QLatin1String("edit_window_contents"), P::none, nullptr,
         "Usage: edit_window_contents(text='...', allow_text_editing=True/False).", P::all},
        {QLatin1String("command_add"), P::none, nullptr, "Adds a custom command inside a .cvn file.", P::all},
        {QLatin1String("corvane_help_add"), P::none, nullptr,
         "Adds custom help text for a plugin or command.", P::all},
        {QLatin1String("delete plugin"), P::none, nullptr,
         "Usage: delete plugin (<name>). Removes a plugin from Corvane.", P::all},
        {QLatin1String("plugin info"), P::none, nullptr,
         "Usage: plugin info (<name>). Shows information about a loaded plugin.", P::all},
        {QLatin1String("anote"), P::none, nullptr, "Acts like print inside .cvn files, saves note text.",
         P::all},
    };
    return rows;
}

// Lists the names with help for this program, in table order. The handler is not looked at, so
// documented words without a command, such as "input", are included. With script_commands off,
// "quit" is left out but "exit" stays, because its help is for all programs.
QStringList help_keys(const BuildProfile& profile) {
    QStringList keys;
    for (const CommandRow& row : ConsoleCore::command_table())
        if (row.help && includes(row.help_in, profile)) keys.append(row.name);
    return keys;
}

// Lists the words this program really runs, in table order. A row needs a handler, which drops the
// words that are only documented, and a name, which drops the linked-mode row. With
// script_commands off and undo_and_gate on, quit, exit, link and run are missing while undo and
// gate are present.
QStringList command_words(const BuildProfile& profile) {
    QStringList words;
    for (const CommandRow& row : ConsoleCore::command_table())
        if (row.run && !row.name.isNull() && includes(row.command_in, profile)) words.append(row.name);
    return words;
}

}  // namespace corvane
