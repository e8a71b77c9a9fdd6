// The interpreter thread: the thread that starts Python, so that it is Python's main thread,
// and then runs every console line, script and start-up scan handed to it. The thread that
// hands work over (the UI thread in the program) waits for it, in the way its waiter says:
// the program keeps its windows painting meanwhile.
//
// While it has nothing to do, the interpreter thread sleeps where a signal wakes it, so that
// the user's signal handlers run at once, as they do in python3 waiting at its prompt.
#pragma once

#include <atomic>
#include <functional>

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

// Work handed to the interpreter thread, called once there.
using InterpreterWork = std::function<void()>;

// Blocks, on the calling thread and every thread it starts from then on, the signals that
// the user's Python code may handle or wait for (all but the faults); the interpreter thread
// takes them, so that they reach Python's main thread, as in python3. Call it first thing
// in main, before any other thread starts.
void route_signals_to_interpreter();

// Starts the thread once and runs `init` on it before anything else; returns at once. Work
// handed over meanwhile waits until `init` is done, and gets what it threw. Later calls do
// nothing.
void begin_interpreter_thread(std::function<void()> init);
// Returns once the thread's `init` is done, rethrowing what it threw.
void wait_for_interpreter_thread();
// Both: returns when `init` is done.
void start_interpreter_thread(const std::function<void()>& init);
bool interpreter_thread_started();
bool on_interpreter_thread();

// Runs `work` on the interpreter thread and returns when it is done, rethrowing here
// whatever it threw. On the interpreter thread itself it simply runs it. Without a waiter
// the caller blocks.
void run_on_interpreter(const InterpreterWork& work, InterpreterWaiter* waiter = nullptr);

// Hands the interpreter thread its last work and never returns: `last` ends the process.
[[noreturn]] void end_on_interpreter(std::function<void()> last);

// On the interpreter thread only. While idle, the thread also wakes when `fd` turns
// readable (it is emptied then) or a signal interrupts its sleep, and calls `on_signal`.
void set_idle_signal_wake(int fd, std::function<void()> on_signal);

// On the interpreter thread only. While idle and `wanted()` says so, the thread runs `step`
// about every 10 ms between its sleeps (Python's input hook, as python3's prompt runs it
// while it waits for a line). A step may wait; work handed over meanwhile writes a byte to
// `waker`, which the step must take as its cue to return.
void set_idle_step(std::function<bool()> wanted, std::function<void()> step, int waker);

// The descriptor that wakes the idle interpreter thread, for closing in a forked child.
int interpreter_wake_fd();

// ---- interrupting the work that runs -----------------------------------------------------
// Ctrl+C reaches the running work as it reaches python3 in a terminal: as SIGINT to the
// interpreter thread, so that a blocking call there returns at once and Python runs the
// SIGINT handler of the user's own table at its next check. The console marks the
// interrupt as its own first, so that the KeyboardInterrupt it raises ends only that work.

// Any thread. While work handed over by run_on_interpreter runs, marks it interrupted and
// sends SIGINT to the interpreter thread (or, given `deliver`, calls that instead), and
// returns true; otherwise does nothing and returns false. Each call sends again.
bool interrupt_interpreter(const std::function<void()>& deliver = {});
// An interrupt of the console's was sent to the work now running. The mark stands until
// that work settles it (or ends): any KeyboardInterrupt meanwhile counts as the console's.
bool console_interrupt_marked();
// On the interpreter thread only: what runs the signal handlers when work settles an
// interrupt; true when they raised the console's KeyboardInterrupt (which they drop).
void set_interrupt_handlers(std::function<bool()> run_handlers);
// On the interpreter thread, as handed-over work ends: no interrupt reaches that work from
// now on. When one was sent, its signal has reached the thread and the handlers run, with
// the mark still standing, so that they see the interrupt as the console's; returns what
// they returned. The mark is gone once this returns, also by an exception. Work that does
// not settle itself is settled as it ends, and a KeyboardInterrupt left then is dropped.
bool settle_interrupts();

}  // namespace corvane
