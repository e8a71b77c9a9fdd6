#include "core/output_queue.h"

#include "core/crash_lock.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace corvane {

namespace {

// A line at least this long is kept as a string of its own, which the log then keeps too.
constexpr qsizetype own_line_units = qsizetype{1} << 20;

int stream_of(LineTag tag) {
    return tag == LineTag::Error ? 1 : 0;
}

LineTag tag_of_stream(int stream) {
    return stream == 1 ? LineTag::Error : LineTag::None;
}

}  // namespace

void OutputQueue::keep_for_crash_locked(QStringView text) {
    const std::uint64_t work = work_.load(std::memory_order_relaxed);
    if (work != crash_work_) {
        // Another work's first line: from here on, except what the window has not shown.
        crash_work_ = work;
        crash_from_ = crash_taken_;
    }
    // Every print passes here: one copy, the line break stored after it.
    const char16_t* p = text.utf16();
    qsizetype n = text.size();
    if (n >= crash_units) {
        crash_head_ += static_cast<std::uint64_t>(n - (crash_units - 1));
        p += n - (crash_units - 1);
        n = crash_units - 1;
    }
    char16_t* ring = crash_ring_.get();
    const auto at = static_cast<qsizetype>(crash_head_ & (crash_units - 1));
    if (at + n < crash_units) {
        std::memcpy(ring + at, p, static_cast<std::size_t>(n) * sizeof(char16_t));
        ring[at + n] = u'\n';
    } else {
        const qsizetype first = crash_units - at;
        std::memcpy(ring + at, p, static_cast<std::size_t>(first) * sizeof(char16_t));
        std::memcpy(ring, p + first, static_cast<std::size_t>(n - first) * sizeof(char16_t));
        ring[(at + n) & (crash_units - 1)] = u'\n';
    }
    crash_head_ += static_cast<std::uint64_t>(n + 1);
}

void OutputQueue::add_locked(QStringView text, LineTag tag, const StyleSpans& spans, QueuedLines::Kind kind,
                             qsizetype from) {
    lines_.text_ += text;
    lines_.spans_.insert(lines_.spans_.end(), spans.begin(), spans.end());
    lines_.ends_.push_back(
        {lines_.text_.size(), from, static_cast<std::uint32_t>(lines_.spans_.size()), tag, kind});
}

void OutputQueue::add_kept_locked(QString text, LineTag tag) {
    lines_.own_.push_back(std::move(text));
    lines_.ends_.push_back({lines_.text_.size(), static_cast<qsizetype>(lines_.own_.size() - 1),
                            static_cast<std::uint32_t>(lines_.spans_.size()), tag, QueuedLines::Kind::Line,
                            true});
}

qsizetype OutputQueue::shown_prefix_locked(const TerminalText& stream) const {
    // A line that only grew since it was handed on: its new end is enough (a long line
    // written in pieces, a minified file, costs each piece once, not the whole each time).
    return shown_ && stream.unchanged_up_to() >= shown_length_ ? shown_length_ : 0;
}

// A line of a stream closed: the open line the log shows, if it shows one, else a line of
// its own.
void OutputQueue::stream_line_locked(const TerminalText& stream, QStringView text, const StyleSpans& spans,
                                     LineTag tag) {
    const qsizetype from = std::min(shown_prefix_locked(stream), text.size());
    keep_for_crash_locked(text);
    if (!shown_ && spans.empty() && text.size() >= own_line_units) {
        // Copied here, where the stream's reading already runs, rather than by the thread
        // that owns the log (it has no line break: the stream's reading ends lines there).
        add_kept_locked(text.toString(), tag);
    } else {
        add_locked(text.sliced(from), tag, spans,
                   shown_ ? QueuedLines::Kind::ClosesOpen : QueuedLines::Kind::Line, from);
    }
    shown_ = false;
}

void OutputQueue::close_open_line_locked() {
    if (open_stream_ >= 0) {
        TerminalText& t = streams_[open_stream_];
        stream_line_locked(t, t.open_text(), t.open_spans(), tag_of_stream(open_stream_));
        t.clear_line();
        open_stream_ = -1;
        terminal_open_ = false;
    } else if (shown_) {
        // The log shows an open line that has been erased since: it goes.
        add_locked({}, LineTag::None, {}, QueuedLines::Kind::WithdrawsOpen);
        shown_ = false;
    }
}

