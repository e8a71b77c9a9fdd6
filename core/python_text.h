// Text between Qt and Python, and Python's own errors. Used only by the python_*.cpp files;
// callers hold the interpreter lock.
#pragma once

#include <pybind11/pybind11.h>

#include <QString>

#include <optional>

namespace corvane {

namespace py = pybind11;

QString to_qstring(PyObject* str);
// Throws py::error_already_set on failure.
py::object to_py(const QString& text);
// The same, empty with the Python error set on failure.
py::object to_py_or_null(const QString& text);
// str(obj); on failure the Python error stays set and nullopt comes back.
std::optional<QString> str_or_error(PyObject* obj);

// Flushes sys.stdout and sys.stderr, ignoring failures.
void flush_python_streams();
// `_` in builtins becomes the value just shown, as sys.displayhook keeps it at python3's
// prompt (so it is no stored variable).
void keep_shown_value(PyObject* value);
// Called with an ordinary error set, which stays set: sys.last_type, last_value,
// last_traceback and last_exc name it, as python3's prompt sets them, so that
// traceback.print_last() and pdb.pm() reach it. Exit requests are left alone.
void remember_last_error();
// After a line: flushes a stream the user made buffered (the console's own streams write
// through, and are not asked).
void flush_streams_after_line();

// The compiled code of the file PYTHONSTARTUP names, where python3 would run one; empty
// with no error set when there is none, empty with the error set when it cannot be read or
// compiled.
py::object python_startup_code();

// Called with a Python error set. An ordinary error becomes the message text; anything
// outside the Exception family (SystemExit, KeyboardInterrupt) becomes an ExitRequest,
// thrown with its status; a KeyboardInterrupt of the console's own Ctrl+C becomes
// LineInterrupted instead.
QString take_error_message();

}  // namespace corvane
