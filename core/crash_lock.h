// Taking a lock in a fatal signal's handler: another thread may hold it for a moment (taking
// lines, handing on a read), while the thread that crashed may hold it for good, so the
// handler waits a little and then goes on without it. Only try_lock and nanosleep: nothing
// that is not safe in a signal handler.
#pragma once

#include <time.h>

#include <mutex>

namespace corvane {

// The lock, owned when it came free within about 200 ms.
template <class Mutex>
std::unique_lock<Mutex> lock_for_crash(Mutex& mutex) {
    std::unique_lock lock(mutex, std::defer_lock);
    for (int tries = 0; tries < 200 && !lock.try_lock(); ++tries) {
        const timespec pause{0, 1'000'000};
        ::nanosleep(&pause, nullptr);
    }
    return lock;
}

}  // namespace corvane
