// What Python tells completion and call tips (core/completer.py), against the stored
// variables of a namespace. On the interpreter thread, with no line running; each takes
// the interpreter lock itself. An ordinary failure offers nothing; an exit request (a
// signal handler's, while the lookup ran) is thrown as an ExitRequest.
#pragma once

#include "core/completion.h"
#include "core/python.h"

#include <optional>

namespace corvane {

// Python's own completion of the text before the cursor: names, attributes, modules,
// paths in strings.
Completion complete_python(const PythonNamespace& ns, const QString& text);
// The stored variables, built-ins and keywords that begin with the word.
QStringList python_names(const PythonNamespace& ns, const QString& word);
// The paths that begin with the word, relative to the working folder, `~` expanded.
QStringList python_paths(const QString& word);
std::optional<CallTip> python_call_tip(const PythonNamespace& ns, const QString& text);

// The stored variables of a namespace, for the lookups above; null once released.
struct PythonLookup {
    static void* stored(const PythonNamespace& ns);
};

}  // namespace corvane
