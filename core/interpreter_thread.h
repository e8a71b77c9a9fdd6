// The interpreter thread: the thread that starts Python, so that it is Python's main thread,
// and then runs every console line, script and start-up scan handed to it. The thread that
// hands work over (the UI thread in the program) waits for it, in the way its waiter says:
// the program keeps its windows painting meanwhile.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>

namespace corvane {

// How a caller waits while its work runs on the interpreter thread.
class InterpreterWaiter {
public:
    virtual ~InterpreterWaiter() = default;
    // Returns once `done` is true. wake() comes right after `done` turns true.
    virtual void wait(const std::atomic<bool>& done) = 0;
    // Called on the interpreter thread; must not block.
    virtual void wake() = 0;
};

// Work handed to the interpreter thread, called once there. A small lambda that only holds
// references and pointers travels as a copy of itself; anything else is reached through a
// reference, and must outlive the hand-over (it does: the caller waits for the work).
// The copy matters for speed: the interpreter thread then finds the whole hand-over in the
// one cache line it is written to, instead of following pointers into the caller's stack,
// and each such step into memory another core has just written costs ~150 ns here, more
// than a short line.
class InterpreterWork {
public:
    static constexpr std::size_t inline_size = 3 * sizeof(void*);

    // Does nothing when called.
    InterpreterWork() = default;

    template <typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, InterpreterWork> && std::is_invocable_v<F&>)
    InterpreterWork(F&& f) noexcept {  // NOLINT(google-explicit-constructor): callers pass lambdas
        using Callable = std::remove_cvref_t<F>;
        if constexpr (std::is_trivially_copyable_v<Callable> && sizeof(Callable) <= inline_size &&
                      alignof(Callable) <= alignof(void*)) {
            ::new (static_cast<void*>(storage_)) Callable(f);
            invoke_ = [](void* s) { (*std::launder(reinterpret_cast<Callable*>(s)))(); };
        } else {
            using Pointer = std::remove_reference_t<F>*;
            ::new (static_cast<void*>(storage_)) Pointer(std::addressof(f));
            invoke_ = [](void* s) { (**std::launder(reinterpret_cast<Pointer*>(s)))(); };
        }
    }

    void operator()() {
        if (invoke_) invoke_(storage_);
    }

private:
    void (*invoke_)(void*) = nullptr;
    alignas(void*) unsigned char storage_[inline_size] = {};
};

// Blocks, on the calling thread and every thread it starts from then on, the signals that
// the user's Python code may handle or wait for (all but the faults); the interpreter thread
// takes them, so that they reach Python's main thread, as in python3. Call it first thing
// in main, before any other thread starts.
void route_signals_to_interpreter();

// Starts the thread once and runs `init` on it before anything else; returns when `init` is
// done (rethrowing what it threw). Later calls do nothing.
void start_interpreter_thread(const std::function<void()>& init);
bool interpreter_thread_started();
bool on_interpreter_thread();

// Runs `work` on the interpreter thread and returns when it is done, rethrowing here
// whatever it threw. On the interpreter thread itself it simply runs it. Without a waiter
// the caller blocks.
void run_on_interpreter(InterpreterWork work, InterpreterWaiter* waiter = nullptr);

// Hands the interpreter thread its last work and never returns: `last` ends the process.
[[noreturn]] void end_on_interpreter(std::function<void()> last);

}  // namespace corvane
