// Lines on their way into the output log. Whatever prints (the interpreter thread, Python
// threads, forked children through their parent) puts its lines here under one lock, in
// the order of the calls; the thread that owns the log takes them all out at once.
//
// What Python writes to sys.stdout and sys.stderr, and what comes through the terminal,
// arrives in pieces: they are read here as a terminal shows them (core/terminal_text.h),
// into closed lines and one open line, which the log shows as its last line as it stands.
// A line still open is closed before any other line goes in, so that everything keeps its
// place in the order of the calls.
#pragma once

#include "core/output_log.h"
#include "core/terminal_text.h"

#include <QString>
#include <QStringView>

#include <atomic>
#include <cstdint>
#include <memory>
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
    // What a line does to the log: a line of its own, the last text of the open line the
    // log shows (which it closes), or the open line gone without a line of its own.
    enum class Kind : std::uint8_t { Line, ClosesOpen, WithdrawsOpen };

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty() && !has_open_; }
    QStringView text(std::size_t i) const {
        if (ends_[i].kept) return own_[static_cast<std::size_t>(ends_[i].from)];
        const qsizetype from = i ? ends_[i - 1].end : 0;
        return QStringView(text_).sliced(from, ends_[i].end - from);
    }
    // A long line of its own is kept as the string it was printed as (null: it is in the
    // shared buffer), so that neither thread copies it again.
    const QString* own_text(std::size_t i) const {
        return ends_[i].kept ? &own_[static_cast<std::size_t>(ends_[i].from)] : nullptr;
    }
    LineTag tag(std::size_t i) const { return ends_[i].tag; }
    Kind kind(std::size_t i) const { return ends_[i].kind; }
    // Where in its line text(i) starts: of a line that closes the open one, only what the
    // log does not show yet (the line grew since) comes again.
    qsizetype from(std::size_t i) const { return ends_[i].kept ? 0 : ends_[i].from; }
    StyleSpans spans(std::size_t i) const {
        const std::size_t from = i ? ends_[i - 1].span_end : 0;
        return StyleSpans(spans_.begin() + static_cast<std::ptrdiff_t>(from),
                          spans_.begin() + static_cast<std::ptrdiff_t>(ends_[i].span_end));
    }

    // After the lines: the open line as it stands now, when it changed (empty: it is gone),
    // from open_from() on: what comes before that the log already shows.
    bool has_open() const { return has_open_; }
    const QString& open_text() const { return open_text_; }
    qsizetype open_from() const { return open_from_; }
    const StyleSpans& open_spans() const { return open_spans_; }
    LineTag open_tag() const { return open_tag_; }

private:
    friend class OutputQueue;
    struct End {
        qsizetype end;
        qsizetype from;  // of a kept line: its index in own_
        std::uint32_t span_end;
        LineTag tag;
        Kind kind;
        bool kept = false;  // (in what would be padding: an entry stays 24 bytes)
    };
    QString text_;
    std::vector<QString> own_;
    std::vector<End> ends_;
    std::vector<StyleSpan> spans_;
    bool has_open_ = false;
    QString open_text_;
    qsizetype open_from_ = 0;
    StyleSpans open_spans_;
    LineTag open_tag_ = LineTag::None;
};

class OutputQueue {
public:
    // Each returns true when the queue was empty before: the owner then arranges a take().
    // With `held` given, a line or piece that would cut the terminal's open line (which may
    // be a write still under way) is not taken: *held is set, and the caller waits for the
    // rest of that write and asks again. Checked under the same lock that the terminal's
    // pieces come in under, so that none slips in between.
    bool push_line(QStringView text, LineTag tag, bool* held = nullptr);
    // The same; a long line without escapes is kept as this string, not copied.
    bool push_line(const QString& text, LineTag tag, bool* held = nullptr);
    // A piece of a stream; `tag` tells the stream (None for stdout, Error for stderr);
    // `from_terminal` for what came through descriptors 1 and 2.
    bool write_stream(QStringView text, LineTag tag, bool from_terminal = false, bool* held = nullptr);
    // Closes the line a stream left open, if any.
    bool close_open_line();
    // The text of the line a stream left open, as it stands (empty: none).
    QString open_line() const;

    // The work that runs from now on (a line, a script, the scan) begins: a crash writes
    // what it printed from here. Any thread, no lock.
    void start_of_work() { work_.fetch_add(1, std::memory_order_relaxed); }

    // A crash: writes to `fd` as UTF-8 what the running work printed, the lines the window
    // has shown as well as those that wait (its newest 64K characters), and the open line,
    // when the lock is free (in a signal handler: nothing allocated, a short wait at most).
    // The window was the output's only home: without this, a crash would take with it
    // what python3 would have left on its terminal.
    void write_on_crash(int fd);

    // Takes every line, oldest first; the lock is held only to swap them out.
    QueuedLines take();
    bool empty() const;

private:
    // `whole`: the string the text is, when it may be kept as it is.
    bool push_printed(QStringView text, const QString* whole, LineTag tag, bool* held);
    // Callers hold mutex_.
    // A line of its own kept as the string given, without a line break in it.
    void add_kept_locked(QString text, LineTag tag);
    void add_locked(QStringView text, LineTag tag, const StyleSpans& spans, QueuedLines::Kind kind,
                    qsizetype from = 0);
    void close_open_line_locked();
    void stream_line_locked(const TerminalText& stream, QStringView text, const StyleSpans& spans,
                            LineTag tag);
    // How much of the stream's open line the log already shows as it stands.
    qsizetype shown_prefix_locked(const TerminalText& stream) const;
    bool open_pending_locked() const;
    bool was_empty_locked() const { return lines_.ends_.empty() && !open_pending_locked(); }
    // Brings the copies in line after a change.
    void lines_changed_locked();

    // Keeps a closed line's text, and its line break, for a crash to write.
    void keep_for_crash_locked(QStringView text);

    mutable std::mutex mutex_;
    QueuedLines lines_;
    // The newest characters of closed lines, in a ring made once: what a crash writes.
    // Positions count every character ever kept; the ring holds the last crash_units.
    static constexpr qsizetype crash_units = qsizetype{1} << 16;
    std::unique_ptr<char16_t[]> crash_ring_{new char16_t[crash_units]};
    std::uint64_t crash_head_ = 0;   // characters kept
    std::uint64_t crash_taken_ = 0;  // kept before the latest take(): the window has them
    std::uint64_t crash_from_ = 0;   // where the running work's lines begin (or the untaken)
    std::uint64_t crash_work_ = 0;   // the work they belong to
    // Bumped by the interpreter as each work begins, on a cache line of its own so that
    // the bump costs the printing threads nothing.
    alignas(64) std::atomic<std::uint64_t> work_{0};
    // One terminal's reading for each stream (sys.stdout and the terminal: None; sys.stderr:
    // Error), and which of them holds the open line (-1: none).
    TerminalText streams_[2];
    int open_stream_ = -1;
    // The open line ends with a piece of the terminal's: a write may still be under way.
    bool terminal_open_ = false;
    // What the log was last handed of the open line: whether it shows one, and the change
    // of it that it shows.
    bool shown_ = false;
    std::uint64_t shown_change_ = 0;
    qsizetype shown_length_ = 0;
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
