// sys.stdin: what the console's user types as the reply of a line that reads standard
// input (input(), sys.stdin.readline(), help(), pdb, code.interact, getpass).
#include "core/forks.h"
#include "core/python_printer.h"
#include "core/python_runtime.h"
#include "core/python_text.h"

#include <pybind11/eval.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace corvane {

namespace {

// One question's answer, shared between the waiting line and whoever answers.
struct ReplyState {
    std::mutex mutex;
    bool answered = false;
    std::optional<QString> reply;
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~ReplyState() {
        if (fd >= 0) ::close(fd);
    }
};

// How often the wait looks for a signal handler due (Ctrl+C's KeyboardInterrupt among
// them) when no signal interrupted it itself.
constexpr int signal_check_ms = 50;
// With an input hook set, it runs after each such quiet spell, as between lines.
constexpr int input_hook_period_ms = 10;

// _read_reply(hidden): the reply's bytes (UTF-8) with their line break; b'' at the end of
// input. Waits without the interpreter lock; a signal handler that raises ends the wait
// with its error (KeyboardInterrupt), and the question is withdrawn.
PyObject* read_reply_impl(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    const bool hidden = nargs >= 1 && PyObject_IsTrue(args[0]) == 1;
    // The prompt must be in the view before the user is asked.
    flush_python_streams();
    std::shared_ptr<PrintChannel> channel = forks::in_child() ? nullptr : current_stream_channel();
    if (!channel) return PyBytes_FromStringAndSize(nullptr, 0);
    auto state = std::make_shared<ReplyState>();
    if (state->fd < 0) return PyErr_SetFromErrno(PyExc_OSError);
    std::function<void()> withdraw;
    Py_BEGIN_ALLOW_THREADS withdraw = channel->ask_reply(hidden, [state](std::optional<QString> reply) {
        std::lock_guard lock(state->mutex);
        if (state->answered) return;
        state->answered = true;
        state->reply = std::move(reply);
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t r = ::write(state->fd, &one, sizeof one);
        // Tk's hook serves until woken: the reply ends its run at once.
        if (input_hook_set()) wake_input_hook();
    });
    Py_END_ALLOW_THREADS for (;;) {
        // Wake-ups from before are dropped first: a reply or a signal that comes after the
        // checks below wakes the hook's run, so the wait still ends at once.
        if (input_hook_set()) empty_input_hook_wake();
        {
            std::lock_guard lock(state->mutex);
            if (state->answered) break;
        }
        if (PyErr_CheckSignals() != 0) {
            {
                std::lock_guard lock(state->mutex);
                state->answered = true;  // a late answer is dropped
            }
            if (withdraw) withdraw();
            return nullptr;
        }
        Py_BEGIN_ALLOW_THREADS pollfd fd = {state->fd, POLLIN, 0};
        // Python's input hook runs while the line waits, as python3's readline runs it
        // (Tk windows made earlier live during input() and pdb).
        const bool hook = input_hook_set();
        if (::poll(&fd, 1, hook ? input_hook_period_ms : signal_check_ms) == 0 && hook)
            run_input_hook_until_woken();
        Py_END_ALLOW_THREADS
    }
    std::lock_guard lock(state->mutex);
    if (!state->reply) return PyBytes_FromStringAndSize(nullptr, 0);
    const QByteArray bytes = state->reply->toUtf8();
    return PyBytes_FromStringAndSize(bytes.constData(), bytes.size());
}

PyMethodDef read_reply_def = {"_read_reply",
                              reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(read_reply_impl)),
                              METH_FASTCALL, "Waits for the user's reply on standard input."};

// sys.stdin as python3's: a text stream over a buffered reader over a raw reader, whose
// raw reads are the user's replies. It is no terminal (isatty() is false): input() then
// writes its prompt to sys.stdout and reads a line here, where python3 at a terminal would
// read descriptor 0 itself. getpass reads a reply without echo.
constexpr const char* stdin_source = R"(
import io as _io


class ConsoleInput(_io.RawIOBase):
    """The raw side of sys.stdin: each read is one reply the user types in the console."""

    def __init__(self, read_reply):
        self._read_reply = read_reply
        self.name = '<stdin>'
        self.mode = 'rb'
        self._left = b''

    def readable(self):
        return True

    def fileno(self):
        return 0

    def isatty(self):
        return False

    def readinto(self, b):
        if self.closed:
            raise ValueError('I/O operation on closed file.')
        data = self._left or self._read_reply(False)
        n = min(len(b), len(data))
        b[:n] = data[:n]
        self._left = data[n:]
        return n


def make_stdin(read_reply, encoding, errors):
    stream = _io.TextIOWrapper(_io.BufferedReader(ConsoleInput(read_reply)), encoding=encoding,
                               errors=errors, line_buffering=True)
    stream.mode = 'r'
    return stream


def hidden_getpass(read_reply, sys):
    def getpass(prompt='Password: ', stream=None):
        """Prompts for a password in the console, which shows no echo of the reply."""
        out = stream if stream is not None else sys.stdout
        out.write(prompt)
        out.flush()
        reply = read_reply(True)
        if not reply:
            raise EOFError
        return reply.decode('utf-8', 'replace').removesuffix('\n')
    return getpass
)";

}  // namespace

void install_console_stdin() {
    py::dict scope;
    scope["__builtins__"] = py::module_::import("builtins");
    scope["__name__"] = "corvane_stdin";
    py::exec(stdin_source, scope);
    py::object read_reply =
        py::reinterpret_steal<py::object>(PyCFunction_NewEx(&read_reply_def, nullptr, nullptr));
    if (!read_reply) throw py::error_already_set();
    py::module_ sys = py::module_::import("sys");
    // As python3: PYTHONIOENCODING's encoding for all three, its errors for stdin too.
    py::object encoding = py::str("utf-8");
    py::object errors = py::str("strict");
    py::object stdout_stream = sys.attr("stdout");
    if (py::hasattr(stdout_stream, "encoding")) {
        encoding = stdout_stream.attr("encoding");
        errors = stdout_stream.attr("errors");
    }
    py::object stream = scope["make_stdin"](read_reply, encoding, errors);
    sys.attr("stdin") = stream;
    sys.attr("__stdin__") = stream;
    py::module_::import("getpass").attr("getpass") = scope["hidden_getpass"](read_reply, sys);
}

}  // namespace corvane
