// Starting the interpreter on its own thread, and ending the process as python3 ends.
#include "core/python_runtime.h"

#include "core/descriptor_output.h"
#include "core/forks.h"
#include "core/interpreter_thread.h"
#include "core/python.h"
#include "core/python_environment.h"
#include "core/python_printer.h"
#include "core/python_text.h"
#include "core/tcl_wake.h"

#include <QCoreApplication>

#include <pybind11/embed.h>
#include <pybind11/eval.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <pthread.h>
#include <string_view>
#include <cstdio>
#include <cxxabi.h>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#ifndef CORVANE_PYTHON_EXECUTABLE
#define CORVANE_PYTHON_EXECUTABLE "/usr/bin/python3"
#endif

namespace corvane {

namespace {

Runtime* the_runtime = nullptr;
PyThreadState* main_thread_state = nullptr;

PyObject* checked(PyObject* p) {
    if (!p) throw py::error_already_set();
    return p;
}

// The python3 that matches the embedded library, for sys.executable: the one found when
// building, else one of the same version in the usual places.
std::string python_executable() {
    const std::string version = std::to_string(PY_MAJOR_VERSION) + "." + std::to_string(PY_MINOR_VERSION);
    for (const std::string& candidate :
         {std::string(CORVANE_PYTHON_EXECUTABLE), "/usr/bin/python" + version, "/usr/local/bin/python" + version}) {
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return CORVANE_PYTHON_EXECUTABLE;
}

// Nobody can type into a running line: standard input is empty, so input() and a child
// that reads it meet the end of input at once instead of waiting on a terminal.
void empty_standard_input() {
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0) return;
    if (null != STDIN_FILENO) {
        ::dup2(null, STDIN_FILENO);  // dup2 leaves close-on-exec off on the copy
        ::close(null);
    }
}

QString environment_notice;

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Ways Python code writes to descriptors 1 and 2 other than the console's streams (a file
// opened on 1, 2 or /dev/stdout among them): the console's next print looks for what they
// wrote, so that it shows after it.
int note_descriptor_writes(const char* event, PyObject*, void*) {
    const std::string_view e(event);
    if (e == "open" || e == "os.system" || e == "subprocess.Popen" || e == "os.posix_spawn" || e == "os.exec" ||
        e == "os.spawn" || e == "os.fork" || e == "os.forkpty" || e.starts_with("ctypes."))
        descriptor_output::note_possible_write();
    return 0;
}

// A handler raised an error outside the lines: an ordinary one is reported as python3
// reports it, as a traceback; an exit it asks for (sys.exit, KeyboardInterrupt) is thrown.
void report_handler_error() {
    if (PyErr_ExceptionMatches(PyExc_Exception)) {
        PyErr_Print();
        return;
    }
    take_error_message();
}

// While no line runs, a signal wakes the interpreter thread and the user's handlers run at
// once. An exit that one of them asks for ends the program as a typed one does.
void run_signal_handlers() {
    if (!Py_IsInitialized()) return;
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() == 0) return;
    try {
        report_handler_error();
    } catch (const ExitRequest& request) {
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [status = request.status] { end_process(status); }, Qt::QueuedConnection);
    } catch (const LineInterrupted&) {
        // No interrupt of the console's is sent while no line runs; one is only dropped.
    }
}

