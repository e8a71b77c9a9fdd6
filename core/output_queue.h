// Lines on their way into the output log. Whatever prints (the interpreter thread, Python
// threads, forked children through their parent) puts its lines here under one lock, in
// the order of the calls; the thread that owns the log takes them out in batches.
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

struct QueuedLine {
    QString text;
    LineTag tag;
};

class OutputQueue {
public:
    // Each returns true when the queue was empty before: the owner then arranges a take().
    bool push_line(QString text, LineTag tag);
    // A piece of a stream; `tag` tells the stream (None for stdout, Error for stderr).
    bool write_stream(QStringView text, LineTag tag);
    // Closes the line a stream left open, if any.
    bool close_open_line();

    // Takes the oldest lines, at most `max`.
    std::vector<QueuedLine> take(std::size_t max = SIZE_MAX);
    bool empty() const;

private:
    // Callers hold mutex_.
    void close_open_line_locked();
    bool was_empty_locked() const { return head_ == lines_.size(); }
    // Brings the copies in line after a change.
    void lines_changed_locked();

    mutable std::mutex mutex_;
    std::vector<QueuedLine> lines_;
    std::size_t head_ = 0;  // lines before it are taken
    QString open_text_;
    LineTag open_tag_ = LineTag::None;
    bool open_ = false;
    // Copies of "a line is open" and "lines wait", written under the lock and read without
    // it, so that a console line that printed nothing costs neither side the lock (nor the
    // cache line it lives in, which would otherwise pass between the threads every line).
    std::atomic<bool> open_hint_{false};
    std::atomic<bool> has_lines_{false};
};

}  // namespace corvane
