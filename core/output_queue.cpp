#include "core/output_queue.h"

#include <algorithm>

namespace corvane {

void OutputQueue::close_open_line_locked() {
    if (!open_) return;
    lines_.push_back({std::exchange(open_text_, QString()), open_tag_});
    open_ = false;
}

void OutputQueue::lines_changed_locked() {
    // Written only when they change: an unchanged line stays shared by both threads' caches.
    if (open_hint_.load(std::memory_order_relaxed) != open_) open_hint_.store(open_, std::memory_order_release);
    const bool has = !was_empty_locked();
    if (has_lines_.load(std::memory_order_relaxed) != has) has_lines_.store(has, std::memory_order_release);
}

bool OutputQueue::push_line(QString text, LineTag tag) {
    std::lock_guard lock(mutex_);
    const bool was_empty = was_empty_locked();
    close_open_line_locked();
    lines_.push_back({std::move(text), tag});
    lines_changed_locked();
    return was_empty;
}

bool OutputQueue::write_stream(QStringView text, LineTag tag) {
    if (text.isEmpty()) return false;
    std::lock_guard lock(mutex_);
    const bool was_empty = was_empty_locked();
    if (open_ && open_tag_ != tag) close_open_line_locked();
    qsizetype from = 0;
    for (qsizetype nl = text.indexOf(QLatin1Char('\n')); nl >= 0;
         nl = text.indexOf(QLatin1Char('\n'), from)) {
        const QStringView piece = text.mid(from, nl - from);
        if (open_) {
            open_text_ += piece;
            lines_.push_back({std::exchange(open_text_, QString()), tag});
            open_ = false;
        } else {
            lines_.push_back({piece.toString(), tag});
        }
        from = nl + 1;
    }
    if (from < text.size()) {
        open_text_ += text.mid(from);
        open_tag_ = tag;
        open_ = true;
    }
    lines_changed_locked();
    return was_empty && !was_empty_locked();
}

bool OutputQueue::close_open_line() {
    if (!open_hint_.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(mutex_);
    const bool was_empty = was_empty_locked();
    close_open_line_locked();
    lines_changed_locked();
    return was_empty && !was_empty_locked();
}

std::vector<QueuedLine> OutputQueue::take(std::size_t max) {
    std::vector<QueuedLine> out;
    if (!has_lines_.load(std::memory_order_acquire)) return out;
    std::lock_guard lock(mutex_);
    if (head_ == 0 && lines_.size() <= max) {
        out.swap(lines_);
        lines_changed_locked();
        return out;
    }
    const std::size_t n = std::min(max, lines_.size() - head_);
    out.reserve(n);
    for (std::size_t i = head_; i < head_ + n; ++i) out.push_back(std::move(lines_[i]));
    head_ += n;
    if (head_ == lines_.size()) {
        lines_.clear();
        head_ = 0;
    }
    lines_changed_locked();
    return out;
}

bool OutputQueue::empty() const {
    return !has_lines_.load(std::memory_order_acquire);
}

}  // namespace corvane
