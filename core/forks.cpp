#include "core/forks.h"

#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace corvane::forks {

namespace {

std::atomic<bool> forked_child{false};
// Descriptor plus one, so that the zero the array starts with means a free slot.
std::array<std::atomic<int>, 16> program_fds{};

// A child ends as a python3 child ends, with its own status, whichever way it leaves
// through exit(): the last of its threads ending, or C code. What the program registered to
// run at its exit (Qt's and the C++ statics' teardown) belongs to the parent: one of them
// waits for a thread that the child does not have.
void end_child(int status, void*) {
    std::fflush(nullptr);
    ::_exit(status);
}

void after_fork_in_child() {
    forked_child = true;
    for (auto& fd : program_fds)
        if (const int f = fd.load(); f > 0) ::close(f - 1);
    // Registered last, so it runs before every handler registered before the fork.
    ::on_exit(end_child, nullptr);
}

}  // namespace

void install() {
    static std::once_flag once;
    std::call_once(once, [] { ::pthread_atfork(nullptr, nullptr, after_fork_in_child); });
}

bool in_child() {
    return forked_child.load(std::memory_order_relaxed);
}

void close_in_child(int fd) {
    if (fd < 0) return;
    for (auto& slot : program_fds) {
        int expected = 0;
        if (slot.compare_exchange_strong(expected, fd + 1)) return;
    }
}

}  // namespace corvane::forks
