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
    std::exception_ptr error;
};

struct Worker {
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable work_done;
    std::deque<Task*> queue;
    std::atomic<bool> started{false};
    std::thread::id id;
};

// Never destroyed: the thread serves until the process ends.
Worker& worker() {
    static auto* w = new Worker;
    return *w;
}

// Lines typed one after another, and tests and benchmarks that hand over many short lines,
// find the thread still awake: a short spin costs far less than a sleep and a wake-up.
constexpr auto spin_time = std::chrono::microseconds(200);

void run_task(Task* task) {
    try {
        (*task->work)();
    } catch (abi::__forced_unwind&) {
        throw;  // the thread is being ended; that must not be stopped
    } catch (...) {
        task->error = std::current_exception();
    }
    {
        // The caller takes this lock once before it returns, so the task and the waiter
        // outlive everything done with them here.
        std::lock_guard lock(worker().mutex);
        task->done.store(true, std::memory_order_release);
        if (task->waiter) task->waiter->wake();
    }
    worker().work_done.notify_all();
}

Task* next_task(Worker& w) {
    const auto spin_until = std::chrono::steady_clock::now() + spin_time;
    std::unique_lock lock(w.mutex);
    while (w.queue.empty()) {
        if (std::chrono::steady_clock::now() < spin_until) {
            lock.unlock();
            std::this_thread::yield();
            lock.lock();
            continue;
        }
        w.work_ready.wait(lock);
    }
    Task* task = w.queue.front();
    w.queue.pop_front();
    return task;
}

[[noreturn]] void serve(Worker& w) {
    for (;;) run_task(next_task(w));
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
    {
        std::lock_guard lock(w.mutex);
        w.queue.push_back(&task);
    }
    w.work_ready.notify_one();
    const auto spin_until = std::chrono::steady_clock::now() + spin_time;
    while (!task.done.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spin_until)
        std::this_thread::yield();
    if (!task.done.load(std::memory_order_acquire)) {
        if (waiter) {
            waiter->wait(task.done);
        } else {
            std::unique_lock lock(w.mutex);
            w.work_done.wait(lock, [&] { return task.done.load(); });
        }
    }
    // The worker may still be waking this caller: once it has let go of the lock it is done
    // with the task and the waiter.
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
    {
        std::lock_guard lock(w.mutex);
        w.queue.push_back(&task);
    }
    w.work_ready.notify_one();
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace corvane
