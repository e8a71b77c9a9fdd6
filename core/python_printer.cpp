#include "core/python_printer.h"

#include "core/descriptor_output.h"
#include "core/forks.h"
#include "core/line_kind.h"
#include "core/python_text.h"

#include <pybind11/eval.h>

#include <unistd.h>

#include <cxxabi.h>
#include <cerrno>
#include <new>

namespace corvane {

void PrintChannel::line(const QString& text, LineTag tag) {
    std::lock_guard lock(mutex);
    if (open && output.line) output.line(text, tag);
}

void PrintChannel::stream(QStringView text, LineTag tag) {
    std::lock_guard lock(mutex);
    if (open && output.stream) output.stream(text, tag);
}

void PrintChannel::close() {
    std::lock_guard lock(mutex);
    open = false;
    output = {};
}

namespace {

// The descriptor whose last write through a stream left its line open, or 0. A line that
// `print` writes comes after that line, never onto its end, in a child as in the parent.
int child_open_line_fd = 0;

void write_in_child(int fd, const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    child_open_line_fd = bytes.endsWith('\n') ? 0 : fd;
    Py_BEGIN_ALLOW_THREADS descriptor_output::write_in_child(fd, bytes.constData(),
                                                             static_cast<std::size_t>(bytes.size()));
    Py_END_ALLOW_THREADS
}

}  // namespace

void write_line_in_child(const QString& text, LineTag tag) {
    const int fd = tag == LineTag::Error ? STDERR_FILENO : STDOUT_FILENO;
    const QString line = text + QLatin1Char('\n');
    write_in_child(fd, (child_open_line_fd == fd ? QLatin1Char('\n') + line : line).toUtf8());
}

namespace {

// The kind whose printer name is exactly `type` (core/line_kind.h); any other value is the
// first row's, a normal line.
LineTag tag_of_type(PyObject* type) {
    if (!type || !PyUnicode_Check(type)) return line_kinds[0].tag;
    for (const LineKind& kind : line_kinds)
        if (PyUnicode_CompareWithASCIIString(type, kind.printer_name) == 0) return kind.tag;
    return line_kinds[0].tag;
}

// Each console's `print` is a built-in function of a small module of its own, whose state
// holds the channel; Python then shows it as <built-in function print>.
struct PrinterState {
    std::shared_ptr<PrintChannel>* channel;
};

void free_printer(void* module) {
    auto* state = static_cast<PrinterState*>(PyModule_GetState(static_cast<PyObject*>(module)));
    if (state) {
        delete state->channel;
        state->channel = nullptr;
    }
}

// Called from Python frames: no C++ exception may leave a function Python calls, so running
// out of memory while the text is converted or handed on becomes the MemoryError of the
// calling code. The forced unwind that ends a thread at finalisation is not an exception to
// convert: it must go on.
template <typename Body>
PyObject* guarded(Body body) {
    try {
        return body();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::bad_alloc&) {
        PyErr_SetString(PyExc_MemoryError, "out of memory while printing");
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "print failed");
    }
    return nullptr;
}

PyObject* print_impl(PyObject* self, PyObject* args, PyObject* kwargs) {
    static const char* keywords[] = {"text", "type", nullptr};
    PyObject* text = nullptr;
    PyObject* type = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|O:print", const_cast<char**>(keywords), &text, &type))
        return nullptr;
    return guarded([&]() -> PyObject* {
        std::optional<QString> shown = str_or_error(text);
        if (!shown) return nullptr;
        const LineTag tag = tag_of_type(type);
        if (forks::in_child()) {
            write_line_in_child(*shown, tag);
        } else if (auto* state = static_cast<PrinterState*>(PyModule_GetState(self));
                   state && state->channel) {
            (*state->channel)->line(*shown, tag);
        }
        Py_RETURN_NONE;
    });
}

PyMethodDef print_def = {"print", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(print_impl)),
                         METH_VARARGS | METH_KEYWORDS,
                         "print(text, type='normal')\n\nWrites text as one line of the output view."};

PyModuleDef printer_module_def = {PyModuleDef_HEAD_INIT,
                                  "corvane_output",
                                  nullptr,
                                  sizeof(PrinterState),
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  free_printer};

// ---- sys.stdout and sys.stderr -------------------------------------------------------------

