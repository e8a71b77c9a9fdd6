// The help catalogue (`help_docs_`), filled from the command table
// (core/command_table.cpp), and the help command that reads it.
#include "core/command_table.h"
#include "core/console_core.h"
#include "core/line_kind.h"
#include "core/text_rules.h"

#include <QSet>

namespace corvane {

// Copies the help rows of this profile into a map once, from the constructor; `help` then looks a
// word up there first and among the plugins second, so a plugin named like a documented word never
// hides that word's text.
void ConsoleCore::fill_help_catalogue() {
    for (const CommandRow& row : command_table())
        if (row.help && includes(row.help_in, profile_))
            help_docs_.insert(row.name, QString::fromUtf8(row.help));
}

void ConsoleCore::help_command(const QStringList& args) {
    if (!args.isEmpty()) {
        // Catalogue keys are lower case, so `help UNDO` looks up `undo`; words after the first are
        // ignored.
        const QString key = args.front().toLower();
        if (auto row = help_docs_.constFind(key); row != help_docs_.cend()) {
            print_output(*row, LineTag::Info);
        } else if (plugins_.contains(key)) {
            print_output(plugin_help_.value(key, QStringLiteral("This command is meant for .cvn files")),
                         LineTag::Info);
        } else {
            print_output(QStringLiteral("No detailed help for '%1'").arg(key), LineTag::Error);
        }
        return;
    }
    QStringList names = help_docs_.keys();
    const QSet<QString> keys(names.cbegin(), names.cend());
    // A plugin that shares its name with a catalogue row is listed once.
    for (auto it = plugins_.cbegin(); it != plugins_.cend(); ++it)
        if (!keys.contains(it.key())) names.append(it.key());
    // Plugin names were appended behind the catalogue's, so the joined list needs sorting again.
    sort_by_code_point(names);
    print_output(QStringLiteral("Commands: ") + names.join(QStringLiteral(", ")), LineTag::Info);
    print_output(QStringLiteral("You can type help <command> for more information."), LineTag::Info);
}

}  // namespace corvane
