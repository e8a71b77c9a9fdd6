/*
 * Gathers printed text as finished, tagged lines under a mutex until take() removes them all in
 * one swap. Stream text without a line break waits in an open line, which take() leaves behind,
 * until a line break, another tag, push_line or close_open_line ends it. Atomic hints, refreshed
 * under the mutex after each change, let calls with nothing to do skip the lock.
 */
#include "core/output_queue.h"

#include <utility>

namespace corvane {

// The lines share one string without separators, each recording only where it ends: "ab" then "c"
// gives "abc" with ends 2 and 3.
void OutputQueue::add_locked(QStringView text, LineTag tag) {
    lines_.text_ += text;
    lines_.ends_.push_back({lines_.text_.size(), tag});
}

void OutputQueue::close_open_line_locked() {
    if (!open_) return;
    add_locked(open_text_, open_tag_);
    open_text_.resize(0);  // keeps its room for the next open line
    open_ = false;
}

void OutputQueue::lines_changed_locked() {
    // Written only when they change: an unchanged line stays shared by both threads' caches.
    if (hints_.open.load(std::memory_order_relaxed) != open_)
        hints_.open.store(open_, std::memory_order_release);
    const bool has = !was_empty_locked();
    if (hints_.has_lines.load(std::memory_order_relaxed) != has)
        hints_.has_lines.store(has, std::memory_order_release);
}

bool OutputQueue::push_line(QStringView text, LineTag tag) {
    std::lock_guard lock(mutex_);
    const bool was_empty = was_empty_locked();
    close_open_line_locked();
    add_locked(text, tag);
    lines_changed_locked();
    return was_empty;
}

bool OutputQueue::write_stream(QStringView text, LineTag tag) {
    if (text.isEmpty()) return false;
    std::lock_guard lock(mutex_);
    const bool was_empty = was_empty_locked();
    // A line has one tag, so "ab" as Info, then "c\n" as Error, become two lines.
    if (open_ && open_tag_ != tag) close_open_line_locked();
    qsizetype from = 0;
    for (qsizetype nl = text.indexOf(QLatin1Char('\n')); nl >= 0;
         nl = text.indexOf(QLatin1Char('\n'), from)) {
        const QStringView piece = text.mid(from, nl - from);
        if (open_) {
            open_text_ += piece;
            add_locked(open_text_, tag);
            open_text_.resize(0);
            open_ = false;
        } else {
            add_locked(piece, tag);
        }
        from = nl + 1;
    }
    if (from < text.size()) {
        open_text_ += text.mid(from);
        open_tag_ = tag;
        open_ = true;
    }
    lines_changed_locked();
    // Text that only extends the open line gives take() nothing, so the result is false.
    return was_empty && !was_empty_locked();
}

bool OutputQueue::close_open_line() {
    if (!hints_.open.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(mutex_);
    const bool was_empty = was_empty_locked();
    close_open_line_locked();
    lines_changed_locked();
    return was_empty && !was_empty_locked();
}

QueuedLines OutputQueue::take() {
    QueuedLines out;
    if (!hints_.has_lines.load(std::memory_order_acquire)) return out;
    std::lock_guard lock(mutex_);
    // `out` is still empty here, so the swap also empties the queue.
    std::swap(out, lines_);
    lines_changed_locked();
    return out;
}

bool OutputQueue::empty() const {
    return !hints_.has_lines.load(std::memory_order_acquire);
}

}  // namespace corvane
