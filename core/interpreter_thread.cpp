#include "core/interpreter_thread.h"

#include <pthread.h>
#include <signal.h>

#include <cxxabi.h>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace corvane {

namespace {

// Where a handed-over task stands. The worker ends it by exchanging `running` for `done`:
// a caller that saw `done` returns at once, so the worker touches nothing of the task after
// that. A caller that gave up spinning first moves it to `sleeping` and waits for `woken`,
// which the worker sets under the mutex; the caller takes the mutex once before it returns.
enum : int { running, done, sleeping };

struct Task {
    const std::function<void()>* work;
    InterpreterWaiter* waiter;
    std::atomic<int> state{running};
    std::atomic<bool> woken{false};
    std::exception_ptr error;
};

struct Worker {
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable work_done;
    std::deque<Task*> queue;
    // A hint for the spinning worker, raised after the lock is let go so that the worker
    // does not find it still held; it may dip below zero for a moment.
    std::atomic<long> queued{0};
    // One task handed over without the lock: the usual case, a caller that waits for its
    // line while the worker spins. Others go into the queue.
    std::atomic<Task*> mailbox{nullptr};
    // Set under the mutex while the worker waits on work_ready. With the mailbox it forms a
    // pair that needs sequential consistency: a caller that stores a task and then sees the
    // worker awake knows the worker will look at the mailbox before it sleeps.
    std::atomic<bool> sleeping{false};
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
constexpr auto busy_time = std::chrono::microseconds(40);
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
    if (task->state.exchange(done, std::memory_order_acq_rel) != sleeping) return;
    // The caller sleeps: it returns only once it has seen `woken` and then taken the lock,
    // so the task and the waiter outlive everything done with them here.
    std::lock_guard lock(worker().mutex);
    task->woken.store(true);
    if (task->waiter)
        task->waiter->wake();
    else
        worker().work_done.notify_all();
}

Task* from_mailbox(Worker& w) {
    return w.mailbox.load(std::memory_order_relaxed) ? w.mailbox.exchange(nullptr) : nullptr;
}

Task* next_task(Worker& w) {
    Task* task = nullptr;
    spin_until([&] {
        task = from_mailbox(w);
        return task || w.queued.load(std::memory_order_acquire) > 0;
    });
    if (task) return task;
    std::unique_lock lock(w.mutex);
    for (;;) {
        if (!w.queue.empty()) {
            task = w.queue.front();
            w.queue.pop_front();
            w.queued.fetch_sub(1, std::memory_order_relaxed);
            return task;
        }
        w.sleeping.store(true);
        // A full read after the store (not the spin's cheap peek): a caller that stored its
        // task before it could see `sleeping` is found here.
        if ((task = w.mailbox.exchange(nullptr))) {
            w.sleeping.store(false);
            return task;
        }
        w.work_ready.wait(lock);
        w.sleeping.store(false);
    }
}

[[noreturn]] void serve(Worker& w) {
    for (;;) run_task(next_task(w));
}

void push(Worker& w, Task* task) {
    bool wake = false;
    {
        std::lock_guard lock(w.mutex);
        w.queue.push_back(task);
        wake = w.sleeping.load();
    }
    w.queued.fetch_add(1, std::memory_order_release);
    if (wake) w.work_ready.notify_one();
}

void hand(Worker& w, Task* task) {
    Task* empty = nullptr;
    if (!w.mailbox.compare_exchange_strong(empty, task)) {
        push(w, task);
        return;
    }
    if (w.sleeping.load()) {
        // Taking the lock waits until the worker is inside its wait, so the wake-up is not lost.
        { std::lock_guard lock(w.mutex); }
        w.work_ready.notify_one();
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
    hand(w, &task);
    if (!spin_until([&] { return task.state.load(std::memory_order_acquire) == done; })) {
        int expected = running;
        if (task.state.compare_exchange_strong(expected, sleeping, std::memory_order_acq_rel)) {
            if (waiter) {
                waiter->wait(task.woken);
            } else {
                std::unique_lock lock(w.mutex);
                w.work_done.wait(lock, [&] { return task.woken.load(); });
            }
            // The worker may still hold the lock for this task: once it has let go of it,
            // it is done with the task and the waiter.
            std::lock_guard lock(w.mutex);
        }
    }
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
