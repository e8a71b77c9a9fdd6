// Which line printed this: the output log's lines are counted to the entered line whose run
// wrote them (core/output_sources.h). The cursor on an earlier entered line in the console
// view marks its output with a bar in the output view's margin and scrolls there; the
// reading position on an output line (a click, the keys) marks the entered line that printed
// it in the console view, and a screen reader hears "printed by: <the line>". The marks
// leave when the console's text changes (the input line edited, a new prompt).
#include "app/dual_window_console.h"

#include "ui/line_announcer.h"
#include "ui/views.h"

#include <QTextBlock>

#include <algorithm>

namespace corvane {

void DualWindowConsole::connect_printed_by() {
    ConsoleView* console = console_text_;
    OutputView* output = output_text_;
    // Every move of the cursor, into the log of earlier lines too.
    console->set_cursor_listener([this] { console_cursor_moved(); });
    QObject::connect(console, &QPlainTextEdit::textChanged, console, [this] { clear_printed_marks(); });
    output->set_reading_listener([this] { output_reading_moved(); });
    printed_by_ = new LineAnnouncer(output);
    printed_by_->setObjectName(QStringLiteral("printed_by"));
}

void DualWindowConsole::line_begins(int first_block, int last_block) {
    ui_thread_.check();
    running_entry_ = static_cast<int>(entered_.size());
    // The line has just gone into the history as its newest entry: the entered lines and
    // the history go in step, so the entry's place in one is its place in the other.
    Q_ASSERT(input_line_.line_history().size() == static_cast<qsizetype>(entered_.size()) + 1);
    entered_.push_back({first_block, std::max(first_block, last_block)});
    // What has queued before belongs to whatever wrote it before this line began.
    core_.write_pending_lines();
    sources_.begin(running_entry_, core_.log().line_count() - 1);
}

void DualWindowConsole::line_ends() {
    ui_thread_.check();
    core_.write_pending_lines();
    sources_.end(core_.log().line_count() - 1);
    running_entry_ = OutputSources::none;
}

void DualWindowConsole::sources_after_undo() {
    const qsizetype lines = core_.log().line_count();
    sources_.truncate(lines);
    if (running_entry_ != OutputSources::none) sources_.begin(running_entry_, lines - 1);
    if (output_text_) output_text_->set_marked_lines(0, 0);
    printed_by_line_ = -1;
}

int DualWindowConsole::entry_at_block(int block) const {
    auto it = std::upper_bound(entered_.begin(), entered_.end(), block,
                               [](int b, const EnteredLine& e) { return b < e.first_block; });
    if (it == entered_.begin()) return OutputSources::none;
    --it;
    return block <= it->last_block ? static_cast<int>(it - entered_.begin()) : OutputSources::none;
}

void DualWindowConsole::console_cursor_moved() {
    if (closed() || !console_text_ || !output_text_) return;
    const int entry = entry_at_block(console_text_->line_of(console_text_->cursor_position()));
    const OutputLog& log = core_.log();
    const auto [first, last] = sources_.lines_of(entry, log.line_count());
    output_text_->set_marked_lines(first, last);
    if (first >= last) return;
    // The output view shows the first of its lines, and as many after it as fit.
    output_text_->ensure_visible(log.line_start(last - 1));
    output_text_->ensure_visible(log.line_start(first));
}

void DualWindowConsole::output_reading_moved() {
    if (closed() || !console_text_ || !output_text_) return;
    const OutputLog& log = core_.log();
    const qsizetype line = log.line_at(output_text_->reading_position());
    const int entry = sources_.entry_of(line);
    if (entry == OutputSources::none || entry >= static_cast<int>(entered_.size())) {
        console_text_->set_marked_blocks(-1, -1, false);
        printed_by_line_ = -1;
        return;
    }
    const EnteredLine& e = entered_[static_cast<std::size_t>(entry)];
    console_text_->set_marked_blocks(e.first_block, e.last_block, true);
    // Once a line: after the row it reads, a screen reader hears which line printed it.
    if (line != printed_by_line_ && printed_by_) {
        printed_by_line_ = line;
        const QString text = input_line_.line_history().at(entry);
        printed_by_->say(QStringLiteral("printed by: ") + cut_at_word(text, announced_line_chars));
    }
}

void DualWindowConsole::clear_printed_marks() {
    if (console_text_) console_text_->set_marked_blocks(-1, -1, false);
    if (output_text_) output_text_->set_marked_lines(0, 0);
}

}  // namespace corvane
