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
// Called with a Python error set. An ordinary error becomes the message text; anything
// outside the Exception family (SystemExit, KeyboardInterrupt) becomes an ExitRequest,
// thrown with its status; a KeyboardInterrupt of the console's own Ctrl+C becomes
// LineInterrupted instead.
QString take_error_message();

}  // namespace corvane