// signal.set_wakeup_fd as the user sees it: the console's own descriptor is not theirs, so
// they find none set, as under python3. One of their own takes its place while it is set
// (a signal then still interrupts the idle sleep on this thread); clearing it puts the
// console's back. It goes into the C module, from which `signal` takes its functions when
// it is first imported: the console itself needs none of `signal` (nor the `enum` that it
// imports, a quarter of a megabyte), only what the C module has.
// (On its first line: see keep_crash_writer_first.)
constexpr const char* wakeup_source = R"(def hide_wakeup_fd(_signal, ours):
    import sys
    real = _signal.set_wakeup_fd
    users = [-1]

    def set_wakeup_fd(fd, /, *, warn_on_full_buffer=True):
        if fd == -1:
            real(ours, warn_on_full_buffer=False)
        else:
            real(fd, warn_on_full_buffer=warn_on_full_buffer)
        old, users[0] = users[0], fd
        return old

    set_wakeup_fd.__doc__ = real.__doc__
    set_wakeup_fd.__module__ = real.__module__
    _signal.set_wakeup_fd = set_wakeup_fd
    if 'signal' in sys.modules:  # imported already (a .pth file of site's)
        sys.modules['signal'].set_wakeup_fd = set_wakeup_fd
)";
// SIGINT was ignored when the program started (a background job of a shell, nohup, a
// desktop's autostart): its handler is nothing, and the user's table must keep it so, as
// python3's would, SIGINT from outside ignored. The console's Ctrl+C is its own key, though,
// so it comes as a signal of the console's instead, handled by Python's own C handler: it
// interrupts the blocking call on the interpreter thread (no SA_RESTART), and Python's check
// after EINTR (time.sleep, select, a socket read, a wait) then runs the handler below, which
// raises the console's KeyboardInterrupt. (A pending call would not do: a blocking call does
// not look at those, and one added from the UI thread does not even break a busy loop.)
bool sigint_ignored_at_start = false;
const int console_interrupt_signal = SIGRTMIN + 3;
pthread_t interpreter_thread_handle;

bool sigint_ignored() {
    struct sigaction action {};
    sigaction(SIGINT, nullptr, &action);
    return action.sa_handler == SIG_IGN;
}

// The handler of the console's signal: KeyboardInterrupt, unless the work it was meant for
// has ended meanwhile.
PyObject* raise_console_interrupt(PyObject*, PyObject*) {
    if (!console_interrupt_marked()) Py_RETURN_NONE;
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    return nullptr;
}

PyMethodDef console_interrupt_def = {"_console_interrupt", raise_console_interrupt, METH_VARARGS,
                                     "Raises the console's KeyboardInterrupt for its Ctrl+C."};

void handle_console_interrupt_signal(py::module_& signal) {
    interpreter_thread_handle = pthread_self();
    if (!sigint_ignored_at_start) return;
    py::object handler =
        py::reinterpret_steal<py::object>(checked(PyCFunction_NewEx(&console_interrupt_def, nullptr, nullptr)));
    signal.attr("signal")(console_interrupt_signal, handler);
}

// Runs what an interrupt of the console's made due: the SIGINT handler, or the console's
// own signal's. Returns 0, or -1 with the error set.
int run_interrupt_handlers() {
    return PyErr_CheckSignals();
}

// As work settles its interrupt: the handlers run, and the console's KeyboardInterrupt is
// dropped, its work being over; true when it came.
bool settle_console_interrupt() {
    if (!Py_IsInitialized()) return false;
    py::gil_scoped_acquire gil;
    if (run_interrupt_handlers() == 0) return false;
    if (PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) {
        PyErr_Clear();
        return true;
    }
    report_handler_error();
    return false;
}

// Python's input hook runs between lines and while a line waits for a reply, as python3's
// prompt and readline run it while they wait for a line: tkinter sets one, so that Tk
// windows (and matplotlib's interactive figures) live meanwhile. The hook takes the
// interpreter lock itself. tkinter's hook serves Tk until standard input turns readable, as
// it does when the user types at python3's prompt; here descriptor 0 is, while the hook
// runs, the signal wake-up pipe, which a signal, work handed over or a reply makes readable.
// (Standard input is otherwise at its end, and an end is always readable: Tk would never
// come to paint.)
int standard_input = -1;
int hook_wake_reader = -1;
int hook_wake_writer = -1;
}  // namespace

bool input_hook_set() {
    return PyOS_InputHook != nullptr && standard_input >= 0;
}

