// Handing work to the interpreter thread: it runs there, once, in order for each caller,
// with its exceptions carried back, with or without a waiter. A lost wake-up shows as a
// test that never ends.
#include "core/interpreter_thread.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace corvane {
namespace {

// Waits as the UI thread's waiter does, on its own event: here a condition variable.
class TestWaiter : public InterpreterWaiter {
public:
    void wait(const std::atomic<bool>& done) override {
        entered = true;
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return done.load(); });
        ++waits;
    }
    void wake() override {
        std::lock_guard lock(mutex_);
        cv_.notify_all();
    }
    int waits = 0;  // only the caller's thread reads and writes it
    std::atomic<bool> entered{false};

private:
    std::mutex mutex_;
    std::condition_variable cv_;
};

void start() {
    start_interpreter_thread([] {});
}

TEST(InterpreterThread, RunsWorkThereAndCarriesErrorsBack) {
    start();
    ASSERT_TRUE(interpreter_thread_started());
    EXPECT_FALSE(on_interpreter_thread());
    bool there = false, nested_there = false;
    run_on_interpreter([&] {
        there = on_interpreter_thread();
        // Work handed over from the interpreter thread itself runs at once.
        run_on_interpreter([&] { nested_there = on_interpreter_thread(); });
    });
    EXPECT_TRUE(there);
    EXPECT_TRUE(nested_there);
    EXPECT_THROW(run_on_interpreter([] { throw std::runtime_error("from there"); }), std::runtime_error);
    // A task that runs until the caller has gone to its waiter: the waiter waits for it and
    // the error still comes back. (Released after 5 s regardless, so a caller that never
    // waits fails the check instead of hanging.)
    TestWaiter waiter;
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        for (int i = 0; i < 5000 && !waiter.entered.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        released = true;
    });
    EXPECT_THROW(run_on_interpreter(
                     [&] {
                         while (!released.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
                         throw std::runtime_error("after the caller went to wait");
                     },
                     &waiter),
                 std::runtime_error);
    releaser.join();
    EXPECT_EQ(waiter.waits, 1) << "the caller waited through its waiter";
}

