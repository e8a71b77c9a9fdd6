// The built-in commands and the help catalogue as one table: a row is a word, the programs
// that have it as a command and its handler, its help text and the programs whose help
// catalogue lists it. The rows are in the order the commands are tried in.
//
// A row that documents a word need not make it a command (the catalogue names words such
// as `export` that no program has), and which programs list a help row says nothing of
// which have its command: `console` lists undo and gate, `console-plain` exit and run.
#pragma once

#include "core/build_profile.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

namespace corvane {

class ConsoleCore;

// Which programs a row's command or help row is in, named by the profile flag that brings
// it, so that a new program with the same flags has the same commands.
enum class Programs : std::uint8_t { none, all, with_script_commands, with_undo_and_gate };

// True when the program of `profile` is among `programs`.
bool includes(Programs programs, const BuildProfile& profile);

// Runs a command: the arguments (words after the command word, case kept) and the whole line.
using CommandHandler = void (*)(ConsoleCore& core, const QStringList& args, const QString& line);

struct CommandRow {
    // The command word and help key, lower case. Null for the linked-mode step, which takes
    // every line that reaches it while linked mode is on.
    QLatin1String name;
    Programs command_in;
    CommandHandler run;  // null for a word that is only documented
    // One line of help; null for the linked-mode step, the one row without help.
    const char* help;
    Programs help_in;
};

// Every row, in the order the commands are tried: ConsoleCore::command_table() (its
// handlers reach the interpreter's own state), defined in core/command_table.cpp.

// The keys of the program's help catalogue, in table order.
QStringList help_keys(const BuildProfile& profile);
// The words that are commands in the program, in the order they are tried.
QStringList command_words(const BuildProfile& profile);

}  // namespace corvane
