// Starting the interpreter on its own thread, and ending the process as python3 ends.
#include "core/python_runtime.h"

#include "core/child_output.h"
#include "core/interpreter_thread.h"
#include "core/python.h"
#include "core/python_printer.h"

#include <pybind11/embed.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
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

// Importing `signal` (which subprocess, asyncio and many others do) puts Python's SIGINT
// handler in place; the console keeps the default action, so Ctrl+C in the terminal ends
// the program at once rather than raising KeyboardInterrupt somewhere in a later line.
void keep_default_interrupt() {
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    py::module_ signal_module = py::module_::import("signal");
    if (before.sa_handler == SIG_DFL) signal_module.attr("signal")(SIGINT, signal_module.attr("SIG_DFL"));
}

void start_interpreter() {
    empty_standard_input();
    child_output::install();
    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    config.install_signal_handlers = 0;
    config.parse_argv = 0;
    // The console reads no environment variables; PYTHONPATH and friends included.
    config.use_environment = 0;
    const std::string executable = python_executable();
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
    rt->warnings_name = interned("warnings");
    rt->warnings_c_name = interned("_warnings");
    rt->filters_name = interned("filters");
    rt->rng = py::module_::import("random").attr("Random")();
    the_runtime = rt;
    // What a stand-alone interpreter does besides its SIGINT handler: writing to a closed pipe
    // or past the file size limit is an OSError of the code that did it, not the end of the
    // program. Child processes that Python starts get the default actions back.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    keep_default_interrupt();
    install_console_streams();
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
    if (!PyGILState_Check()) PyEval_RestoreThread(main_thread_state);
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

void ensure_python() {
    start_interpreter_thread(start_interpreter);
}

[[noreturn]] void end_forked_child(int status) {
    // The parent's windows and ending hooks are not this process's to touch.
    child_output::close_open_line();
    run_steps(take_steps(namespace_releases));
    status = Py_FinalizeEx() < 0 ? 120 : status;
    child_output::close_open_line();
    std::fflush(nullptr);
    ::_exit(status);
}

[[noreturn]] void end_process(int status) {
    static std::atomic<bool> ending{false};
    if (ending.exchange(true)) {
        // Asked again from inside the ending itself: the first request stands.
        std::fflush(nullptr);
        ::_exit(status);
    }
    // The windows go first, on the caller's thread, so the user sees the end at once.
    run_steps(take_steps(ending_hooks));
    // Python ends on the thread that started it, as python3's main thread ends it.
    end_on_interpreter([status] {
        run_steps(take_steps(namespace_releases));
        const int final_status = finalize_interpreter(status);
        std::fflush(nullptr);
        ::_exit(final_status);
    });
}

}  // namespace corvane
