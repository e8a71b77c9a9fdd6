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
#include <utility>

namespace corvane {

namespace {

// Where a handed-over task stands. A caller fills it and marks it `filled`; the worker runs
// it and ends it by exchanging that for `done`: a caller that saw `done` returns at once, so
// the worker touches nothing of the task after that. A caller that gave up spinning first
// moves it to `sleeping` and waits for `woken`, which the worker sets under the mutex; the
// caller takes the mutex once before it returns. The worker's own slot is also `free` or
// `claimed` (a caller is filling it).
enum : int { free_slot, claimed, filled, sleeping, done };

// All of a hand-over in one cache line: what to run, how its caller waits, and the result.
struct alignas(64) Task {
    std::atomic<int> state{free_slot};
    std::atomic<bool> woken{false};
    InterpreterWaiter* waiter = nullptr;
    std::exception_ptr error;
    InterpreterWork work;
};
static_assert(sizeof(Task) == 64);

bool waiting_to_run(int state) {
    return state == filled || state == sleeping;
}

struct Worker {
    // The usual case, one caller that waits for its line while the worker spins, goes
    // through this slot without a lock. Callers that find it taken queue their task.
    Task slot;
    // Set under the mutex while the worker waits on work_ready. With the slot's state it forms
    // a pair that needs sequential consistency: a caller that fills the slot and then sees
    // the worker awake knows the worker will look at the slot before it sleeps.
    alignas(64) std::atomic<bool> sleeping{false};
    std::atomic<bool> started{false};
    std::thread::id id;
    // A hint for the spinning worker, raised after the lock is let go so that the worker
    // does not find it still held; never above the queue's length.
    std::atomic<long> queued{0};
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable work_done;
    std::deque<Task*> queue;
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
// The worker waits this long for the next task before it sleeps.
constexpr auto worker_spin_time = std::chrono::microseconds(50);
// A caller waits longer for its work: waking a sleeping caller (a posted event for the UI
// thread) and its getting back to work cost some tens of microseconds here, which a line of
// a few hundred would otherwise pay every time. A millisecond keeps no frame waiting.
constexpr auto caller_spin_time = std::chrono::microseconds(1000);

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

template <typename Ready>
bool spin_until(std::chrono::microseconds spin_time, Ready ready) {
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
        task->work();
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

// Called with the mutex held.
Task* from_queue(Worker& w) {
    if (w.queue.empty()) return nullptr;
    Task* task = w.queue.front();
    w.queue.pop_front();
    w.queued.fetch_sub(1, std::memory_order_relaxed);
    return task;
}

Task* next_task(Worker& w) {
    bool in_slot = false;
    const bool found = spin_until(worker_spin_time, [&] {
        // Queued callers first, so that one caller refilling the slot cannot starve them.
        if (w.queued.load(std::memory_order_acquire) > 0) return true;
        in_slot = waiting_to_run(w.slot.state.load(std::memory_order_acquire));
        return in_slot;
    });
    if (found && in_slot) return &w.slot;
    std::unique_lock lock(w.mutex);
    for (;;) {
        if (Task* task = from_queue(w)) return task;
        w.sleeping.store(true);
        // A sequentially consistent read after that store: a caller that filled the slot
        // before it could see `sleeping` is found here.
        if (waiting_to_run(w.slot.state.load())) {
            w.sleeping.store(false);
            return &w.slot;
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

// Returns the slot filled with the work, or null when another caller holds it.
Task* fill_slot(Worker& w, const InterpreterWork& work, InterpreterWaiter* waiter) {
    int expected = free_slot;
    if (!w.slot.state.compare_exchange_strong(expected, claimed, std::memory_order_acquire,
                                              std::memory_order_relaxed))
        return nullptr;
    Task& task = w.slot;
    task.work = work;
    task.waiter = waiter;
    task.woken.store(false, std::memory_order_relaxed);
    task.state.store(filled);
    if (w.sleeping.load()) {
        // Taking the lock waits until the worker is inside its wait, so the wake-up is not lost.
        { std::lock_guard lock(w.mutex); }
        w.work_ready.notify_one();
    }
    return &task;
}

void wait_for(Worker& w, Task& task) {
    if (spin_until(caller_spin_time, [&] { return task.state.load(std::memory_order_acquire) == done; }))
        return;
    int expected = filled;
    if (!task.state.compare_exchange_strong(expected, sleeping, std::memory_order_acq_rel)) return;
    if (task.waiter) {
        task.waiter->wait(task.woken);
    } else {
        std::unique_lock lock(w.mutex);
        w.work_done.wait(lock, [&] { return task.woken.load(); });
    }
    // The worker may still hold the lock for this task: once it has let go of it, it is
    // done with the task and the waiter.
    std::lock_guard lock(w.mutex);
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

void run_on_interpreter(InterpreterWork work, InterpreterWaiter* waiter) {
    Worker& w = worker();
    if (!w.started.load(std::memory_order_acquire) || std::this_thread::get_id() == w.id) {
        work();
        return;
    }
    if (Task* task = fill_slot(w, work, waiter)) {
        wait_for(w, *task);
        // Read the error before the slot goes to the next caller; write it only when set,
        // so that the usual hand-over leaves the line as the worker had it.
        std::exception_ptr error;
        if (task->error) error = std::exchange(task->error, nullptr);
        task->state.store(free_slot, std::memory_order_release);
        if (error) std::rethrow_exception(error);
        return;
    }
    Task task;
    task.work = work;
    task.waiter = waiter;
    task.state.store(filled, std::memory_order_relaxed);  // the queue's lock publishes it
    push(w, &task);
    wait_for(w, task);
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
    task.work = InterpreterWork(final_work);
    task.waiter = nullptr;
    task.state.store(filled);
    push(w, &task);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace corvane
