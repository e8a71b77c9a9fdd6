// What the console offers for the word before the cursor, and the call tip: the console's
// own words here, Python's through core/python_completion.h.
#include "core/completion.h"

#include "core/command_table.h"
#include "core/console_core.h"
#include "core/python_completion.h"

#include <algorithm>

namespace corvane {

namespace {

bool is_word_character(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c.isMark();
}

}  // namespace

PlaceOfWord completion_place(const QString& text, const BuildProfile& profile, bool linked) {
    qsizetype first = 0;
    while (first < text.size() && text[first].isSpace()) ++first;
    qsizetype first_end = first;
    while (first_end < text.size() && !text[first_end].isSpace()) ++first_end;
    if (first_end == text.size()) {
        // The cursor is in the first word: a command word, a plugin or a Python name when
        // it is a plain word, else Python (a dotted name, a call, ...).
        if (first == text.size()) return {};
        const bool plain = std::all_of(text.begin() + first, text.end(), is_word_character);
        return {plain ? CompletionPlace::first_word : CompletionPlace::python, first};
    }
    const QString command = text.mid(first, first_end - first).toLower();
    // The argument being typed and how many come before it.
    qsizetype argument = text.size();
    while (argument > first_end && !text[argument - 1].isSpace()) --argument;
    int index = 0;
    for (qsizetype i = first_end; i < argument; ++i)
        if (!text[i].isSpace() && (i == first_end || text[i - 1].isSpace())) ++index;
    const auto only_first = [&](CompletionPlace place) {
        return index == 0 ? PlaceOfWord{place, argument} : PlaceOfWord{};
    };
    if (profile.script_commands) {
        // The four commands that linked mode leaves, in the order run_line tries them.
        if (command == QLatin1String("run")) return only_first(CompletionPlace::paths);
        if (command == QLatin1String("link")) return only_first(CompletionPlace::link_language);
        if (command == QLatin1String("quit") || command == QLatin1String("exit")) return {};
        if (linked) return {CompletionPlace::python, 0};
    }
    if (command == QLatin1String("help")) return only_first(CompletionPlace::help_keys);
    if (command == QLatin1String("colors"))
        return index <= 1 ? PlaceOfWord{CompletionPlace::color_names, argument} : PlaceOfWord{};
    if (command_words(profile).contains(command)) return {};  // a command's own free text
    return {CompletionPlace::python, 0};
}

QString common_prefix(const QStringList& candidates) {
    if (candidates.isEmpty()) return {};
    QString prefix = candidates.front();
    for (const QString& c : candidates) {
        qsizetype n = 0;
        while (n < prefix.size() && n < c.size() && prefix[n] == c[n]) ++n;
        prefix.truncate(n);
    }
    // Never half a character.
    if (!prefix.isEmpty() && prefix.back().isHighSurrogate()) prefix.chop(1);
    return prefix;
}

// ---- the core's side ------------------------------------------------------------------

Completion ConsoleCore::complete(const QString& text) {
    check_ui_face();
    Completion result;
    if (closed() || lines_running_ > 0) return result;
    try {
        run_on_interpreter([&] { result = interpret_completion(text); }, host_.interpreter_waiter());
    } catch (const LineInterrupted&) {
        return {};  // an interrupt meant for a line that has ended meanwhile
    }
    return result;
}

std::optional<CallTip> ConsoleCore::call_tip(const QString& text) {
    check_ui_face();
    std::optional<CallTip> tip;
    if (closed() || lines_running_ > 0) return tip;
    try {
        run_on_interpreter(
            [&] {
                check_interpreter_face();
                // A tip is Python's; console commands take no calls (linked mode aside).
                const PlaceOfWord place =
                    completion_place(text, profile_, linked_lang_ == QLatin1String("python"));
                if (place.place == CompletionPlace::python || place.place == CompletionPlace::first_word)
                    tip = python_call_tip(vars_, text);
            },
            host_.interpreter_waiter());
    } catch (const LineInterrupted&) {
        return std::nullopt;
    }
    return tip;
}

Completion ConsoleCore::interpret_completion(const QString& text) {
    check_interpreter_face();
    const bool linked = linked_lang_ == QLatin1String("python");
    const PlaceOfWord place = completion_place(text, profile_, linked);
    const QString word = text.mid(place.word_start);
    const QString lower = word.toLower();
    QStringList found;
    const auto add_matching = [&](const QStringList& words) {
        for (const QString& w : words)
            if (w.toLower().startsWith(lower)) found << w;
    };
    // The plugins that can be called: their names as the lower-cased command word meets them.
    const auto callable_plugins = [&] {
        QStringList names;
        if (!linked)
            for (const QString& name : plugins_.keys())
                if (name == name.toLower() && !name.isEmpty()) names << name;
        return names;
    };
    switch (place.place) {
        case CompletionPlace::nothing:
            return {};
        case CompletionPlace::first_word: {
            // Command words in the order they are tried; in linked mode only those before
            // the linked-mode step keep their meaning.
            QStringList words;
            for (const CommandRow& row : command_table()) {
                if (row.name.isNull() && linked) break;
                if (row.run && !row.name.isNull() && includes(row.command_in, profile_)) words << row.name;
            }
            add_matching(words);
            add_matching(callable_plugins());
            found << python_names(vars_, word);
            break;
        }
        case CompletionPlace::python: {
            const QString command = text.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
            if (!linked && plugins_.contains(command)) return {};  // a plugin's words are no Python
            return complete_python(vars_, text);
        }
        case CompletionPlace::paths:
            found = python_paths(word);
            break;
        case CompletionPlace::help_keys:
            add_matching(help_keys(profile_));
            add_matching(plugins_.keys());
            break;
        case CompletionPlace::link_language:
            add_matching({QStringLiteral("python")});
            break;
        case CompletionPlace::color_names:
            add_matching(host_.color_names());
            break;
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    if (!word.startsWith(QLatin1Char('_')))
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [](const QString& c) { return c.startsWith(QLatin1Char('_')); }),
                    found.end());
    return {place.word_start, found};
}

}  // namespace corvane
