#include "core/console_core.h"

#include "core/descriptor_output.h"
#include "core/line_kind.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>
#include <vector>

namespace corvane {

ConsoleCore::ConsoleCore(const BuildProfile& profile, ConsoleHost& host)
    : vars_(PythonOutput{[this](const QString& text, LineTag tag) { queue_line(text, tag); },
                         [this](QStringView text, LineTag tag) { queue_stream(text, tag); },
                         [this](bool hidden, ReplyAnswer answer) { return ask_reply(hidden, std::move(answer)); }}),
      profile_(profile),
      host_(host),
      self_(std::make_shared<ConsoleCore*>(this)) {
    fill_help_catalogue();
    descriptor_output::set_sink(this, [this](QStringView piece, LineTag tag) {
        if (!closed() && queue_.write_stream(piece, tag, true)) lines_queued();
    });
    // A crash ends the program before the window shows what waits: it goes where python3's
    // output would be, with the rest.
    descriptor_output::set_crash_writer(
        this, [](void* core, int fd) { static_cast<ConsoleCore*>(core)->queue_.write_on_crash(fd); });
}

ConsoleCore::~ConsoleCore() {
    *self_ = nullptr;
    descriptor_output::clear_sink(this);
    descriptor_output::clear_crash_writer(this);
    vars_.detach();
    closed_ = true;
}

void ConsoleCore::print_output(const QString& text, const QString& type) {
    print_output(text, tag_of_printer_name(type));
}

void ConsoleCore::print_output(const QString& text, LineTag tag) {
    if (closed()) return;
    if (std::this_thread::get_id() != log_thread_) {
        queue_line(text, tag);
        return;
    }
    // What was printed before this call comes first, and a line left open ends before it.
    queue_.close_open_line();
    write_pending_lines();
    append_whole_line(text, tag);
    host_.output_appended();
}

void ConsoleCore::append_whole_line(QStringView text, LineTag tag, const StyleSpans& spans) {
    // A line of its own: the row it starts on is a new one, whatever the log ends with.
    if (output_log_.line_length(output_log_.line_count() - 1) > 0) output_log_.append(u"\n", LineTag::None);
    const bool plain = spans.empty() && !TerminalText::has_escape(text);
    if (plain || !spans.empty()) {
        output_log_.append_line(text, tag, spans);
        return;
    }
    // The console's own lines carry what they print (an error's message, a value's text):
    // read as the view shows text, escapes and all.
    std::vector<QString> lines;
    std::vector<StyleSpans> line_spans;
    TerminalText::whole_lines(text, lines, line_spans);
    for (std::size_t i = 0; i < lines.size(); ++i) output_log_.append_line(lines[i], tag, line_spans[i]);
}

// Every line from Python, whichever thread prints it, and every line of the interpreter
// thread takes this path, so the log shows them in the order of the calls. What the line
// wrote to descriptors 1 and 2 before comes first.
namespace {

// A terminal keeps every write whole against every other write, but a long one reaches the
// reader in pieces while it is still being written (the kernel passes it on a few kilobytes
// at a time): a line the console printed between two pieces would cut the written line in
// two. So a print waits for the rest while more comes; a short quiet means the line stands
// as its writer left it (a prompt, a progress bar), and the print goes on after it. That
// costs a print once per line left open, never every print.
constexpr int write_pause_ms = 20;
constexpr int most_pauses = 10;

template <typename Add>
bool add_after_terminal_writes(Add add) {
    bool held = false;
    bool was_empty = add(&held);
    for (int pauses = 0; held; ++pauses) {
        held = false;
        const bool more = descriptor_output::wait_for_more(write_pause_ms) && pauses < most_pauses;
        was_empty = add(more ? &held : nullptr) || was_empty;
    }
    return was_empty;
}

}  // namespace

void ConsoleCore::queue_line(QString text, LineTag tag) {
    if (closed()) return;
    descriptor_output::drain();
    if (add_after_terminal_writes([&](bool* held) { return queue_.push_line(text, tag, held); })) lines_queued();
}

void ConsoleCore::queue_stream(QStringView text, LineTag tag) {
    if (closed()) return;
    descriptor_output::drain();
    if (add_after_terminal_writes([&](bool* held) { return queue_.write_stream(text, tag, false, held); }))
        lines_queued();
}

std::function<void()> ConsoleCore::ask_reply(bool hidden, ReplyAnswer answer) {
    if (closed()) {
        answer(std::nullopt);
        return {};
    }
    // The prompt is what the line wrote since its last line break, descriptors included.
    descriptor_output::drain();
    // The output view shows the reply behind its prompt, as a terminal echoes it; a hidden
    // one only ends the line.
    return host_.ask_reply(queue_.open_line(), hidden,
                           [this, hidden, answer = std::move(answer)](std::optional<QString> reply) {
                               if (reply) queue_stream(hidden ? QStringLiteral("\n") : *reply, LineTag::None);
                               answer(std::move(reply));
                           });
}

void ConsoleCore::lines_queued() {
    if (host_.output_pending()) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [cell = self_] {
            if (*cell) (*cell)->write_pending_lines();
        },
        Qt::QueuedConnection);
}

