#include "core/console_core.h"
#include "core/text_rules.h"

#include <QSet>

namespace corvane {

namespace {

struct HelpRow {
    const char* key;
    const char* text;
    bool console_only;
};

// The catalogue documents more words than either program has commands for; a row gives
// its key no behaviour.
constexpr HelpRow help_rows[] = {
    {"help", "Usage: help [command]. Shows general or detailed help about a command.", false},
    {"input", "Opens an input dialog and captures text.", false},
    {"export", "Usage: export <file>. Saves console text to a file.", false},
    {"import", "Usage: import <file>. Loads a file and prints its contents.", false},
    {"website", "Usage: website <url>. Opens the given website in a browser.", false},
    {"request", "Usage: request <url>. Fetches a webpage and prints status + preview.", false},
    {"vars", "Prints all currently stored variables.", false},
    {"clear", "Clears the output window.", false},
    {"exit", "Closes Corvane.", false},
    {"quit", "Stops the currently running .cvn script.", true},
    {"time", "Prints the current time.", false},
    {"math", "Usage: math <expression>. Evaluates a math expression.", false},
    {"run", "Usage: run <file.cvn>. Executes a Corvane script file.", false},
    {"list", "List block system. {list:start}...{list:end} wraps multiple commands.", false},
    {"chain", "Chain block system. [chain_start]... [chain_end_loop_number=n] loops commands.", false},
    {"window.create", "Creates a new window for text display/editing.", false},
    {"edit_window_contents", "Usage: edit_window_contents(text='...', allow_text_editing=True/False).",
     false},
    {"colors", "Changes console foreground/background colors.", false},
    {"undo", "Undoes the last console output change.", false},
    {"random", "Usage: random <min> <max>. Generates a random integer.", false},
    {"credits", "Shows Corvane credits.", false},
    {"version", "Shows Corvane version.", false},
    {"command_add", "Adds a custom command inside a .cvn file.", false},
    {"corvane_help_add", "Adds custom help text for a plugin or command.", false},
    {"delete plugin", "Usage: delete plugin (<name>). Removes a plugin from Corvane.", false},
    {"plugin info", "Usage: plugin info (<name>). Shows information about a loaded plugin.", false},
    {"gate", "Logic gates. Usage: gate <and/or/xor/not> <values>.", false},
    {"note", "Usage: note <text>. Saves text into notes.", false},
    {"note_load", "Loads all saved notes into the output.", false},
    {"note_clear", "Clears all saved notes.", false},
    {"anote", "Acts like print inside .cvn files, saves note text.", false},
    {"link", "Usage: link <language>. Example: link python. Routes future code to that language.", true},
};

}  // namespace

void ConsoleCore::fill_help_catalogue() {
    for (const HelpRow& row : help_rows) {
        if (row.console_only && !profile_.script_commands) continue;
        help_docs.insert(QString::fromUtf8(row.key), QString::fromUtf8(row.text));
    }
}

void ConsoleCore::help_command(const QStringList& args) {
    const QString info = QStringLiteral("info");
    if (!args.isEmpty()) {
        const QString key = args.front().toLower();
        if (auto row = help_docs.constFind(key); row != help_docs.cend()) {
            print_output(*row, info);
        } else if (plugins.contains(key)) {
            print_output(plugin_help.value(key, QStringLiteral("This command is meant for .cvn files")),
                         info);
        } else {
            print_output(QStringLiteral("No detailed help for '%1'").arg(key), QStringLiteral("error"));
        }
        return;
    }
    QStringList names = help_docs.keys();
    const QSet<QString> keys(names.cbegin(), names.cend());
    for (auto it = plugins.cbegin(); it != plugins.cend(); ++it)
        if (!keys.contains(it.key())) names.append(it.key());
    sort_by_code_point(names);
    print_output(QStringLiteral("Commands: ") + names.join(QStringLiteral(", ")), info);
    print_output(QStringLiteral("You can type help <command> for more information."), info);
}

}  // namespace corvane
