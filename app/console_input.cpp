// The console's operations on the input line of the console view: the prompt, the
// history, and Enter, which hands the line to the interpreter.
#include "app/dual_window_console.h"

#include "core/text_rules.h"
#include "ui/input_line.h"
#include "ui/views.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace corvane {

TextPosition DualWindowConsole::resolve(TextPosition p) const {
    if (!console_text) return p;
    const QTextDocument* doc = console_text->document();
    return text_position(doc, absolute_position(doc, p));
}

QString DualWindowConsole::console_plain_text() const {
    return console_text ? console_text->toPlainText() : QString();
}

QString DualWindowConsole::input_region() const {
    if (!console_text) return {};
    return text_from(console_text, input_start);
}

void DualWindowConsole::print_prompt() {
    if (closed() || !console_text) return;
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
    if (closed() || !console_text) return true;
    const QString line = strip(input_region());
    append_at_end(console_text, QStringLiteral("\n"));
    if (!line.isEmpty()) {
        history.append(line);
        history_index = static_cast<int>(history.size());
        run_line(line);
    }
    if (!closed()) print_prompt();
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
    if (closed() || !console_text) return;
    replace_from(console_text, input_start, text);
}

}  // namespace corvane