void run_input_hook_until_woken() {
    auto hook = PyOS_InputHook;
    if (!hook || standard_input < 0) return;
    ::dup2(hook_wake_reader, STDIN_FILENO);
    hook();
    ::dup2(standard_input, STDIN_FILENO);
}

void wake_input_hook() {
    if (hook_wake_writer < 0) return;
    const char byte = 0;
    [[maybe_unused]] ssize_t r = ::write(hook_wake_writer, &byte, 1);
}

void empty_input_hook_wake() {
    char buffer[256];
    while (hook_wake_reader >= 0 && ::read(hook_wake_reader, buffer, sizeof buffer) > 0) {
    }
}

namespace {

void run_input_hook_between_lines(int wake_reader, int wake_writer) {
    standard_input = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    hook_wake_reader = wake_reader;
    hook_wake_writer = wake_writer;
    set_idle_step(input_hook_set, run_input_hook_until_woken, wake_writer);
}

void wake_for_signals() {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
    // Python's own way to learn of a signal on any thread: it writes a byte there.
    py::module_ signal = py::module_::import("_signal");
    signal.attr("set_wakeup_fd")(fds[1], py::arg("warn_on_full_buffer") = false);
    py::dict scope;
    scope["__builtins__"] = py::module_::import("builtins");
    py::exec(wakeup_source, scope);
    scope["hide_wakeup_fd"](signal, fds[1]);
    handle_console_interrupt_signal(signal);
    set_idle_signal_wake(fds[0], run_signal_handlers);
    set_interrupt_handlers(settle_console_interrupt);
    run_input_hook_between_lines(fds[0], fds[1]);
}


// As python3 sets it for its prompt: the working folder is searched first, unless the user
// asked for a safe path (-P, PYTHONSAFEPATH).
void put_working_folder_first() {
    py::module_ sys = py::module_::import("sys");
    if (py::bool_(sys.attr("flags").attr("safe_path"))) return;
    sys.attr("path").attr("insert")(0, "");
}

PyObject* crash_writer_on_top(PyObject*, PyObject*) {
    descriptor_output::write_on_crash();
    Py_RETURN_NONE;
}

PyMethodDef crash_writer_def = {"_crash_writer_on_top", crash_writer_on_top, METH_NOARGS,
                                "Puts the console's crash writer before every other fatal-signal handler."};

// faulthandler.enable() puts its handler first; the console's crash writer goes back on top
// of it, so that the report it writes to descriptor 2 reaches the terminal the program was
// started from, after what the output window had not shown yet.
void keep_crash_writer_first() {
    descriptor_output::write_on_crash();
    py::object on_top = py::reinterpret_steal<py::object>(checked(PyCFunction_NewEx(&crash_writer_def, nullptr, nullptr)));
    py::dict scope;
    scope["__builtins__"] = py::module_::import("builtins");
    scope["_on_top"] = on_top;
    // (On its first line: a text that starts with a line break is dedented by importing
    // textwrap, and with it re and enum, which nothing else at start needs.)
    py::exec(R"(import faulthandler as _faulthandler, functools as _functools
_enable = _faulthandler.enable
@_functools.wraps(_enable)
def enable(*args, **kwargs):
    result = _enable(*args, **kwargs)
    _on_top()
    return result
_faulthandler.enable = enable
)", scope);
}

void start_interpreter() {
    sigint_ignored_at_start = sigint_ignored();
    empty_standard_input();
    forks::install();
    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    config.parse_argv = 0;
    // As python3 started from the same shell: its PYTHON* variables read (the config's
    // default), its virtual environment used.
    const std::string version = std::to_string(PY_MAJOR_VERSION) + "." + std::to_string(PY_MINOR_VERSION);
    const PythonChoice choice = choose_python(variable("PATH"), variable("VIRTUAL_ENV"), python_executable(), version);
    environment_notice = choice.notice;
    const std::string executable = choice.executable;
    PySys_AddAuditHook(note_descriptor_writes, nullptr);
    PyStatus status = PyConfig_SetBytesString(&config, &config.program_name, executable.c_str());
    if (PyStatus_Exception(status)) {
        PyConfig_Clear(&config);
        throw std::runtime_error("cannot configure Python");
    }
    const char* argv[] = {""};
    py::initialize_interpreter(&config, 1, argv, false);
    // pybind11 keeps its own record of the thread states; made here, it records this
    // thread's, which every later acquisition of the lock on this thread then reuses.
    // Made first on another thread, it would record one that is freed at once.
    py::detail::get_internals();

    auto* rt = new Runtime;
    auto interned = [](const char* text) {
        return py::reinterpret_steal<py::object>(checked(PyUnicode_InternFromString(text)));
    };
    py::module_ builtins = py::module_::import("builtins");
    rt->compile = builtins.attr("compile");
    rt->builtins_dict = py::reinterpret_borrow<py::object>(PyModule_GetDict(builtins.ptr()));
    rt->console_name = interned("<console>");
    rt->plugin_name = interned("<plugin>");
    rt->eval_mode = interned("eval");
    rt->exec_mode = interned("exec");
    rt->builtins_key = interned("__builtins__");
    rt->print_key = interned("print");
    rt->name_key = interned("__name__");
    rt->main_name = interned("__main__");
    rt->underscore_key = interned("_");
    rt->warnings_name = interned("warnings");
    rt->warnings_c_name = interned("_warnings");
    rt->filters_name = interned("filters");
    the_runtime = rt;
    install_console_streams();
    install_console_stdin();
    put_working_folder_first();
    keep_crash_writer_first();
    wake_for_signals();
    // From here on the lock is taken only while Python runs; the thread state is kept for
    // the finalisation at the end of the run.
    main_thread_state = PyEval_SaveThread();
}

// ---- the end -----------------------------------------------------------------------------

struct EndingStep {
    const void* owner;
    std::function<void()> step;
};
std::mutex ending_mutex;
// Never destroyed: a console that outlives static destruction (a test's, a fuzzer's) still
// removes its steps from them.
auto& ending_hooks = *new std::vector<EndingStep>;
auto& namespace_releases = *new std::vector<EndingStep>;

void run_steps(const std::vector<EndingStep>& steps) {
    for (const EndingStep& s : steps) {
        try {
            s.step();
        } catch (abi::__forced_unwind&) {
            throw;
        } catch (...) {
            // The run is ending either way; a step that fails must not stop the others.
        }
    }
}

std::vector<EndingStep> take_steps(std::vector<EndingStep>& steps) {
    std::lock_guard lock(ending_mutex);
    return std::exchange(steps, {});
}

void remove_step(std::vector<EndingStep>& steps, const void* owner) {
    std::lock_guard lock(ending_mutex);
    std::erase_if(steps, [owner](const EndingStep& s) { return s.owner == owner; });
}

// Finalises as a stand-alone interpreter does at its end: waits for non-daemon threads,
// runs the atexit handlers, collects cycles and clears modules, so that every file object
// is flushed and closed. The status python3 would end with: 120 when flushing failed.
int finalize_interpreter(int status) {
    if (!the_runtime || !main_thread_state) return status;
    // Whether this thread holds the lock, asked of the thread state itself: PyGILState_Check
    // answers yes for every thread once a subinterpreter has been made.
    if (_PyThreadState_UncheckedGet() == nullptr) PyEval_RestoreThread(main_thread_state);
    return Py_FinalizeEx() < 0 ? 120 : status;
}

}  // namespace