// The open line differs from what the log was last handed of it.
bool OutputQueue::open_pending_locked() const {
    if (open_stream_ < 0) return shown_;
    return !shown_ || streams_[open_stream_].open_changes() != shown_change_;
}

void OutputQueue::lines_changed_locked() {
    // Written only when they change: an unchanged line stays shared by both threads' caches.
    const bool open = open_stream_ >= 0 || shown_;
    if (hints_.open.load(std::memory_order_relaxed) != open)
        hints_.open.store(open, std::memory_order_release);
    const bool has = !was_empty_locked();
    if (hints_.has_lines.load(std::memory_order_relaxed) != has)
        hints_.has_lines.store(has, std::memory_order_release);
}

bool OutputQueue::push_line(QStringView text, LineTag tag, bool* held) {
    return push_printed(text, nullptr, tag, held);
}

bool OutputQueue::push_line(const QString& text, LineTag tag, bool* held) {
    return push_printed(text, text.size() >= own_line_units ? &text : nullptr, tag, held);
}

bool OutputQueue::push_printed(QStringView text, const QString* whole, LineTag tag, bool* held) {
    // Read apart from every stream, each line of it whole: escape sequences are shown as
    // what they mean, and nothing of one print carries over to the next.
    thread_local std::vector<QString> texts;
    thread_local std::vector<StyleSpans> spans;
    texts.clear();
    spans.clear();
    const bool plain = !TerminalText::has_escape(text);
    if (!plain) TerminalText::whole_lines(text, texts, spans);
    // A long text is split at its line breaks here, on the printing thread, and each long
    // line of it kept as a string of its own (the whole text, when it has no break): the
    // thread that owns the log then neither copies nor reads it.
    thread_local std::vector<std::pair<qsizetype, qsizetype>> pieces;  // [from, to) of text
    thread_local std::vector<QString> own;                             // of the long pieces
    pieces.clear();
    own.clear();
    if (plain && whole) {
        for (qsizetype from = 0;;) {
            const qsizetype at = text.indexOf(u'\n', from);
            const qsizetype to = at < 0 ? text.size() : at;
            pieces.emplace_back(from, to);
            if (to - from >= own_line_units)
                own.push_back(from == 0 && at < 0 ? *whole : whole->mid(from, to - from));
            if (at < 0) break;
            from = at + 1;
        }
    }
    std::lock_guard lock(mutex_);
    if (held && terminal_open_) {
        *held = true;
        return false;
    }
    const bool was_empty = was_empty_locked();
    close_open_line_locked();
    if (plain) keep_for_crash_locked(text);
    if (!pieces.empty()) {
        std::size_t next_own = 0;
        for (const auto& [from, to] : pieces) {
            if (to - from < own_line_units) {
                add_locked(text.sliced(from, to - from), tag, {}, QueuedLines::Kind::Line);
                continue;
            }
            add_kept_locked(std::move(own[next_own++]), tag);
        }
    } else if (plain) {
        add_locked(text, tag, {}, QueuedLines::Kind::Line);
    } else {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            keep_for_crash_locked(texts[i]);
            add_locked(texts[i], tag, spans[i], QueuedLines::Kind::Line);
        }
    }
    lines_changed_locked();
    return was_empty;
}

bool OutputQueue::write_stream(QStringView text, LineTag tag, bool from_terminal, bool* held) {
    if (text.isEmpty()) return false;
    std::lock_guard lock(mutex_);
    if (held && terminal_open_ && !from_terminal) {
        *held = true;
        return false;
    }
    const bool was_empty = was_empty_locked();
    const int stream = stream_of(tag);
    if (open_stream_ >= 0 && open_stream_ != stream) close_open_line_locked();
    TerminalText& t = streams_[stream];
    t.write(text,
            [&](QStringView line, const StyleSpans& spans) { stream_line_locked(t, line, spans, tag); });
    if (!t.open_text().isEmpty())
        open_stream_ = stream;
    else if (open_stream_ == stream)
        open_stream_ = -1;
    terminal_open_ = from_terminal && open_stream_ == stream;
    lines_changed_locked();
    return was_empty && !was_empty_locked();
}

