// Which thread may touch a part. A part that belongs to one thread records the thread that
// made it and, where it is touched, checks that it is that thread; debug builds (where
// Q_ASSERT is on) stop at the first touch from another thread, release builds check nothing.
#pragma once

#include <QtGlobal>

#include <thread>

namespace corvane {

class OwnerThread {
public:
    bool is_current() const { return std::this_thread::get_id() == id_; }
    void check() const {
        Q_ASSERT_X(is_current(), "OwnerThread::check", "touched from a thread that does not own it");
    }

private:
    std::thread::id id_ = std::this_thread::get_id();
};

}  // namespace corvane
