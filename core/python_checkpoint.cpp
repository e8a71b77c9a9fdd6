// Checkpoints on the main thread while it runs Python code. A helper thread waits for the
// time asked for, then sends the main thread a signal; its handler marks the signal for
// Python, whose own signal handling then calls the tasks at its next check, including the
// check it makes when a sleep or a wait is broken into.
#include "core/python_checkpoint.h"

#include "core/python.h"

#include <pybind11/embed.h>

#include <pthread.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace corvane {

namespace {

// A signal whose default action is to do nothing, so that one arriving after the
// interpreter has ended (which puts the default back) is harmless.
constexpr int checkpoint_signal = SIGURG;

struct Checkpoints {
    // The main thread's tasks; only the main thread touches them.
    std::vector<std::pair<int, std::function<void()>>> tasks;
    int next_id = 1;
    pthread_t main_thread{};
    std::atomic<bool> installed{false};
    // Depth of Python code on the main thread that a checkpoint may break into.
    std::atomic<int> in_python{0};

    // Shared with the helper thread.
    std::mutex mutex;
    std::condition_variable wake;
    bool pending = false;
    std::chrono::steady_clock::time_point due;
    bool helper_started = false;
};

// Never destroyed: the helper thread may still wait on it while the program ends.
Checkpoints& checkpoints() {
    static auto* state = new Checkpoints;
    return *state;
}

extern "C" void on_checkpoint_signal(int) {
    const int saved = errno;
    PyErr_SetInterruptEx(checkpoint_signal);  // safe in a signal handler
    errno = saved;
}

PyObject* run_checkpoint_tasks(PyObject*, PyObject*) {
    // Called from the middle of Python code: nothing may leave here but None. A task that
    // fails (out of memory while painting) is skipped; the next checkpoint or the end of
    // the line paints again.
    try {
        // A task may remove itself or another one: run over a copy.
        const auto tasks = checkpoints().tasks;
        for (const auto& entry : tasks) {
            try {
                entry.second();
            } catch (...) {
            }
        }
    } catch (...) {
    }
    Py_RETURN_NONE;
}

PyMethodDef checkpoint_def = {"_corvane_checkpoint", run_checkpoint_tasks, METH_VARARGS,
                              "Runs the console's checkpoint tasks."};

void helper_loop(Checkpoints& state) {
    std::unique_lock lock(state.mutex);
    for (;;) {
        if (!state.pending) {
            state.wake.wait(lock);
            continue;
        }
        // Woken before the time (an earlier request): look again.
        if (state.wake.wait_until(lock, state.due) == std::cv_status::no_timeout) continue;
        if (!state.pending || std::chrono::steady_clock::now() < state.due) continue;
        state.pending = false;
        // Only Python code that runs on the main thread is broken into; once a line has
        // ended, its output is painted by the event loop anyway.
        if (state.installed && state.in_python > 0) pthread_kill(state.main_thread, checkpoint_signal);
    }
}

// A child made by fork() has no helper thread and must not inherit the lock held: the
// lock is taken across the fork, and the child starts a helper of its own when it asks.
void before_fork() {
    checkpoints().mutex.lock();
}
void after_fork_in_parent() {
    checkpoints().mutex.unlock();
}
void after_fork_in_child() {
    Checkpoints& state = checkpoints();
    // The parent's helper may be waiting on it, and no longer exists here: a fresh one.
    new (&state.wake) std::condition_variable;
    state.helper_started = false;
    state.pending = false;
    state.main_thread = pthread_self();
    state.mutex.unlock();
}

}  // namespace

// Called once by the thread that starts the interpreter, the main thread, holding the lock.
void install_checkpoint_handler() {
    Checkpoints& state = checkpoints();
    state.main_thread = pthread_self();
    struct sigaction interrupt_before {};
    sigaction(SIGINT, nullptr, &interrupt_before);
    PyObject* handler = PyCFunction_New(&checkpoint_def, nullptr);
    PyObject* signal_module = handler ? PyImport_ImportModule("signal") : nullptr;
    PyObject* done = signal_module
                         ? PyObject_CallMethod(signal_module, "signal", "iO", checkpoint_signal, handler)
                         : nullptr;
    // The module, once imported, puts Python's SIGINT handler in place where the action was
    // the default; Ctrl+C in the terminal keeps ending the program at once.
    if (signal_module && interrupt_before.sa_handler == SIG_DFL) {
        PyObject* default_action = PyObject_GetAttrString(signal_module, "SIG_DFL");
        PyObject* reset = default_action
                              ? PyObject_CallMethod(signal_module, "signal", "iO", SIGINT, default_action)
                              : nullptr;
        if (!reset) PyErr_Clear();
        Py_XDECREF(reset);
        Py_XDECREF(default_action);
    }
    Py_XDECREF(done);
    Py_XDECREF(signal_module);
    Py_XDECREF(handler);
    if (!done) {
        // Without it output still shows when a line ends; nothing else depends on it.
        PyErr_Clear();
        return;
    }
    // Python's own handler lets the signal break into every system call; this one lets the
    // system resume those it can, so code that does not expect to be interrupted is not.
    struct sigaction action {};
    action.sa_handler = on_checkpoint_signal;
    action.sa_flags = SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    state.installed = sigaction(checkpoint_signal, &action, nullptr) == 0;
}

void stop_checkpoints() {
    Checkpoints& state = checkpoints();
    if (!state.installed.exchange(false)) return;
    // A signal still on its way finds it ignored.
    std::signal(checkpoint_signal, SIG_IGN);
    std::lock_guard lock(state.mutex);
    state.pending = false;
}

MainThreadInPython::MainThreadInPython() {
    ++checkpoints().in_python;
}

MainThreadInPython::~MainThreadInPython() {
    --checkpoints().in_python;
}

int add_checkpoint_task(std::function<void()> task) {
    Checkpoints& state = checkpoints();
    const int id = state.next_id++;
    state.tasks.emplace_back(id, std::move(task));
    return id;
}

void remove_checkpoint_task(int id) {
    auto& tasks = checkpoints().tasks;
    std::erase_if(tasks, [id](const auto& entry) { return entry.first == id; });
}

void request_checkpoint(std::chrono::milliseconds delay) {
    Checkpoints& state = checkpoints();
    if (!state.installed) return;
    const auto due = std::chrono::steady_clock::now() + delay;
    std::lock_guard lock(state.mutex);
    if (state.pending && state.due <= due) return;
    if (!state.helper_started) {
        static std::once_flag fork_handlers;
        std::call_once(fork_handlers,
                       [] { pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child); });
        try {
            std::thread(helper_loop, std::ref(state)).detach();
        } catch (const std::system_error&) {
            return;  // no thread to be had now: output shows when the line ends, as before
        }
        state.helper_started = true;
    }
    state.pending = true;
    state.due = due;
    state.wake.notify_one();
}

}  // namespace corvane
