// The console view's whole text: the log of the lines before the document's, the
// document after it, positions across both, and the selection, which may reach into the
// log (where the editor's own cursor cannot go).
#include "ui/console_layout.h"
#include "ui/console_log_rows.h"
#include "ui/views.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace corvane {

namespace {

QString document_text(QTextDocument* doc, int from, int to) {
    QTextCursor range(doc);
    range.setPosition(from);
    range.setPosition(to, QTextCursor::KeepAnchor);
    // Selected text marks line breaks as paragraph separators.
    return range.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

}  // namespace

int ConsoleView::character_count() const {
    return log_chars() + document()->characterCount() - 1;
}

QString ConsoleView::plain_text() const {
    return log_.text() + toPlainText();
}

QString ConsoleView::text(int from, int to) const {
    from = std::clamp(from, 0, character_count());
    to = std::clamp(to, from, character_count());
    const int chars = log_chars();
    QString out;
    if (from < chars) out = log_.text(from, std::min(to, chars));
    if (to > chars) out += document_text(document(), std::max(from, chars) - chars, to - chars);
    return out;
}

int ConsoleView::line_count() const {
    return log_lines() + document()->blockCount();
}

int ConsoleView::line_of(int position) const {
    const int chars = log_chars();
    if (position < chars) return static_cast<int>(log_.line_at(std::max(0, position)));
    QTextBlock block = document()->findBlock(position - chars);
    if (!block.isValid()) block = document()->lastBlock();
    return log_lines() + block.blockNumber();
}

int ConsoleView::line_start(int line) const {
    if (line < log_lines()) return static_cast<int>(log_.line_start(std::max(0, line)));
    const QTextBlock block = document()->findBlockByNumber(line - log_lines());
    return log_chars() + (block.isValid() ? block.position() : document()->characterCount() - 1);
}

int ConsoleView::line_length(int line) const {
    if (line < log_lines()) return static_cast<int>(log_.line_length(std::max(0, line)));
    const QTextBlock block = document()->findBlockByNumber(line - log_lines());
    return block.isValid() ? block.length() - 1 : 0;
}

int ConsoleView::position_of(TextPosition p) const {
    if (p.line < 1 || p.line > line_count()) return character_count();
    const int line = p.line - 1;
    return line_start(line) + std::clamp(p.column, 0, line_length(line));
}

TextPosition ConsoleView::text_position(int position) const {
    const int line = line_of(position);
    return {line + 1, position - line_start(line)};
}

TextPosition ConsoleView::end_text_position() const {
    const int last = line_count() - 1;
    return {last + 1, line_length(last)};
}

int ConsoleView::cursor_position() const {
    return log_selection_ ? log_selection_->second : log_chars() + textCursor().position();
}

int ConsoleView::anchor_position() const {
    return log_selection_ ? log_selection_->first : log_chars() + textCursor().anchor();
}

QString ConsoleView::selected_text() const {
    return text(selection_start(), selection_end());
}

void ConsoleView::select_in_document(int anchor, int position) {
    QTextCursor cursor = textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    placing_ = true;
    TextView::doSetTextCursor(cursor);
    placing_ = false;
}

void ConsoleView::place_selection(int anchor, int position) {
    const int count = character_count();
    anchor = std::clamp(anchor, 0, count);
    position = std::clamp(position, 0, count);
    const int chars = log_chars();
    const bool was_in_log = log_selection_.has_value();
    if (anchor >= chars && position >= chars) {
        log_selection_.reset();
        select_in_document(anchor - chars, position - chars);
    } else {
        log_selection_ = std::pair{anchor, position};
        QTextCursor cursor = textCursor();
        cursor.setPosition(0);
        placing_ = true;
        TextView::doSetTextCursor(cursor);
        placing_ = false;
    }
    if (was_in_log || log_selection_) viewport()->update();
    selection_moved();
}

void ConsoleView::selection_moved() {
    restart_blink();
    viewport()->update();
    if (log_selection_ && QAccessible::isActive()) {
        // The editor tells of its own cursor's moves; one in the log it cannot know of.
        QAccessibleTextCursorEvent moved(this, cursor_position());
        QAccessible::updateAccessibility(&moved);
    }
    if (cursor_listener_) cursor_listener_();
}

void ConsoleView::set_selection(int anchor, int position) {
    place_selection(anchor, position);
    ensure_cursor_visible();
}

void ConsoleView::select_all_text() {
    // The cursor stays in view where it ends, as the editor's select-all leaves it.
    place_selection(0, character_count());
}

QMimeData* ConsoleView::createMimeDataFromSelection() const {
    // A selection of the document alone is the editor's, with every format it offers.
    if (!log_selection_) return TextView::createMimeDataFromSelection();
    auto* data = new QMimeData;
    data->setText(selected_text());
    return data;
}

void ConsoleView::copy_selection() {
    if (!has_selection()) return;
    QGuiApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

bool ConsoleView::whole_text_key(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        select_all_text();
        return true;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy_selection();
        return true;
    }
    const bool to_start = event->matches(QKeySequence::MoveToStartOfDocument);
    const bool select_start = event->matches(QKeySequence::SelectStartOfDocument);
    const bool to_end = event->matches(QKeySequence::MoveToEndOfDocument);
    const bool select_end = event->matches(QKeySequence::SelectEndOfDocument);
    if (!to_start && !select_start && !to_end && !select_end) return false;
    const int target = to_start || select_start ? 0 : character_count();
    set_selection(select_start || select_end ? anchor_position() : target, target);
    return true;
}

void ConsoleView::commit_lines() {
    QTextDocument* doc = document();
    const int cut = doc->lastBlock().position();
    if (cut <= 0) return;
    const int anchor = anchor_position();
    const int position = cursor_position();
    const QString lines = document_text(doc, 0, cut);
    // The log takes the lines before the document gives them up, so that the rows counted
    // never fall short of those shown (the scroll bar keeps its place).
    log_.append(lines, LineTag::None);
    log_rows_->lines_added();
    QTextCursor range(doc);
    range.setPosition(0);
    range.setPosition(cut, QTextCursor::KeepAnchor);
    placing_ = true;
    const bool in_log = log_selection_.has_value();
    if (!in_log) log_selection_ = std::pair{anchor, position};  // while the text moves
    if (doc->lastBlock().length() == 1) {
        // Nothing after the last line break (the common case): the document starts
        // afresh. Removing the text instead would leave every character ever written in
        // its buffer, which it keeps while undo is on.
        doc->clear();
    } else {
        range.removeSelectedText();
        forget_undo(this);
    }
    placing_ = false;
    log_selection_.reset();
    // The text is the same, only kept elsewhere: the cursor stays where it was.
    const int chars = log_chars();
    if (anchor >= chars && position >= chars) {
        select_in_document(anchor - chars, position - chars);
    } else {
        log_selection_ = std::pair{anchor, position};
    }
    if (in_log != log_selection_.has_value()) selection_moved();
}

}  // namespace corvane