std::mutex stream_mutex;
// Never destroyed: Python threads may still write while the process ends.
auto& stream_channel = *new std::shared_ptr<PrintChannel>;

std::shared_ptr<PrintChannel> current_stream_channel() {
    std::lock_guard lock(stream_mutex);
    return stream_channel;
}

// _write(stream, text): stream 1 is stdout, 2 is stderr.
PyObject* stream_write_impl(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 2 || !PyLong_Check(args[0]) || !PyUnicode_Check(args[1])) {
        PyErr_SetString(PyExc_TypeError, "_write(stream, text)");
        return nullptr;
    }
    const bool is_stderr = PyLong_AsLong(args[0]) == 2;
    return guarded([&]() -> PyObject* {
        const QString text = to_qstring(args[1]);
        const LineTag tag = is_stderr ? LineTag::Error : LineTag::None;
        if (forks::in_child()) {
            write_in_child(is_stderr ? STDERR_FILENO : STDOUT_FILENO, text.toUtf8());
        } else if (auto channel = current_stream_channel()) {
            channel->stream(text, tag);
        } else {
            // No console any more (the windows have gone): the process's own streams.
            const QByteArray bytes = text.toUtf8();
            Py_BEGIN_ALLOW_THREADS descriptor_output::write_all(is_stderr ? STDERR_FILENO : STDOUT_FILENO,
                                                                bytes.constData(),
                                                                static_cast<std::size_t>(bytes.size()));
            Py_END_ALLOW_THREADS
        }
        Py_RETURN_NONE;
    });
}

PyMethodDef stream_write_def = {
    "_write", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(stream_write_impl)), METH_FASTCALL,
    "Writes a piece of sys.stdout (1) or sys.stderr (2)."};

// os.write as python3 has it, except that a write to descriptor 1 or 2 is noted first, so
// that the console's next print looks for it and comes after it.
PyObject* real_os_write = nullptr;

PyObject* noted_write_impl(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs >= 1 && PyLong_Check(args[0])) {
        const long fd = PyLong_AsLong(args[0]);
        if (fd == STDOUT_FILENO || fd == STDERR_FILENO) descriptor_output::note_possible_write();
        PyErr_Clear();
    }
    return PyObject_Vectorcall(real_os_write, args, static_cast<size_t>(nargs), nullptr);
}

PyMethodDef noted_write_def = {"write",
                               reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(noted_write_impl)),
                               METH_FASTCALL, "Write a bytes object to a file descriptor."};

// os.execv and os.execve as python3 has them, except that descriptors 1 and 2 go back to
// the streams the program was started with first, where the program that replaces this one
// writes as it would under python3; should the exec fail, they come back.
PyObject* real_execv = nullptr;
PyObject* real_execve = nullptr;

PyObject* exec_with_streams(PyObject* real, PyObject* const* args, Py_ssize_t nargs) {
    const bool parent = !forks::in_child();
    if (parent) descriptor_output::give_back_for_exec();
    PyObject* result = PyObject_Vectorcall(real, args, static_cast<size_t>(nargs), nullptr);
    if (parent) descriptor_output::take_back_after_exec();
    return result;
}

PyObject* execv_impl(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    return exec_with_streams(real_execv, args, nargs);
}
PyObject* execve_impl(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    return exec_with_streams(real_execve, args, nargs);
}

PyMethodDef execv_def = {"execv", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(execv_impl)),
                         METH_FASTCALL,
                         "Execute an executable path with arguments, replacing current process."};
PyMethodDef execve_def = {"execve", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(execve_impl)),
                          METH_FASTCALL,
                          "Execute an executable path with arguments, replacing current process."};

// The streams themselves are Python text files, so that everything that expects one (print,
// pprint, logging, warnings, tracebacks) finds the usual interface. (The text starts on its
// first line: a text that starts with a line break is dedented by importing textwrap, and
// with it re and enum, which nothing else at start needs.)
constexpr const char* stream_source = R"(import io as _io

import codecs as _codecs