QString OutputQueue::open_line() const {
    std::lock_guard lock(mutex_);
    return open_stream_ >= 0 ? streams_[open_stream_].open_text() : QString();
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
    if (open_pending_locked()) {
        if (open_stream_ >= 0) {
            TerminalText& t = streams_[open_stream_];
            const qsizetype from = shown_prefix_locked(t);
            // A copy, so that the stream's next piece does not copy the line for itself; but a
            // long line handed whole is shared: the copy, if more of it comes, is then the
            // stream's, not made here on the thread that owns the log.
            const QStringView rest = QStringView(t.open_text()).sliced(from);
            if (from == 0 && rest.size() >= own_line_units)
                lines_.open_text_ = t.open_text();
            else
                lines_.open_text_ = QString(rest.data(), rest.size());
            lines_.open_from_ = from;
            lines_.open_spans_ = t.open_spans();
            lines_.open_tag_ = tag_of_stream(open_stream_);
            shown_change_ = t.open_changes();
            shown_length_ = t.open_text().size();
            t.mark();
            shown_ = true;
        } else {
            lines_.open_text_.clear();
            lines_.open_from_ = 0;
            lines_.open_spans_.clear();
            shown_ = false;
        }
        lines_.has_open_ = true;
    }
    std::swap(out, lines_);
    crash_taken_ = crash_head_;
    lines_changed_locked();
    return out;
}

namespace {

// UTF-16 to UTF-8 through a buffer on the stack, written as it fills.
void write_utf8(int fd, QStringView text) {
    char out[4096];
    std::size_t used = 0;
    auto flush = [&] {
        for (std::size_t done = 0; done < used;) {
            const ssize_t n = ::write(fd, out + done, used - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        used = 0;
    };
    const char16_t* p = text.utf16();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        if (used + 4 > sizeof out) flush();
        char32_t c = p[i];
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < n && p[i + 1] >= 0xdc00 && p[i + 1] < 0xe000)
            c = 0x10000 + ((c - 0xd800) << 10) + (p[++i] - 0xdc00);
        if (c < 0x80) {
            out[used++] = static_cast<char>(c);
        } else if (c < 0x800) {
            out[used++] = static_cast<char>(0xc0 | c >> 6);
            out[used++] = static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out[used++] = static_cast<char>(0xe0 | c >> 12);
            out[used++] = static_cast<char>(0x80 | (c >> 6 & 0x3f));
            out[used++] = static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out[used++] = static_cast<char>(0xf0 | c >> 18);
            out[used++] = static_cast<char>(0x80 | (c >> 12 & 0x3f));
            out[used++] = static_cast<char>(0x80 | (c >> 6 & 0x3f));
            out[used++] = static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    flush();
}

}  // namespace

void OutputQueue::write_on_crash(int fd) {
    const auto lock = lock_for_crash(mutex_);
    if (!lock.owns_lock()) return;
    const std::uint64_t oldest = crash_head_ > crash_units ? crash_head_ - crash_units : 0;
    if (crash_taken_ >= oldest) {
        // The running work's lines, shown or waiting, as far as the ring goes back.
        std::uint64_t from =
            work_.load(std::memory_order_relaxed) == crash_work_ ? crash_from_ : crash_taken_;
        from = std::max(from, oldest);
        const auto at = static_cast<qsizetype>(from % crash_units);
        const auto n = static_cast<qsizetype>(crash_head_ - from);
        const qsizetype first = std::min(n, crash_units - at);
        write_utf8(fd, QStringView(crash_ring_.get() + at, first));
        write_utf8(fd, QStringView(crash_ring_.get(), n - first));
    } else {
        // More waits than the ring holds: the lines that wait, all of them.
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            write_utf8(fd, lines_.text(i));
            write_utf8(fd, u"\n");
        }
    }
    if (open_stream_ >= 0) write_utf8(fd, streams_[open_stream_].open_text());
}

bool OutputQueue::empty() const {
    return !hints_.has_lines.load(std::memory_order_acquire);
}

}  // namespace corvane
