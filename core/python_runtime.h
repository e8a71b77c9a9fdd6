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

// Python's input hook (tkinter sets one), run between lines and while a line waits for a
// reply. On the interpreter thread, without the interpreter lock (the hook takes it):
// whether one is set, and a run of it, which serves until a signal, work handed over or
// wake_input_hook() wakes it. empty_input_hook_wake() drops wake-ups that came before.
bool input_hook_set();
void run_input_hook_until_woken();
void empty_input_hook_wake();
// Any thread: ends the run of the input hook now running, or the next one at once.
void wake_input_hook();

}  // namespace corvane
