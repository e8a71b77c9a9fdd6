#include "core/console_core.h"
#include "core/text_rules.h"

#include <exception>
#include <new>

namespace corvane {

namespace {
const QString info = QStringLiteral("info");
const QString error = QStringLiteral("error");
const QString normal = QStringLiteral("normal");
}  // namespace

void ConsoleCore::run_line(const QString& line) {
    if (closed() || hand_over([&] { run_line(line); })) return;
    // The per-line namespace (a copy of the stored variables with `print` bound) is taken
    // by the evaluator itself when a line reaches Python; no command before that reads it.
    if (profile_.script_commands && is_cake_line(line)) {
        vars.store_text(QStringLiteral("cake"), QStringLiteral("lie"));
        print_output(QStringLiteral("The cake is a lie"), info);
        return;
    }
    const std::optional<Words> words = command_words(line);
    if (!words) return;
    try {
        if (handle_command(words->command, words->args, line)) return;
        // A plugin: exact match of the lower-cased word, after every built-in command.
        if (auto plugin = plugins.constFind(words->command); plugin != plugins.cend()) {
            vars.run_plugin(*plugin, words->args);
            return;
        }
        vars.evaluate_line(line, QStringLiteral("Error: "));
    } catch (const std::exception& e) {
        print_output(QStringLiteral("Error: ") + QString::fromStdString(e.what()), error);
    }
}

// The built-in commands in their order, and linked mode where it sits among them.
// False when the line is no built-in command.
bool ConsoleCore::handle_command(const QString& command, const QStringList& args, const QString& line) {
    if (profile_.script_commands) {
        if (command == QLatin1String("quit")) {
            quit_flag = true;
            print_output(QStringLiteral("Quit signal received. Stopping execution."), info);
            return true;
        }
        if (command == QLatin1String("exit")) {
            print_output(QStringLiteral("Exiting Corvane..."), info);
            stop_autosave = true;
            close();
            return true;
        }
        if (command == QLatin1String("link")) {
            if (args.isEmpty()) {
                print_output(QStringLiteral("Usage: link <language>"), error);
                return true;
            }
            const QString language = args.front().toLower();
            if (language == QLatin1String("python")) {
                linked_lang = language;
                print_output(QStringLiteral("Linked to Python. You can now run Python code directly."), info);
            } else {
                print_output(QStringLiteral("Unsupported link: ") + language, error);
            }
            return true;
        }
        if (command == QLatin1String("run")) {
            if (args.isEmpty()) {
                print_output(QStringLiteral("Usage: run <file.cvn>"), error);
                return true;
            }
            run_script_file(std::filesystem::path(args.front().toStdString()));
            return true;
        }
        if (linked_lang == QLatin1String("python")) {
            vars.evaluate_line(line, QStringLiteral("Python error: "));
            return true;
        }
    }
    if (command == QLatin1String("help")) {
        help_command(args);
    } else if (command == QLatin1String("credits")) {
        print_output(profile_.credits_line, info);
    } else if (command == QLatin1String("version")) {
        print_output(QStringLiteral("Corvane v1.0.0"), info);
    } else if (command == QLatin1String("note")) {
        if (args.isEmpty()) {
            print_output(QStringLiteral("Usage: note <text>"), error);
        } else {
            const QString text = args.join(QLatin1Char(' '));
            notes.append(text);
            print_output(QStringLiteral("Note saved: ") + text, normal);
        }
    } else if (command == QLatin1String("note_load")) {
        if (notes.isEmpty()) {
            print_output(QStringLiteral("No notes saved."), error);
        } else {
            for (const QString& note : notes) print_output(note, normal);
        }
    } else if (command == QLatin1String("note_clear")) {
        notes.clear();
        print_output(QStringLiteral("All notes cleared."), info);
    } else if (command == QLatin1String("random")) {
        if (args.size() != 2) {
            print_output(QStringLiteral("Usage: random <min> <max>"), error);
        } else if (const auto drawn = vars.draw_random(args[0], args[1])) {
            print_output(QStringLiteral("Random: ") + *drawn, normal);
        } else {
            print_output(QStringLiteral("Invalid range"), error);
        }
    } else if (command == QLatin1String("colors")) {
        host_.set_colors(!args.isEmpty() ? args[0] : QStringLiteral("lime"),
                         args.size() > 1 ? args[1] : QStringLiteral("black"));
    } else if (profile_.undo_and_gate && command == QLatin1String("undo")) {
        if (host_.restore_snapshot())
            print_output(QStringLiteral("Undo successful."), info);
        else
            print_output(QStringLiteral("Nothing to undo."), error);
    } else if (profile_.undo_and_gate && command == QLatin1String("gate")) {
        if (args.size() < 2) {
            print_output(QStringLiteral("Usage: gate <and/or/xor/not> <values>"), error);
        } else if (const auto result = evaluate_gate(args.front(), args.mid(1))) {
            print_output(QStringLiteral("Gate result: ") +
                             (*result ? QStringLiteral("True") : QStringLiteral("False")),
                         normal);
        } else {
            print_output(QStringLiteral("Unknown gate type"), error);
        }
    } else {
        return false;
    }
    return true;
}

}  // namespace corvane
