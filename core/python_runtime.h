// The interpreter's start and end, shared by the python_*.cpp files. Callers hold the
// interpreter lock unless a function says otherwise.
#pragma once

#include <pybind11/pybind11.h>

#include <functional>

namespace corvane {

namespace py = pybind11;

// Objects every evaluation needs, made once when the interpreter starts; never destroyed.
struct Runtime {
    py::object compile;  // builtins.compile
    py::object builtins_dict;
    py::object console_name;  // "<console>"
    py::object plugin_name;   // "<plugin>"
    py::object eval_mode;
    py::object exec_mode;
    // Interned names looked up for every line; made once, they save making a string each time.
    py::object builtins_key;     // "__builtins__"
    py::object print_key;        // "print"
    py::object name_key;         // "__name__"
    py::object main_name;        // "__main__"
    py::object underscore_key;   // "_"
    py::object warnings_name;    // "warnings"
    py::object warnings_c_name;  // "_warnings"
    py::object filters_name;     // "filters"
};
const Runtime& runtime();

// Steps that hand a namespace's objects over before the interpreter is finalised, in the
// order they were added; an owner that goes away first removes its step.
void add_namespace_release(const void* owner, std::function<void()> step);
void remove_namespace_release(const void* owner);

// Ends a forked child as python3 ends one: its objects handed over, the interpreter
// finalised (threads joined, atexit handlers, files flushed), its lines sent, its status.
// Call with the interpreter lock held.
[[noreturn]] void end_forked_child(int status);

}  // namespace corvane
