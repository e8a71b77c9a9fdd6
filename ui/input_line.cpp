#include "ui/input_line.h"

#include "core/python.h"
#include "core/text_rules.h"
#include "ui/console_view_accessible.h"
#include "ui/line_announcer.h"
#include "ui/views.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <exception>

namespace corvane {

int absolute_position(const QTextDocument* doc, TextPosition p) {
    if (p.line < 1 || p.line > doc->blockCount()) return doc->characterCount() - 1;
    const QTextBlock block = doc->findBlockByNumber(p.line - 1);
    return block.position() + std::clamp(p.column, 0, block.length() - 1);
}

TextPosition end_position(const QTextDocument* doc) {
    const QTextBlock last = doc->lastBlock();
    return {doc->blockCount(), last.length() - 1};
}

TextPosition text_position(const QTextDocument* doc, int absolute) {
    const QTextBlock block = doc->findBlock(absolute);
    return {block.blockNumber() + 1, absolute - block.position()};
}

void forget_undo(QPlainTextEdit* view) {
    view->document()->clearUndoRedoStacks();
}

void append_at_end(QPlainTextEdit* view, const QString& text) {
    QTextCursor end(view->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    forget_undo(view);
}

QString text_from(QPlainTextEdit* view, TextPosition start) {
    QTextDocument* doc = view->document();
    QTextCursor region(doc);
    region.setPosition(absolute_position(doc, start));
    region.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    // Selected text marks line breaks as paragraph separators.
    return region.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

void replace_from(QPlainTextEdit* view, TextPosition start, const QString& text) {
    QTextDocument* doc = view->document();
    QTextCursor region(doc);
    region.beginEditBlock();
    region.setPosition(absolute_position(doc, start));
    region.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    region.removeSelectedText();
    region.insertText(text);
    region.endEditBlock();
    forget_undo(view);
}

bool edits_text(const QKeyEvent& key) {
    switch (key.key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            return true;
        default:
            break;
    }
    for (auto sequence : {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
                          QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
                          QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine}) {
        if (key.matches(sequence)) return true;
    }
    return inserts_text(key);
}

bool inserts_text(const QKeyEvent& key) {
    // Text goes in as the editor lets it: with Control (or Control and Shift) alone held the
    // key is a shortcut, not text.
    const QString text = key.text();
    if (text.isEmpty()) return false;
    const Qt::KeyboardModifiers mods = key.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier)) return false;
    const QChar first = text.front();
    return first.isPrint() || first == QLatin1Char('\t') || first.category() == QChar::Other_Format ||
           first.category() == QChar::Other_PrivateUse || first.isHighSurrogate();
}

void InputLine::attach(ConsoleView* view) {
    view_ = view;
}

void InputLine::print_prompt() {
    owner_.check();
    if (!view_) return;
    {
        // The prompt is not the user's typing: the read-out of the line before says enough.
        const UntoldEdits untold(view_, UntoldEdits::What::TextAndCursor);
        append_at_end(view_, prompt_);
    }
    view_->scroll_to_end();
    input_start_ = view_->end_text_position();
}

namespace {

// Backspace as the editor takes it: the character before the cursor, or the selection.
bool deletes_back(const QKeyEvent& key) {
    const Qt::KeyboardModifiers mods = key.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    return (key.key() == Qt::Key_Backspace && !(mods & ~Qt::ShiftModifier)) ||
           key.matches(QKeySequence::Backspace);
}

// Keys that take text out and put none in: given a selection, they remove just it.
bool removes_only(const QKeyEvent& key) {
    if (deletes_back(key) || key.key() == Qt::Key_Delete) return true;
    for (auto sequence : {QKeySequence::Cut, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
                          QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine}) {
        if (key.matches(sequence)) return true;
    }
    return false;
}

}  // namespace

bool InputLine::guard_cursor(const QKeyEvent* key) {
    if (!view_) return false;
    // Positions of the whole view: the cursor or the selection may lie in the log.
    const int start = view_->position_of(input_start_);
    const int position = view_->cursor_position();
    const int anchor = view_->anchor_position();
    const bool had_selection = position != anchor;
    if (key && !edits_text(*key)) {
        // The insertion cursor is one end of a selection, so moving it would drop it.
        if (position < start && !had_selection) view_->set_selection(start, start);
        return false;
    }
    if (std::min(position, anchor) < start) {
        const int end = std::max(position, anchor);
        if (end > start) {
            // The edit acts on the selected input only; the selection keeps its direction.
            const bool backwards = position < anchor;
            view_->set_selection(backwards ? end : start, backwards ? start : end);
            return false;
        }
        view_->set_selection(start, start);
        // Nothing of the selection is the user's to remove: a key that would only remove it
        // does nothing.
        if (had_selection && key && removes_only(*key)) return true;
    }
    if (!key || view_->has_selection()) return false;
    // A bare cursor at or behind the input start: what removes backwards stops there. From
    // here on the cursor is in the document, behind the log.
    const int at = view_->cursor_position();
    if (deletes_back(*key)) return at <= start;
    const int log = view_->log_chars();
    QTextCursor cursor = view_->textCursor();
    if (key->matches(QKeySequence::DeleteStartOfWord) &&
        cursor.block() == view_->document()->findBlock(start - log)) {
        // The word before the cursor may begin in the prompt; only its typed part goes. (A
        // word in a later line of the input never reaches back past the input start.)
        QTextCursor word = cursor;
        word.movePosition(QTextCursor::PreviousWord);
        if (log + word.position() >= start) return false;
        if (at <= start) return true;
        cursor.setPosition(start - log);
        cursor.setPosition(at - log, QTextCursor::KeepAnchor);
        view_->setTextCursor(cursor);  // the editor removes a selection instead of the word
    }
    return false;
}

QString InputLine::take_line() {
    owner_.check();
    if (!view_) return {};
    QString line = strip(input_region());
    {
        const UntoldEdits untold(view_, UntoldEdits::What::TextAndCursor);
        append_at_end(view_, QStringLiteral("\n"));
        // The line is the program's now: it goes to the log with the lines before it.
        view_->commit_lines();
    }
    if (!line.isEmpty()) {
        history_.append(line);
        history_index_ = static_cast<int>(history_.size());
    }
    return line;
}

void InputLine::history_back() {
    if (history_.empty()) return;
    recall(std::max(0, history_index_ - 1));
}

void InputLine::history_forward() {
    if (history_.empty()) return;
    recall(std::min(static_cast<int>(history_.size()) - 1, history_index_ + 1));
}

void InputLine::recall(int index) {
    history_index_ = index;
    if (!view_) return;
    {
        // A screen reader speaks a recall only as the line at a moved cursor, so not when
        // the entry is as long as the text it replaces, nor at the newest entry again: each
        // one is said as the line now reads instead (the edit itself is still told).
        const UntoldEdits untold(view_, UntoldEdits::What::CursorMoves);
        replace_input(history_.at(index));
    }
    if (auto* console = dynamic_cast<ConsoleView*>(view_.data()))
        console->announcer()->say(prompt_ + history_.at(index));
}

void InputLine::begin_reply(const QString& prompt, bool hidden) {
    owner_.check();
    if (!view_ || replying_) return;
    replying_ = true;
    hidden_ = hidden;
    hidden_text_.clear();
    std::swap(history_, other_history_);
    std::swap(history_index_, other_history_index_);
    history_index_ = static_cast<int>(history_.size());
    line_prompt_ = std::exchange(prompt_, prompt);
    {
        const UntoldEdits untold(view_, UntoldEdits::What::TextAndCursor);
        append_at_end(view_, prompt);
    }
    view_->scroll_to_end();
    input_start_ = view_->end_text_position();
}

QString InputLine::take_reply() {
    owner_.check();
    QString reply = hidden_ ? hidden_text_ : input_region();
    if (!hidden_ && !reply.isEmpty()) history_.append(reply);
    end_reply();
    return reply;
}

void InputLine::end_reply() {
    owner_.check();
    if (!replying_) return;
    if (view_) {
        const UntoldEdits untold(view_, UntoldEdits::What::TextAndCursor);
        append_at_end(view_, QStringLiteral("\n"));
        view_->commit_lines();
    }
    leave_reply();
}

void InputLine::leave_reply() {
    replying_ = false;
    hidden_text_.clear();
    std::swap(history_, other_history_);
    std::swap(history_index_, other_history_index_);
    prompt_ = line_prompt_;
}

bool InputLine::hidden_reply_key(const QKeyEvent& key) {
    if (!reply_hidden()) return false;
    if (key.key() == Qt::Key_Backspace) {
        hidden_text_.chop(1);
        return true;
    }
    if (inserts_text(key)) {
        hidden_text_ += key.text();
        return true;
    }
    return edits_text(key);  // nothing else edits a reply that is not shown
}

void InputLine::replace_input(const QString& text) {
    if (view_) replace_from(view_, {input_start_.line - view_->log_lines(), input_start_.column}, text);
}

QString InputLine::input_region() const {
    if (!view_) return {};
    return view_->text(view_->position_of(input_start_), view_->character_count());
}

QString InputLine::plain_text() const {
    return view_ ? view_->plain_text() : QString();
}

TextPosition InputLine::resolve(TextPosition p) const {
    if (!view_) return p;
    return view_->text_position(view_->position_of(p));
}

int InputLine::input_start_in_document() const {
    if (!view_) return 0;
    return std::max(0, view_->position_of(input_start_) - view_->log_chars());
}

}  // namespace corvane
