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
#include <string>
#include <tuple>
#include <utility>

namespace corvane {

void PrintChannel::line(const QString& text, LineTag tag) {
    std::lock_guard lock(mutex);
    if (open && output.line) output.line(text, tag);
}

void PrintChannel::stream(QStringView text, LineTag tag) {
    std::lock_guard lock(mutex);
    if (open && output.stream) output.stream(text, tag);
}

std::function<void()> PrintChannel::ask_reply(bool hidden, ReplyAnswer answer) {
    ReplyAsk ask;
    {
        std::lock_guard lock(mutex);
        if (open) ask = output.ask_reply;
    }
    if (!ask) {
        answer(std::nullopt);
        return {};
    }
    return ask(hidden, std::move(answer));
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
    Py_BEGIN_ALLOW_THREADS descriptor_output::write_in_child(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()));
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
        } else if (auto* state = static_cast<PrinterState*>(PyModule_GetState(self)); state && state->channel) {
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



// What a stream's last write left of a character cut between two writes, by stream number
// (1, 2); only touched with the interpreter lock held.
std::string cut_character[3];

// _write(stream, data): the bytes of sys.stdout (1) or sys.stderr (2), read as UTF-8 as a
// terminal reads them, a character cut between writes joined, bad bytes replaced.
PyObject* stream_write_impl(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 2 || !PyLong_Check(args[0]) || !PyBytes_Check(args[1])) {
        PyErr_SetString(PyExc_TypeError, "_write(stream, data)");
        return nullptr;
    }
    const bool is_stderr = PyLong_AsLong(args[0]) == 2;
    const int fd = is_stderr ? STDERR_FILENO : STDOUT_FILENO;
    const Py_ssize_t size = PyBytes_GET_SIZE(args[1]);
    return guarded([&]() -> PyObject* {
        std::string& cut = cut_character[fd];
        std::string joined;
        const char* data = PyBytes_AS_STRING(args[1]);
        Py_ssize_t length = size;
        if (!cut.empty()) {
            joined = std::exchange(cut, {});
            joined.append(data, static_cast<std::size_t>(size));
            data = joined.data();
            length = static_cast<Py_ssize_t>(joined.size());
        }
        auto channel = forks::in_child() ? nullptr : current_stream_channel();
        if (forks::in_child() || !channel) {
            // A forked child writes where python3's would; with no console any more (the
            // windows have gone) the bytes go to the process's own streams.
            if (forks::in_child()) {
                write_in_child(fd, QByteArray(data, length));
            } else {
                Py_BEGIN_ALLOW_THREADS descriptor_output::write_all(fd, data,
                                                                    static_cast<std::size_t>(length));
                Py_END_ALLOW_THREADS
            }
            return PyLong_FromSsize_t(size);
        }
        Py_ssize_t consumed = 0;
        py::object text = py::reinterpret_steal<py::object>(
            PyUnicode_DecodeUTF8Stateful(data, length, "replace", &consumed));
        if (!text) return nullptr;
        cut.assign(data + consumed, static_cast<std::size_t>(length - consumed));
        if (PyUnicode_GET_LENGTH(text.ptr()) > 0)
            channel->stream(to_qstring(text.ptr()), is_stderr ? LineTag::Error : LineTag::None);
        return PyLong_FromSsize_t(size);
    });
}

PyMethodDef stream_write_def = {"_write",
                                reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(stream_write_impl)),
                                METH_FASTCALL, "Writes bytes of sys.stdout (1) or sys.stderr (2)."};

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
                         METH_FASTCALL, "Execute an executable path with arguments, replacing current process."};
PyMethodDef execve_def = {"execve", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(execve_impl)),
                          METH_FASTCALL, "Execute an executable path with arguments, replacing current process."};

// The streams themselves are Python text files, so that everything that expects one (print,
// pprint, logging, warnings, tracebacks) finds the usual interface. (On its first line: see
// keep_crash_writer_first.)
constexpr const char* stream_source = R"(import io as _io
import os as _os


class ConsoleRaw(_io.RawIOBase):
    """The raw side of sys.stdout or sys.stderr: its bytes go into the output window."""

    def __init__(self, write, number, name):
        self._write = write
        self._number = number
        self.name = name
        self.mode = 'wb'

    def writable(self):
        return True

    def fileno(self):
        return self._number

    def isatty(self):
        # What it writes is shown as a terminal shows it (line breaks, carriage returns,
        # colours), so code that asks may use what a terminal offers.
        return True

    def write(self, b):
        if self.closed:
            raise ValueError('I/O operation on closed file.')
        if type(b) is not bytes:
            b = memoryview(b).tobytes()
        return self._write(self._number, b)


class ConsoleBuffer(_io.BufferedIOBase):
    """The bytes side: every write goes straight on to the raw writer, so that what the
    streams, the console's print and the descriptors write shows in the order written."""

    def __init__(self, raw):
        self._raw = raw
        self._write = raw._write
        self._number = raw._number

    @property
    def raw(self):
        return self._raw

    @property
    def name(self):
        return self._raw.name

    @property
    def mode(self):
        return self._raw.mode

    def writable(self):
        return True

    def fileno(self):
        return self._number

    def isatty(self):
        return self._raw.isatty()

    def write(self, b):
        if self.closed:
            raise ValueError('write to closed file')
        if type(b) is not bytes:
            b = memoryview(b).tobytes()
        return self._write(self._number, b)

    def flush(self):
        if self.closed:
            raise ValueError('flush of closed file')

    def close(self):
        if not self.closed:
            try:
                self.flush()
            finally:
                self._raw.close()
                super().close()


def make_stream(write, number, name, encoding, errors):
    stream = _io.TextIOWrapper(ConsoleBuffer(ConsoleRaw(write, number, name)), encoding=encoding,
                               errors=errors, newline='\n', line_buffering=True, write_through=True)
    stream.mode = 'w'
    return stream


def stdio_encoding(sys, number):
    """utf-8, strict for stdout and backslashreplace for stderr, unless PYTHONIOENCODING
    names others: then what python3 made of it for its own streams."""
    own = sys.__stdout__ if number == 1 else sys.__stderr__
    errors = 'strict' if number == 1 else 'backslashreplace'
    if not sys.flags.ignore_environment and _os.environ.get('PYTHONIOENCODING') and own is not None:
        return own.encoding, own.errors
    return 'utf-8', errors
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
    py::object write = py::reinterpret_steal<py::object>(PyCFunction_NewEx(&stream_write_def, nullptr, nullptr));
    if (!write) throw py::error_already_set();
    py::module_ sys = py::module_::import("sys");
    for (const auto& [number, name, attribute, dunder] :
         {std::tuple{1, "<stdout>", "stdout", "__stdout__"},
          std::tuple{2, "<stderr>", "stderr", "__stderr__"}}) {
        py::tuple encoding = scope["stdio_encoding"](sys, number);
        py::object stream = scope["make_stream"](write, number, name, encoding[0], encoding[1]);
        // As in python3, the original streams are these same objects.
        sys.attr(attribute) = stream;
        sys.attr(dunder) = stream;
    }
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

std::shared_ptr<PrintChannel> current_stream_channel() {
    std::lock_guard lock(stream_mutex);
    return stream_channel;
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
