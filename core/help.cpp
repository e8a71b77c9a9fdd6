// The help catalogue (`help_docs`) and the help command that reads it.
#include "core/console_core.h"
#include "core/line_kind.h"
#include "core/text_rules.h"

#include <QSet>

#include <cstdint>

namespace corvane {

namespace {

// Which programs' help catalogues hold a row. This is no command flag: a row documents a
// word and gives it no behaviour, so `console` lists undo and gate and `console-plain`
// lists exit and run, none of which that program has. Which program has which command is
// the command table in run_line.cpp.
enum class InCatalogueOf : std::uint8_t { both, console };

struct HelpCatalogueRow {
    const char* key;
    const char* text;
    InCatalogueOf in_catalogue_of;
};

// The catalogue, in the order it is built. It documents more words than either program has
// commands for.
constexpr HelpCatalogueRow help_catalogue[] = {
    {"help", "Usage: help [command]. Shows general or detailed help about a command.", InCatalogueOf::both},
    {"input", "Opens an input dialog and captures text.", InCatalogueOf::both},
    {"export", "Usage: export <file>. Saves console text to a file.", InCatalogueOf::both},
    {"import", "Usage: import <file>. Loads a file and prints its contents.", InCatalogueOf::both},
    {"website", "Usage: website <url>. Opens the given website in a browser.", InCatalogueOf::both},
    {"request", "Usage: request <url>. Fetches a webpage and prints status + preview.", InCatalogueOf::both},
    {"vars", "Prints all currently stored variables.", InCatalogueOf::both},
    {"clear", "Clears the output window.", InCatalogueOf::both},
    {"exit", "Closes Corvane.", InCatalogueOf::both},
    {"quit", "Stops the currently running .cvn script.", InCatalogueOf::console},
    {"time", "Prints the current time.", InCatalogueOf::both},
    {"math", "Usage: math <expression>. Evaluates a math expression.", InCatalogueOf::both},
    {"run", "Usage: run <file.cvn>. Executes a Corvane script file.", InCatalogueOf::both},
    {"list", "List block system. {list:start}...{list:end} wraps multiple commands.", InCatalogueOf::both},
    {"chain", "Chain block system. [chain_start]... [chain_end_loop_number=n] loops commands.",
     InCatalogueOf::both},
    {"window.create", "Creates a new window for text display/editing.", InCatalogueOf::both},
    {"edit_window_contents", "Usage: edit_window_contents(text='...', allow_text_editing=True/False).",
     InCatalogueOf::both},
    {"colors", "Changes console foreground/background colors.", InCatalogueOf::both},
    {"undo", "Undoes the last console output change.", InCatalogueOf::both},
    {"random", "Usage: random <min> <max>. Generates a random integer.", InCatalogueOf::both},
    {"credits", "Shows Corvane credits.", InCatalogueOf::both},
    {"version", "Shows Corvane version.", InCatalogueOf::both},
    {"command_add", "Adds a custom command inside a .cvn file.", InCatalogueOf::both},
    {"corvane_help_add", "Adds custom help text for a plugin or command.", InCatalogueOf::both},
    {"delete plugin", "Usage: delete plugin (<name>). Removes a plugin from Corvane.", InCatalogueOf::both},
    {"plugin info", "Usage: plugin info (<name>). Shows information about a loaded plugin.",
     InCatalogueOf::both},
    {"gate", "Logic gates. Usage: gate <and/or/xor/not> <values>.", InCatalogueOf::both},
    {"note", "Usage: note <text>. Saves text into notes.", InCatalogueOf::both},
    {"note_load", "Loads all saved notes into the output.", InCatalogueOf::both},
    {"note_clear", "Clears all saved notes.", InCatalogueOf::both},
    {"anote", "Acts like print inside .cvn files, saves note text.", InCatalogueOf::both},
    {"link", "Usage: link <language>. Example: link python. Routes future code to that language.",
     InCatalogueOf::console},
};

}  // namespace

void ConsoleCore::fill_help_catalogue() {
    for (const HelpCatalogueRow& row : help_catalogue) {
        if (row.in_catalogue_of == InCatalogueOf::console && !profile_.script_commands) continue;
        help_docs.insert(QString::fromUtf8(row.key), QString::fromUtf8(row.text));
    }
}

void ConsoleCore::help_command(const QStringList& args) {
    if (!args.isEmpty()) {
        const QString key = args.front().toLower();
        if (auto row = help_docs.constFind(key); row != help_docs.cend()) {
            print_output(*row, LineTag::Info);
        } else if (plugins.contains(key)) {
            print_output(plugin_help.value(key, QStringLiteral("This command is meant for .cvn files")),
                       LineTag::Info);
        } else {
            print_output(QStringLiteral("No detailed help for '%1'").arg(key), LineTag::Error);
        }
        return;
    }
    QStringList names = help_docs.keys();
    const QSet<QString> keys(names.cbegin(), names.cend());
    for (auto it = plugins.cbegin(); it != plugins.cend(); ++it)
        if (!keys.contains(it.key())) names.append(it.key());
    sort_by_code_point(names);
    print_output(QStringLiteral("Commands: ") + names.join(QStringLiteral(", ")), LineTag::Info);
    print_output(QStringLiteral("You can type help <command> for more information."), LineTag::Info);
}

}  // namespace corvane
