// Lines on their way into the output log. Whatever prints (the interpreter thread, Python
// threads, forked children through their parent) puts its lines here under one lock, in
// the order of the calls; the thread that owns the log takes them all out at once.
//
// What Python writes to sys.stdout and sys.stderr arrives in pieces: the pieces are joined
// into lines here, and a line still open is closed before any other line goes in, so that
// everything keeps its place in the order of the calls.
#pragma once

#include "core/output_log.h"

#include <QString>
#include <QStringView>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace corvane {

// Lines taken out of the queue together: their text back to back, and where each ends.
// One buffer instead of a string per line: the thread that takes them frees two blocks,
// not one for every line the other thread made (frees that would queue behind the other
// thread's own allocations in the allocator).
class QueuedLines {
public:
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    QStringView text(std::size_t i) const {
        const qsizetype from = i ? ends_[i - 1].end : 0;
        return QStringView(text_).sliced(from, ends_[i].end - from);
    }
    LineTag tag(std::size_t i) const { return ends_[i].tag; }

private:
    friend class OutputQueue;
    struct End {
        qsizetype end;
        LineTag tag;
    };
    QString text_;
    std::vector<End> ends_;
};

class OutputQueue {
public:
    // Each returns true when the queue was empty before: the owner then arranges a take().
    bool push_line(QStringView text, LineTag tag);
    // A piece of a stream; `tag` tells the stream (None for stdout, Error for stderr).
    bool write_stream(QStringView text, LineTag tag);
    // Closes the line a stream left open, if any.
    bool close_open_line();

    // Takes every line, oldest first; the lock is held only to swap them out.
    QueuedLines take();
    bool empty() const;

private:
    // Callers hold mutex_.
    void add_locked(QStringView text, LineTag tag);
    void close_open_line_locked();
    bool was_empty_locked() const { return lines_.empty(); }
    // Brings the copies in line after a change.
    void lines_changed_locked();

    mutable std::mutex mutex_;
    QueuedLines lines_;
    QString open_text_;
    LineTag open_tag_ = LineTag::None;
    bool open_ = false;
    // Copies of "a line is open" and "lines wait", written under the lock and read without
    // it, so that a console line that printed nothing costs neither side the lock (nor the
    // cache line it lives in, which would otherwise pass between the threads every line).
    // They have a cache line to themselves: while nothing is printed, both threads keep
    // a copy of it and read it for free.
    struct alignas(64) Hints {
        std::atomic<bool> open{false};
        std::atomic<bool> has_lines{false};
    } hints_;
};

}  // namespace corvane