const Runtime& runtime() {
    return *the_runtime;
}

void add_namespace_release(const void* owner, std::function<void()> step) {
    std::lock_guard lock(ending_mutex);
    namespace_releases.push_back({owner, std::move(step)});
}

void remove_namespace_release(const void* owner) {
    remove_step(namespace_releases, owner);
}

void add_ending_hook(const void* owner, std::function<void()> hook) {
    std::lock_guard lock(ending_mutex);
    ending_hooks.push_back({owner, std::move(hook)});
}

void remove_ending_hook(const void* owner) {
    remove_step(ending_hooks, owner);
}

void start_python() {
    begin_interpreter_thread(start_interpreter);
}

void ensure_python() {
    start_interpreter_thread(start_interpreter);
}

namespace {

// A terminal sends its SIGINT to every process of the foreground job: the processes a line
// started (a program run by os.system and the shell around it, a full-screen one, a pool's
// workers) end or handle it as they would there. The program's own process group may hold
// others (a pipe the program was started in), so it goes to each descendant by itself, to
// those that stayed in the program's group (one started in a session of its own would not
// hear a terminal's Ctrl+C either).
void interrupt_children() {
    struct Process {
        long pid;
        long group;
    };
    std::multimap<long, Process> children;  // by parent
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().native();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        // pid (command) state ppid pgrp ...; the command may hold blanks and parentheses.
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 1));
        std::string state;
        long parent = 0, group = 0;
        if (rest >> state >> parent >> group) children.emplace(parent, Process{std::stol(name), group});
    }
    const long own_group = ::getpgrp();
    std::vector<long> pending{static_cast<long>(::getpid())};
    while (!pending.empty()) {
        const long parent = pending.back();
        pending.pop_back();
        for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
            if (it->second.group == own_group) ::kill(static_cast<pid_t>(it->second.pid), SIGINT);
            pending.push_back(it->second.pid);
        }
    }
}

}  // namespace

