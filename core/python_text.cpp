#include "core/python_text.h"

#include "core/descriptor_output.h"
#include "core/forks.h"
#include "core/interpreter_thread.h"
#include "core/python.h"
#include "core/python_printer.h"
#include "core/python_runtime.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace corvane {

QString to_qstring(PyObject* str) {
    const Py_ssize_t n = PyUnicode_GET_LENGTH(str);
    switch (PyUnicode_KIND(str)) {
        case PyUnicode_1BYTE_KIND:
            return QString::fromLatin1(reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(str)), n);
        case PyUnicode_2BYTE_KIND:
            return QString(reinterpret_cast<const QChar*>(PyUnicode_2BYTE_DATA(str)), n);
        default:
            return QString::fromUcs4(reinterpret_cast<const char32_t*>(PyUnicode_4BYTE_DATA(str)), n);
    }
}

py::object to_py_or_null(const QString& text) {
    int byteorder = -1;  // QString holds UTF-16 in host (little-endian) order
    return py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF16(
        reinterpret_cast<const char*>(text.utf16()), text.size() * 2, "surrogatepass", &byteorder));
}

py::object to_py(const QString& text) {
    py::object s = to_py_or_null(text);
    if (!s) throw py::error_already_set();
    return s;
}

std::optional<QString> str_or_error(PyObject* obj) {
    py::object s = py::reinterpret_steal<py::object>(PyObject_Str(obj));
    if (!s) return std::nullopt;
    return to_qstring(s.ptr());
}

void flush_python_streams() {
    for (const char* name : {"stdout", "stderr"}) {
        PyObject* stream = PySys_GetObject(name);  // borrowed
        if (stream && stream != Py_None)
            py::reinterpret_steal<py::object>(PyObject_CallMethod(stream, "flush", nullptr));
        PyErr_Clear();
    }
}

void keep_shown_value(PyObject* value) {
    if (PyDict_SetItem(runtime().builtins_dict.ptr(), runtime().underscore_key.ptr(), value) != 0)
        PyErr_Clear();
}

void remember_last_error() {
    if (!PyErr_Occurred() || !PyErr_ExceptionMatches(PyExc_Exception)) return;
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback && value) PyException_SetTraceback(value, traceback);
    PyObject* none = Py_None;
    const std::pair<const char*, PyObject*> names[] = {{"last_type", type ? type : none},
                                                       {"last_value", value ? value : none},
                                                       {"last_traceback", traceback ? traceback : none},
                                                       {"last_exc", value ? value : none}};
    for (const auto& [name, object] : names)
        if (PySys_SetObject(name, object) != 0) PyErr_Clear();
    PyErr_Restore(type, value, traceback);
}

void flush_streams_after_line() {
    // An error the line ended with stays as it was.
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    for (const char* name : {"stdout", "stderr"}) {
        PyObject* stream = PySys_GetObject(name);  // borrowed
        if (!stream || stream == Py_None) continue;
        py::object through =
            py::reinterpret_steal<py::object>(PyObject_GetAttrString(stream, "write_through"));
        if (through && PyObject_IsTrue(through.ptr()) == 1) continue;
        PyErr_Clear();
        py::reinterpret_steal<py::object>(PyObject_CallMethod(stream, "flush", nullptr));
        PyErr_Clear();
    }
    PyErr_Restore(type, value, traceback);
}

py::object python_startup_code() {
    try {
        py::module_ sys = py::module_::import("sys");
        if (py::bool_(sys.attr("flags").attr("ignore_environment"))) return {};
        // Read now, as python3 reads it when it comes to its prompt.
        const char* named = std::getenv("PYTHONSTARTUP");
        if (!named || !*named) return {};
        py::object path = py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefault(named));
        if (!path) throw py::error_already_set();
        py::object file = py::module_::import("io").attr("open_code")(path);
        py::object source;
        try {
            source = file.attr("read")();
        } catch (...) {
            file.attr("close")();
            throw;
        }
        file.attr("close")();
        return runtime().compile(source, path, runtime().exec_mode);
    } catch (py::error_already_set& e) {
        e.restore();
        return {};
    }
}

namespace {

// The exception currently set, taken out and normalised.
struct FetchedError {
    py::object type, value, traceback;
    FetchedError() {
        PyObject *t, *v, *tb;
        PyErr_Fetch(&t, &v, &tb);
        PyErr_NormalizeException(&t, &v, &tb);
        type = py::reinterpret_steal<py::object>(t);
        value = py::reinterpret_steal<py::object>(v);
        traceback = py::reinterpret_steal<py::object>(tb);
    }
};

// Mirrors the interpreter's own handling of an uncaught SystemExit.
int system_exit_status(PyObject* exc) {
    py::object code = py::reinterpret_borrow<py::object>(exc);
    if (exc && PyObject_HasAttrString(exc, "code")) {
        py::object c = py::reinterpret_steal<py::object>(PyObject_GetAttrString(exc, "code"));
        if (c) code = c;
        PyErr_Clear();
    }
    if (!code || code.is_none()) return 0;
    if (PyLong_Check(code.ptr())) {
        const long v = PyLong_AsLong(code.ptr());
        if (v == -1 && PyErr_Occurred()) {
            PyErr_Clear();
            return -1;
        }
        return static_cast<int>(v);
    }
    PyObject* err = PySys_GetObject("stderr");
    if (err && err != Py_None) {
        if (PyFile_WriteObject(code.ptr(), err, Py_PRINT_RAW) == 0) PyFile_WriteString("\n", err);
        PyErr_Clear();
    } else {
        PyObject_Print(code.ptr(), stderr, Py_PRINT_RAW);
        std::fputc('\n', stderr);
    }
    return 1;
}

}  // namespace

QString take_error_message() {
    // A failure that left no Python error behind is still only an ordinary failure.
    if (!PyErr_Occurred()) return QStringLiteral("unknown error");
    if (!PyErr_ExceptionMatches(PyExc_Exception)) {
        // The console's own Ctrl+C ends only the work it interrupted (the child of a fork
        // was never sent it).
        if (PyErr_ExceptionMatches(PyExc_KeyboardInterrupt) && console_interrupt_marked() &&
            !forks::in_child()) {
            PyErr_Clear();
            throw LineInterrupted{};
        }
        // The program ends: the windows are about to go, so what Python writes from now on
        // (the exit message, a traceback) goes where python3 writes it. A forked child's
        // still goes to its parent's window, which stays.
        if (!forks::in_child()) {
            release_stream_channels();
            descriptor_output::release();
        }
        int status = 1;
        if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
            FetchedError error;
            status = system_exit_status(error.value.ptr());
        } else {
            // Same exit the interpreter takes for an interrupt it was not told to handle: by
            // the signal itself, once everything is finalised.
            status = PyErr_ExceptionMatches(PyExc_KeyboardInterrupt) ? -SIGINT : 1;
            PyErr_Print();
        }
        PyErr_Clear();
        flush_python_streams();
        throw ExitRequest{status};
    }
    std::optional<QString> message;
    {
        FetchedError error;
        message = error.value ? str_or_error(error.value.ptr()) : std::nullopt;
    }
    if (!message) {
        // A message that cannot even be produced must not escape either; an exit request
        // raised from inside __str__ still counts as one.
        if (PyErr_Occurred() && !PyErr_ExceptionMatches(PyExc_Exception)) return take_error_message();
        PyErr_Clear();
        message = QStringLiteral("<exception str() failed>");
    }
    return *message;
}

}  // namespace corvane