class ConsoleBuffer(_io.BufferedIOBase):
    """The bytes side of a console stream: UTF-8, with what cannot be read replaced."""

    def __init__(self, stream):
        self._stream = stream
        self._decoder = _codecs.getincrementaldecoder('utf-8')('replace')

    def writable(self):
        return True

    def isatty(self):
        # What it writes is shown as a terminal shows it (line breaks, carriage returns,
        # colours), so code that asks may use what a terminal offers.
        return True

    def fileno(self):
        return self._stream.fileno()

    def write(self, b):
        if self.closed:
            raise ValueError('I/O operation on closed file.')
        data = memoryview(b).tobytes()
        text = self._decoder.decode(data)
        if text:
            self._stream.write(text)
        return len(data)

    def flush(self):
        if self.closed:
            raise ValueError('I/O operation on closed file.')


class ConsoleStream(_io.TextIOBase):
    """Writes into the console's output window, line by line."""

    def __init__(self, write, number, name):
        self._write = write
        self._number = number
        self._name = name
        self._buffer = ConsoleBuffer(self)

    @property
    def buffer(self):
        return self._buffer

    def fileno(self):
        return self._number

    @property
    def name(self):
        return self._name

    @property
    def encoding(self):
        return 'utf-8'

    @property
    def errors(self):
        return 'strict'

    def writable(self):
        return True

    def isatty(self):
        # What it writes is shown as a terminal shows it (line breaks, carriage returns,
        # colours), so code that asks may use what a terminal offers.
        return True

    def write(self, s):
        if not isinstance(s, str):
            raise TypeError('write() argument must be str, not ' + type(s).__name__)
        if self.closed:
            raise ValueError('I/O operation on closed file.')
        self._write(self._number, s)
        return len(s)

    def flush(self):
        if self.closed:
            raise ValueError('I/O operation on closed file.')
)";

}  // namespace

py::object make_printer(const std::shared_ptr<PrintChannel>& channel) {
    py::object module = py::reinterpret_steal<py::object>(PyModule_Create(&printer_module_def));
    if (!module) throw py::error_already_set();
    auto* state = static_cast<PrinterState*>(PyModule_GetState(module.ptr()));
    state->channel = new std::shared_ptr<PrintChannel>(channel);
    py::object print =
        py::reinterpret_steal<py::object>(PyCFunction_NewEx(&print_def, module.ptr(), nullptr));
    if (!print) throw py::error_already_set();
    return print;
}

void install_console_streams() {
    py::dict scope;
    scope["__builtins__"] = py::module_::import("builtins");
    scope["__name__"] = "corvane_streams";
    py::exec(stream_source, scope);
    py::object write =
        py::reinterpret_steal<py::object>(PyCFunction_NewEx(&stream_write_def, nullptr, nullptr));
    if (!write) throw py::error_already_set();
    py::object stream_type = scope["ConsoleStream"];
    py::module_ sys = py::module_::import("sys");
    sys.attr("stdout") = stream_type(write, 1, "<stdout>");
    sys.attr("stderr") = stream_type(write, 2, "<stderr>");
    py::module_ posix = py::module_::import("posix");
    real_os_write = py::object(posix.attr("write")).release().ptr();  // kept for the rest of the run
    py::object noted_write = py::reinterpret_steal<py::object>(
        PyCFunction_NewEx(&noted_write_def, nullptr, posix.attr("__name__").ptr()));
    if (!noted_write) throw py::error_already_set();
    posix.attr("write") = noted_write;
    py::module_::import("os").attr("write") = noted_write;
    // Every os.exec* ends in one of these two, looked up in os's globals.
    py::module_ os = py::module_::import("os");
    for (auto [def, real] : {std::pair{&execv_def, &real_execv}, std::pair{&execve_def, &real_execve}}) {
        *real = py::object(posix.attr(def->ml_name)).release().ptr();
        py::object wrapped =
            py::reinterpret_steal<py::object>(PyCFunction_NewEx(def, nullptr, posix.attr("__name__").ptr()));
        if (!wrapped) throw py::error_already_set();
        posix.attr(def->ml_name) = wrapped;
        os.attr(def->ml_name) = wrapped;
    }
}

void set_stream_channel(const std::shared_ptr<PrintChannel>& channel) {
    std::lock_guard lock(stream_mutex);
    stream_channel = channel;
}

void release_stream_channels() {
    std::lock_guard lock(stream_mutex);
    stream_channel.reset();
}

void release_stream_channel(const PrintChannel* channel) {
    std::lock_guard lock(stream_mutex);
    if (stream_channel.get() == channel) stream_channel.reset();
}

}  // namespace corvane