// Work of any kind and size runs there once, and what it throws comes back.
// The thread starts without making its starter wait for `init` (the windows are built and
// painted while Python starts); work handed over meanwhile waits behind it, in order, and a
// failed start reaches every such work as its error.
TEST(InterpreterThread, StartsWithoutWaitingForInit) {
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    std::atomic<bool> init_done{false};
    const auto begun = std::chrono::steady_clock::now();
    begin_interpreter_thread([&] {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return release; });
        init_done = true;
        throw std::runtime_error("no interpreter");
    });
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
    ASSERT_TRUE(interpreter_thread_started());
    EXPECT_FALSE(init_done);
    std::vector<int> order;
    std::string error;
    std::thread caller([&] {
        try {
            run_on_interpreter([&] { order.push_back(1); });
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(init_done);  // the work is still queued, the caller waits
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    caller.join();
    EXPECT_TRUE(init_done);
    EXPECT_TRUE(order.empty()) << "work ran although the start failed";
    EXPECT_EQ(error, "no interpreter");
    EXPECT_THROW(wait_for_interpreter_thread(), std::runtime_error);
}

TEST(InterpreterThread, WorkOfAnySizeRunsThereOnce) {
    start();
    int small_runs = 0;
    run_on_interpreter([&] { small_runs += on_interpreter_thread() ? 1 : 100; });
    EXPECT_EQ(small_runs, 1);

    std::string copied;
    const std::string text(100, 'x');
    run_on_interpreter([&copied, text] { copied = on_interpreter_thread() ? text : std::string(); });
    EXPECT_EQ(copied, text);

    int function_runs = 0;
    const std::function<void()> function = [&] { function_runs += on_interpreter_thread() ? 1 : 100; };
    run_on_interpreter(function);
    run_on_interpreter(function);
    EXPECT_EQ(function_runs, 2);

    EXPECT_THROW(run_on_interpreter([text] { throw std::runtime_error(text); }), std::runtime_error);
    int after_error = 0;
    run_on_interpreter([&] { ++after_error; });
    EXPECT_EQ(after_error, 1) << "the hand-over is free again after an error";
}

// Several callers at once, short and long tasks mixed: every task runs exactly once, one at
// a time, and each caller's tasks in its order.
TEST(InterpreterThread, ManyCallersShortAndLongTasks) {
    start();
    constexpr int callers = 4, tasks = 5000;
    long total = 0;  // touched only on the interpreter thread
    std::vector<int> last_seen(callers, -1);
    std::atomic<int> out_of_order{0}, overlapping{0}, inside{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < callers; ++c) {
        threads.emplace_back([&, c] {
            TestWaiter waiter;
            for (int i = 0; i < tasks; ++i) {
                const bool long_task = i % 250 == 0;
                run_on_interpreter(
                    [&, c, i, long_task] {
                        if (inside.fetch_add(1) != 0) ++overlapping;
                        if (last_seen[c] != i - 1) ++out_of_order;
                        last_seen[c] = i;
                        ++total;
                        if (long_task) std::this_thread::sleep_for(std::chrono::microseconds(300));
                        inside.fetch_sub(1);
                    },
                    c % 2 ? &waiter : nullptr);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    long seen = 0;
    run_on_interpreter([&] { seen = total; });
    EXPECT_EQ(seen, long(callers) * tasks);
    EXPECT_EQ(overlapping.load(), 0);
    EXPECT_EQ(out_of_order.load(), 0);
}

// After the thread has slept for want of work, a hand-over still wakes it.
TEST(InterpreterThread, WakesAfterIdling) {
    start();
    for (int round = 0; round < 20; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        int ran = 0;
        run_on_interpreter([&] { ++ran; });
        ASSERT_EQ(ran, 1) << "round " << round;
    }
}

// The idle thread sleeps where a signal reaches it: a signal whose handler writes to the
// wake descriptor (as Python's C handler writes to its wake-up fd, whichever thread takes
// the signal), or the descriptor turning readable by itself, calls the handler there at
// once, without any work handed over.
int wake_write_end = -1;

TEST(InterpreterThread, IdleThreadWakesForSignals) {
    route_signals_to_interpreter();  // as the programs do: this thread takes none
    start();
    int wake[2];
    ASSERT_EQ(::pipe2(wake, O_NONBLOCK | O_CLOEXEC), 0);
    wake_write_end = wake[1];
    struct sigaction noting {};
    noting.sa_handler = [](int) { [[maybe_unused]] ssize_t n = ::write(wake_write_end, "s", 1); };
    sigaction(SIGUSR1, &noting, nullptr);
    std::atomic<int> woken{0};
    std::atomic<bool> woken_there{true};
    run_on_interpreter([&] {
        set_idle_signal_wake(wake[0], [&] {
            if (!on_interpreter_thread()) woken_there = false;
            ++woken;
        });
    });
    auto wait_for = [&](int count) {
        for (int i = 0; i < 5000 && woken.load() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return woken.load() >= count;
    };
    ASSERT_EQ(::kill(::getpid(), SIGUSR1), 0);
    EXPECT_TRUE(wait_for(1)) << "a signal wakes the idle thread";
    ASSERT_EQ(::write(wake[1], "x", 1), 1);
    EXPECT_TRUE(wait_for(2)) << "the wake descriptor ends the idle sleep";
    EXPECT_TRUE(woken_there.load());
    int ran = 0;
    run_on_interpreter([&] {
        set_idle_signal_wake(-1, {});
        ++ran;
    });
    EXPECT_EQ(ran, 1) << "work still comes through after the wakes";
    signal(SIGUSR1, SIG_DFL);
    ::close(wake[0]);
    ::close(wake[1]);
}

// An interrupt reaches only handed-over work, as SIGINT to the interpreter thread itself,
// marked as the console's until that work settles it; the handlers run at the settling
// with the mark standing, and nothing is sent while no work runs.
std::atomic<int> sigint_thread_hits{0};
std::atomic<bool> sigint_elsewhere{false};
std::thread::id interpreter_id;

TEST(InterpreterThread, InterruptReachesOnlyRunningWork) {
    route_signals_to_interpreter();
    start();
    run_on_interpreter([] { interpreter_id = std::this_thread::get_id(); });
    struct sigaction counting {};
    counting.sa_handler = [](int) {
        if (std::this_thread::get_id() != interpreter_id) sigint_elsewhere = true;
        ++sigint_thread_hits;
    };
    struct sigaction old {};
    sigaction(SIGINT, &counting, &old);
    EXPECT_FALSE(interrupt_interpreter()) << "no work runs";
    EXPECT_FALSE(console_interrupt_marked());

    std::atomic<bool> marked_in_handlers{false};
    std::atomic<int> handler_runs{0};
    run_on_interpreter([&] {
        set_interrupt_handlers([&] {
            marked_in_handlers = console_interrupt_marked();
            ++handler_runs;
            return true;
        });
    });
    std::atomic<bool> sent{false}, marked_in_work{false}, settled{false};
    std::thread interrupter([&] {
        for (int i = 0; i < 5000 && !sent; ++i) {
            sent = interrupt_interpreter();
            if (!sent) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    run_on_interpreter([&] {
        // The sleep is cut short by the signal (no SA_RESTART).
        for (int i = 0; i < 5000 && sigint_thread_hits.load() == 0; ++i) ::usleep(1000);
        marked_in_work = console_interrupt_marked();
        settled = settle_interrupts();
        EXPECT_FALSE(interrupt_interpreter()) << "settled work takes no more interrupts";
    });
    interrupter.join();
    EXPECT_TRUE(sent.load());
    EXPECT_EQ(sigint_thread_hits.load(), 1);
    EXPECT_FALSE(sigint_elsewhere.load()) << "SIGINT went to the interpreter thread";
    EXPECT_TRUE(marked_in_work.load());
    EXPECT_TRUE(settled.load()) << "what the handlers returned";
    EXPECT_TRUE(marked_in_handlers.load());
    EXPECT_EQ(handler_runs.load(), 1);
    EXPECT_FALSE(console_interrupt_marked()) << "the mark went with the work";
    // Work that does not settle its interrupt is settled as it ends.
    std::thread late([&] {
        for (int i = 0; i < 5000 && !interrupt_interpreter(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    run_on_interpreter([&] {
        for (int i = 0; i < 5000 && sigint_thread_hits.load() < 2; ++i) ::usleep(1000);
    });
    late.join();
    EXPECT_EQ(handler_runs.load(), 2);
    EXPECT_FALSE(console_interrupt_marked());
    run_on_interpreter([] { set_interrupt_handlers({}); });
    sigaction(SIGINT, &old, nullptr);
}

}  // namespace
}  // namespace corvane