bool interrupt_python() {
    // The user may have set a handler of their own since: then the signal brings it.
    const bool sent = sigint_ignored_at_start && sigint_ignored()
                          ? interrupt_interpreter(
                                [] { pthread_kill(interpreter_thread_handle, console_interrupt_signal); })
                          : interrupt_interpreter();
    if (sent) {
        interrupt_children();
        // A Tk event loop in the line (plt.show()) sleeps where the signal does not reach:
        // woken, it returns to Python, which raises the KeyboardInterrupt.
        wake_tcl_on(interpreter_thread_handle);
    }
    return sent;
}

void check_console_interrupt() {
    if (!console_interrupt_marked()) return;
    py::gil_scoped_acquire gil;
    if (run_interrupt_handlers() != 0) report_handler_error();  // LineInterrupted, or an exit
}

// Ends with the status, or, for an unhandled interrupt, as python3 then does: by the
// signal itself, so that the shell sees how the program ended.
[[noreturn]] void exit_with(int status) {
    std::fflush(nullptr);
    if (status < 0) {
        const int signal_number = -status;
        std::signal(signal_number, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signal_number);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        ::raise(signal_number);
        status = 128 + signal_number;
    }
    ::_exit(status);
}

[[noreturn]] void end_forked_child(int status) {
    // The parent's windows and ending hooks are not this process's to touch.
    run_steps(take_steps(namespace_releases));
    status = Py_FinalizeEx() < 0 ? 120 : status;
    exit_with(status);
}

const QString& python_environment_notice() {
    return environment_notice;
}

[[noreturn]] void end_process(int status) {
    static std::atomic<bool> ending{false};
    if (ending.exchange(true)) {
        // Asked again from inside the ending itself: the first request stands.
        std::fflush(nullptr);
        ::_exit(status);
    }
    // The windows go first, on the caller's thread, so the user sees the end at once; from
    // then on descriptors 1 and 2 are the streams the program was started with again.
    run_steps(take_steps(ending_hooks));
    descriptor_output::release();
    // Python ends on the thread that started it, as python3's main thread ends it.
    end_on_interpreter([status] {
        run_steps(take_steps(namespace_releases));
        const int final_status = finalize_interpreter(status);
        exit_with(final_status);
    });
}

}  // namespace corvane
