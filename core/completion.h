// Completion of the word before the cursor and the call tip of the call being typed: what
// the console offers, worked out on the interpreter thread while no line runs, from the
// command table, the plugins, the stored variables and what Python can tell without
// running the user's code (core/completer.py). The place a word stands in is a plain text
// rule, here, with the common prefix of the candidates.
#pragma once

#include "core/build_profile.h"

#include <QString>
#include <QStringList>

namespace corvane {

// The candidates for the word before the cursor: each would replace the text from `start`
// (an index into the text before the cursor) to the cursor. Empty: nothing to complete.
struct Completion {
    qsizetype start = 0;
    QStringList candidates;
    bool operator==(const Completion&) const = default;
};

// The signature of the callable whose call the cursor stands in, the first line of its
// documentation, the part of the signature that names the argument being typed (empty
// when none does) and where the call's open bracket stands in the text.
struct CallTip {
    QString signature;
    QString doc;
    qsizetype argument_start = -1;
    qsizetype argument_end = -1;
    qsizetype open_bracket = -1;
    bool operator==(const CallTip&) const = default;
};

// Where the word before the cursor stands, as far as the console's own words go.
enum class CompletionPlace {
    nothing,        // no word to complete here (a command's free text, say)
    first_word,     // a command word, a plugin, or a Python name
    python,         // Python: names, attributes, modules, paths in strings
    paths,          // the path after `run`
    help_keys,      // after `help`: the help keys and plugin names
    link_language,  // after `link`
    color_names,    // after `colors`
};

struct PlaceOfWord {
    CompletionPlace place = CompletionPlace::nothing;
    qsizetype word_start = 0;  // where the console's word begins (Python finds its own)
    bool operator==(const PlaceOfWord&) const = default;
};

// The place of the word that ends `text` (the input before the cursor), in a program of
// `profile`, linked to Python or not.
PlaceOfWord completion_place(const QString& text, const BuildProfile& profile, bool linked);

// The longest text every candidate begins with.
QString common_prefix(const QStringList& candidates);

}  // namespace corvane
