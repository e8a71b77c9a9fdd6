#include "interpreter/text_rules.h"
#include "ui/views.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <exception>

namespace corvane {

namespace {

// A stored position resolved against the current text: a column past its line's end is
// that end, a line past the last is the end of the text.
int absolute_position(const QTextDocument* doc, TextPosition p) {
    if (p.line < 1 || p.line > doc->blockCount()) return doc->characterCount() - 1;
    const QTextBlock block = doc->findBlockByNumber(p.line - 1);
    return block.position() + std::clamp(p.column, 0, block.length() - 1);
}

TextPosition end_position(const QTextDocument* doc) {
    const QTextBlock last = doc->lastBlock();
    return {doc->blockCount(), last.length() - 1};
}

// Undo takes back the user's own edits only. What the program writes (prompts, the line
// break of Enter, a recalled entry) is not the user's to take back, and undoing it would
// leave the recorded input start pointing into text that is gone; so every program write
// ends with an empty undo history, and the user's typing after it is all that undo sees.
void forget_undo(QPlainTextEdit* view) {
    view->document()->clearUndoRedoStacks();
}

void append_at_end(QPlainTextEdit* view, const QString& text) {
    QTextCursor end(view->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    forget_undo(view);
}

// Whether a key changes the text when it takes its usual effect: typed characters and the
// editing shortcuts do; a lone modifier, copy, select-all, moves and function keys do not.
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

}  // namespace

bool ConsoleKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::InputMethod) {
        // Composed characters (dead keys, input methods) are typed text that arrives
        // without a key press: the same guard runs before they go in.
        const auto* im = static_cast<QInputMethodEvent*>(event);
        if (!im->commitString().isEmpty() || !im->preeditString().isEmpty() || im->replacementLength() != 0)
            console_->check_cursor(nullptr);
        return QObject::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    try {
        switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                return console_->execute_command(key);
            case Qt::Key_Up:
                return console_->prev_history(key);
            case Qt::Key_Down:
                return console_->next_history(key);
            default:
                return console_->check_cursor(key);
        }
    } catch (const ExitRequest& request) {
        // Evaluated code asked to end the program: end it here, before the request could
        // unwind through the event loop.
        end_process(request.status);
    } catch (const std::exception& e) {
        // The line interpreter reports its own failures; this only keeps anything that
        // slips past it (such as running out of memory) out of the event loop.
        console_->print_output(QStringLiteral("Error: ") + QString::fromLocal8Bit(e.what()),
                               QStringLiteral("error"));
        return true;
    }
}

TextPosition DualWindowConsole::resolve(TextPosition p) const {
    if (!console_text) return p;
    const QTextDocument* doc = console_text->document();
    const int pos = absolute_position(doc, p);
    const QTextBlock block = doc->findBlock(pos);
    return {block.blockNumber() + 1, pos - block.position()};
}

QString DualWindowConsole::console_plain_text() const {
    return console_text ? console_text->toPlainText() : QString();
}

QString DualWindowConsole::input_region() const {
    if (!console_text) return {};
    QTextDocument* doc = console_text->document();
    QTextCursor region(doc);
    region.setPosition(absolute_position(doc, input_start));
    region.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    // Selected text marks line breaks as paragraph separators.
    return region.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

void DualWindowConsole::print_prompt() {
    if (closed_ || !console_text) return;
    append_at_end(console_text, prompt);
    console_text->scroll_to_end();
    input_start = end_position(console_text->document());
}

bool DualWindowConsole::check_cursor(QKeyEvent* event) {
    if (!console_text) return false;
    QTextCursor cursor = console_text->textCursor();
    const int start = absolute_position(console_text->document(), input_start);
    if (cursor.position() >= start) return false;
    // The insertion cursor is one end of the selection here, so moving it would drop the
    // selection. A key that edits nothing (a lone Ctrl on its way to Ctrl+C, the copy
    // shortcut itself) leaves both where they are, so what is selected can be copied; the
    // next key that edits brings the cursor to the input start first.
    if (cursor.hasSelection() && event && !edits_text(*event)) return false;
    cursor.setPosition(start);
    console_text->setTextCursor(cursor);
    return false;  // the key goes on to its usual effect
}

bool DualWindowConsole::execute_command(QKeyEvent*) {
    if (closed_ || !console_text) return true;
    const QString line = strip(input_region());
    append_at_end(console_text, QStringLiteral("\n"));
    if (!line.isEmpty()) {
        history.append(line);
        history_index = static_cast<int>(history.size());
        run_line(line);
    }
    if (!closed_) print_prompt();
    return true;
}

bool DualWindowConsole::prev_history(QKeyEvent*) {
    if (history.isEmpty()) return true;
    history_index = std::max(0, history_index - 1);
    replace_input(history[history_index]);
    return true;
}

bool DualWindowConsole::next_history(QKeyEvent*) {
    if (history.isEmpty()) return true;
    history_index = std::min(static_cast<int>(history.size()) - 1, history_index + 1);
    replace_input(history[history_index]);
    return true;
}

void DualWindowConsole::replace_input(const QString& text) {
    if (closed_ || !console_text) return;
    QTextDocument* doc = console_text->document();
    QTextCursor region(doc);
    region.beginEditBlock();
    region.setPosition(absolute_position(doc, input_start));
    region.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    region.removeSelectedText();
    region.insertText(text);
    region.endEditBlock();
    forget_undo(console_text);
}

}  // namespace corvane