bool ConsoleCore::write_pending_lines(std::size_t max) {
    // Lines queued before the console closed are still its output ("Exiting Corvane...").
    std::size_t written = 0;
    while (written < max) {
        if (taken_next_ == taken_.size()) {
            // Asked first, without writing anything: usually nothing waits.
            if (queue_.empty()) break;
            taken_ = queue_.take();
            taken_next_ = 0;
            if (taken_.empty()) break;
        }
        const std::size_t end = taken_next_ + std::min(max - written, taken_.size() - taken_next_);
        for (; taken_next_ < end; ++taken_next_, ++written) {
            const std::size_t i = taken_next_;
            switch (taken_.kind(i)) {
                case QueuedLines::Kind::ClosesOpen:
                    output_log_.replace_last_line(taken_.text(i), taken_.tag(i), taken_.spans(i), true, taken_.from(i));
                    log_shows_open_ = false;
                    break;
                case QueuedLines::Kind::WithdrawsOpen:
                    output_log_.replace_last_line({}, LineTag::None, {}, false);
                    log_shows_open_ = false;
                    break;
                case QueuedLines::Kind::Line:
                    if (const QString* own = taken_.own_text(i)) {
                        // A long line kept as it was printed, read for escapes and line
                        // breaks already: the log keeps the string itself.
                        if (output_log_.line_length(output_log_.line_count() - 1) > 0)
                            output_log_.append(u"\n", LineTag::None);
                        output_log_.append_unbroken_line(*own, taken_.tag(i));
                    } else {
                        append_whole_line(taken_.text(i), taken_.tag(i), taken_.spans(i));
                    }
                    break;
            }
        }
        if (taken_next_ == taken_.size() && taken_.has_open()) {
            // The open line as it stands, once its take's lines are in: the last row, which
            // later text rewrites in place.
            if (!log_shows_open_ && output_log_.line_length(output_log_.line_count() - 1) > 0)
                output_log_.append(u"\n", LineTag::None);
            output_log_.replace_last_line_shared(taken_.open_text(), taken_.open_tag(), taken_.open_spans(),
                                                 false, taken_.open_from());
            log_shows_open_ = !taken_.open_text().isEmpty();
            ++written;
            taken_ = {};
            taken_next_ = 0;
        }
    }
    if (written == 0) return false;
    host_.output_appended();
    return taken_next_ < taken_.size() || !queue_.empty();
}

// The UI thread's requests are handed over and waited for; asked on the interpreter thread,
// one would wait for itself. (Before the thread starts, work runs where it is asked.)
void ConsoleCore::check_ui_face() {
    Q_ASSERT_X(!on_interpreter_thread(), "ConsoleCore",
               "a request of the UI thread made on the interpreter thread");
}

void ConsoleCore::check_interpreter_face() {
    Q_ASSERT_X(on_interpreter_thread() || !interpreter_thread_started(), "ConsoleCore",
               "the interpreter's own step run off the interpreter thread");
}

void ConsoleCore::end_handed_work(bool interrupted) {
    auto last_words = [this] {
        // What reached descriptors 1 and 2 before the work ended, and a line that a stream
        // or a descriptor left open.
        descriptor_output::drain_all();
        queue_.close_open_line();
    };
    try {
        // From here on no Ctrl+C reaches this work; one that came as it ended is taken here.
        if (settle_interrupts()) interrupted = true;
    } catch (...) {
        last_words();
        throw;
    }
    last_words();
    work_interrupted_ = interrupted;
    if (interrupted) queue_line(QStringLiteral("KeyboardInterrupt"), LineTag::Error);
}

void ConsoleCore::run_handed_over(InterpreterWork work) {
    try {
        run_on_interpreter(work, host_.interpreter_waiter());
    } catch (...) {
        write_pending_lines();
        throw;
    }
    write_pending_lines();
}

void ConsoleCore::close() {
    closed_ = true;
    host_.close_windows();
}

}  // namespace corvane
