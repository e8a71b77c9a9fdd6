#include "core/interpreter_thread.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cxxabi.h>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace corvane {

namespace {

struct Task {
    const std::function<void()>* work;
    InterpreterWaiter* waiter;
    std::atomic<bool> done{false};
    bool caller_waits = false;  // under the worker's mutex: the caller sleeps, wake it
    std::exception_ptr error;
};

struct Worker {
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable work_done;
    std::deque<Task*> queue;
    std::atomic<std::size_t> queued{0};
    bool sleeping = false;  // under mutex: the worker waits on work_ready
    std::atomic<bool> started{false};
    std::thread::id id;
};

// Never destroyed: the thread serves until the process ends.
Worker& worker() {
    static auto* w = new Worker;
    return *w;
}

// Scripts, tests and benchmarks that hand over many short lines find the other side still
// awake: a short wait costs far less than a sleep and a wake-up through the kernel. It
// first only spins (a system call, even sched_yield, costs microseconds on a virtual
// machine, more than a short line), then yields the processor so that it never keeps the
// other side from running for long.
constexpr auto busy_time = std::chrono::microseconds(10);
constexpr auto spin_time = std::chrono::microseconds(50);

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

template <typename Ready>
bool spin_until(Ready ready) {
    const auto start = std::chrono::steady_clock::now();
    for (unsigned n = 1;; ++n) {
        if (ready()) return true;
        cpu_relax();
        if (n % 64 == 0 && std::chrono::steady_clock::now() - start >= busy_time) break;
    }
    const auto until = start + spin_time;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::yield();
    }
    return true;
}

void run_task(Task* task) {
    try {
        (*task->work)();
    } catch (abi::__forced_unwind&) {
        throw;  // the thread is being ended; that must not be stopped
    } catch (...) {
        task->error = std::current_exception();
    }
    // Under the lock: the caller takes it once before it returns, so the task and the
    // waiter outlive everything done with them here.
    std::lock_guard lock(worker().mutex);
    task->done.store(true);
    if (!task->caller_waits) return;
    if (task->waiter)
        task->waiter->wake();
    else
        worker().work_done.notify_all();
}

Task* next_task(Worker& w) {
    spin_until([&] { return w.queued.load(std::memory_order_acquire) > 0; });
    std::unique_lock lock(w.mutex);
    while (w.queue.empty()) {
        w.sleeping = true;
        w.work_ready.wait(lock);
        w.sleeping = false;
    }
    Task* task = w.queue.front();
    w.queue.pop_front();
    w.queued.fetch_sub(1, std::memory_order_relaxed);
    return task;
}

[[noreturn]] void serve(Worker& w) {
    for (;;) run_task(next_task(w));
}

void push(Worker& w, Task* task) {
    bool wake = false;
    {
        std::lock_guard lock(w.mutex);
        w.queue.push_back(task);
        w.queued.fetch_add(1, std::memory_order_release);
        wake = w.sleeping;
    }
    if (wake) w.work_ready.notify_one();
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

void start_interpreter_thread(const std::function<void()>& init) {
    Worker& w = worker();
    static std::once_flag once;
    std::call_once(once, [&] {
        std::exception_ptr error;
        std::atomic<bool> ready{false};
        std::thread thread([&w, &init, &error, &ready] {
            w.id = std::this_thread::get_id();
            const sigset_t set = routed_signals();
            pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
            try {
                init();
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard lock(w.mutex);
                ready = true;
            }
            w.work_done.notify_all();
            serve(w);
        });
        thread.detach();
        std::unique_lock lock(w.mutex);
        w.work_done.wait(lock, [&] { return ready.load(); });
        w.started = true;
        if (error) std::rethrow_exception(error);
    });
}

bool interpreter_thread_started() {
    return worker().started.load();
}

bool on_interpreter_thread() {
    return worker().started.load() && std::this_thread::get_id() == worker().id;
}

void run_on_interpreter(const std::function<void()>& work, InterpreterWaiter* waiter) {
    Worker& w = worker();
    if (!w.started.load() || std::this_thread::get_id() == w.id) {
        work();
        return;
    }
    Task task;
    task.work = &work;
    task.waiter = waiter;
    push(w, &task);
    if (!spin_until([&] { return task.done.load(std::memory_order_acquire); })) {
        {
            std::lock_guard lock(w.mutex);
            task.caller_waits = !task.done.load();
        }
        if (task.caller_waits) {
            if (waiter) {
                waiter->wait(task.done);
            } else {
                std::unique_lock lock(w.mutex);
                w.work_done.wait(lock, [&] { return task.done.load(); });
            }
        }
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
    static std::function<void()> final_work;
    final_work = std::move(last);
    static Task task;
    task.work = &final_work;
    task.waiter = nullptr;
    push(w, &task);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace corvane
