#include "core/interpreter_thread.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cxxabi.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace corvane {

namespace {

struct Task {
    const InterpreterWork* work = nullptr;
    bool interruptible = true;  // the last work (the end of the process) is not
    InterpreterWaiter* waiter = nullptr;
    std::atomic<bool> done{false};
    std::exception_ptr error;
};

struct Worker {
    std::mutex mutex;
    std::condition_variable done_changed;
    std::deque<Task*> queue;
    // Counts work handed over; the idle thread sleeps in poll() on it (and on the signal
    // wake), which a signal can interrupt, where a condition variable would not let go.
    int work_fd = -1;
    int signal_fd = -1;
    std::function<void()> on_signal;
    std::function<bool()> idle_step_wanted;
    std::function<void()> idle_step;
    int idle_step_waker = -1;
    std::atomic<bool> in_idle_step{false};
    std::atomic<bool> started{false};
    std::thread::id id;
    pthread_t handle{};
    // Under `mutex`: interruptible work runs, so an interrupt may be sent to it.
    bool interruptible_work = false;
    // An interrupt of the console's was sent to the work that runs and not yet settled.
    std::atomic<bool> interrupt_marked{false};
    std::function<bool()> interrupt_handlers;
    // Under `mutex`: the thread's `init` has run, and what it threw.
    bool init_done = false;
    std::exception_ptr init_error;
};

// Never destroyed: the thread serves until the process ends.
Worker& worker() {
    static auto* w = new Worker;
    return *w;
}

constexpr int idle_step_period_ms = 10;

void empty_fd(int fd) {
    char buffer[256];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

// The step may wait on its own (tkinter's hook serves Tk until standard input turns
// readable): work handed over meanwhile ends the wait through the step's wake-up writer.
void run_idle_step(Worker& w) {
    w.in_idle_step.store(true);
    {
        std::lock_guard lock(w.mutex);
        if (!w.queue.empty()) {
            w.in_idle_step.store(false);
            return;
        }
    }
    w.idle_step();
    w.in_idle_step.store(false);
}

void sleep_until_woken(Worker& w) {
    pollfd fds[2] = {{w.work_fd, POLLIN, 0}, {w.signal_fd, POLLIN, 0}};
    const nfds_t count = w.signal_fd >= 0 ? 2 : 1;
    // With an idle step wanted (Python's input hook), the sleep is cut into pieces of about
    // 10 ms, between which the step runs; work and signals still end it at once.
    const bool step = w.idle_step_wanted && w.idle_step_wanted();
    const int ready = ::poll(fds, count, step ? idle_step_period_ms : -1);
    if (ready == 0 && step) run_idle_step(w);
    bool signalled = ready < 0 && errno == EINTR;
    if (ready > 0 && (fds[0].revents & POLLIN)) {
        std::uint64_t n;
        [[maybe_unused]] ssize_t r = ::read(w.work_fd, &n, sizeof n);
    }
    if (count == 2 && ready > 0 && fds[1].revents) {
        empty_fd(w.signal_fd);
        signalled = true;
    }
    if (signalled && w.on_signal) w.on_signal();
}

Task* next_task(Worker& w) {
    for (;;) {
        {
            std::lock_guard lock(w.mutex);
            if (!w.queue.empty()) {
                Task* task = w.queue.front();
                w.queue.pop_front();
                return task;
            }
        }
        sleep_until_woken(w);
    }
}

void run_task(Worker& w, Task* task) {
    {
        std::lock_guard lock(w.mutex);
        w.interruptible_work = task->interruptible;
    }
    try {
        // Work handed over before a failed start gets its failure; the last work (the end
        // of the process) runs all the same.
        if (w.init_error && task->interruptible) std::rethrow_exception(w.init_error);
        (*task->work)();
        // Work that did not settle its interrupt itself: a KeyboardInterrupt it left
        // tripped is dropped with the work it was meant for.
        settle_interrupts();
    } catch (abi::__forced_unwind&) {
        throw;  // the thread is being ended; that must not be stopped
    } catch (...) {
        task->error = std::current_exception();
        try {
            settle_interrupts();
        } catch (abi::__forced_unwind&) {
            throw;
        } catch (...) {
        }
    }
    // Under the lock: the caller takes it once more before its task goes away, so the task
    // and its waiter outlive what is done with them here.
    std::lock_guard lock(w.mutex);
    task->done.store(true, std::memory_order_release);
    if (task->waiter)
        task->waiter->wake();
    else
        w.done_changed.notify_all();
}

[[noreturn]] void serve(Worker& w) {
    for (;;) run_task(w, next_task(w));
}

void push(Worker& w, Task* task) {
    {
        std::lock_guard lock(w.mutex);
        w.queue.push_back(task);
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(w.work_fd, &one, sizeof one);
    if (w.in_idle_step.load() && w.idle_step_waker >= 0) {
        const char byte = 0;
        r = ::write(w.idle_step_waker, &byte, 1);
    }
}

sigset_t routed_signals() {
    sigset_t set;
    sigfillset(&set);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&set, fault);
    return set;
}

}  // namespace

void route_signals_to_interpreter() {
    const sigset_t set = routed_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void begin_interpreter_thread(std::function<void()> init) {
    Worker& w = worker();
    static std::once_flag once;
    std::call_once(once, [&] {
        w.work_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        bool known = false;
        std::thread thread([&w, &known, init = std::move(init)] {
            w.id = std::this_thread::get_id();
            w.handle = pthread_self();
            const sigset_t set = routed_signals();
            pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
            {
                std::lock_guard lock(w.mutex);
                w.started = true;
                known = true;
            }
            w.done_changed.notify_all();
            // From here on `known` is the starter's no more; work handed over meanwhile
            // waits in the queue until `init` is done.
            std::exception_ptr error;
            try {
                init();
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard lock(w.mutex);
                w.init_error = error;
                w.init_done = true;
            }
            w.done_changed.notify_all();
            serve(w);
        });
        thread.detach();
        std::unique_lock lock(w.mutex);
        w.done_changed.wait(lock, [&] { return known; });
    });
}

void wait_for_interpreter_thread() {
    Worker& w = worker();
    std::unique_lock lock(w.mutex);
    w.done_changed.wait(lock, [&] { return w.init_done; });
    if (w.init_error) std::rethrow_exception(w.init_error);
}

void start_interpreter_thread(const std::function<void()>& init) {
    begin_interpreter_thread(init);
    wait_for_interpreter_thread();
}

bool interpreter_thread_started() {
    return worker().started.load();
}

bool on_interpreter_thread() {
    return worker().started.load() && std::this_thread::get_id() == worker().id;
}

void run_on_interpreter(const InterpreterWork& work, InterpreterWaiter* waiter) {
    Worker& w = worker();
    if (!w.started.load(std::memory_order_acquire) || std::this_thread::get_id() == w.id) {
        work();
        return;
    }
    Task task;
    task.work = &work;
    task.waiter = waiter;
    push(w, &task);
    if (waiter) {
        waiter->wait(task.done);
    } else {
        std::unique_lock lock(w.mutex);
        w.done_changed.wait(lock, [&] { return task.done.load(); });
    }
    // The worker may still hold the lock for this task: once it has let go of it, it is
    // done with the task and the waiter.
    { std::lock_guard lock(w.mutex); }
    if (task.error) std::rethrow_exception(task.error);
}

[[noreturn]] void end_on_interpreter(std::function<void()> last) {
    Worker& w = worker();
    if (!w.started.load() || std::this_thread::get_id() == w.id) {
        last();
        std::terminate();  // `last` ends the process; it never comes back
    }
    static InterpreterWork final_work;
    final_work = std::move(last);
    static Task task;
    task.work = &final_work;
    task.interruptible = false;
    push(w, &task);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void set_idle_signal_wake(int fd, std::function<void()> on_signal) {
    Worker& w = worker();
    w.signal_fd = fd;
    w.on_signal = std::move(on_signal);
}

void set_idle_step(std::function<bool()> wanted, std::function<void()> step, int waker) {
    Worker& w = worker();
    w.idle_step_waker = waker;
    w.idle_step_wanted = std::move(wanted);
    w.idle_step = std::move(step);
}

int interpreter_wake_fd() {
    return worker().work_fd;
}

bool interrupt_interpreter(const std::function<void()>& deliver) {
    Worker& w = worker();
    if (!w.started.load(std::memory_order_acquire)) return false;
    // Under the lock, so that the work cannot end between the test and the signal: the
    // signal is pending on the thread before the work can settle its interrupts.
    std::lock_guard lock(w.mutex);
    if (!w.interruptible_work) return false;
    w.interrupt_marked.store(true);
    if (deliver) {
        deliver();
        return true;
    }
    return pthread_kill(w.handle, SIGINT) == 0;
}

bool console_interrupt_marked() {
    return worker().interrupt_marked.load();
}

void set_interrupt_handlers(std::function<bool()> run_handlers) {
    worker().interrupt_handlers = std::move(run_handlers);
}

bool settle_interrupts() {
    Worker& w = worker();
    {
        std::lock_guard lock(w.mutex);
        w.interruptible_work = false;
    }
    if (!w.interrupt_marked.load()) return false;
    struct Unmark {
        Worker& w;
        ~Unmark() { w.interrupt_marked.store(false); }
    } unmark{w};
    // A signal sent to this thread is taken on its way back from the kernel: any system
    // call makes sure the one sent before the lock above was let go has been taken.
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return w.interrupt_handlers && w.interrupt_handlers();
}

}  // namespace corvane
