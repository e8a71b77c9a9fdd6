// The mechanics of the console view's input line: positions in its text, writing at its
// end, and which keys edit. The console's own operations on it (prompt, history, Enter)
// use these.
#pragma once

class QKeyEvent;
class QPlainTextEdit;
class QString;
class QTextDocument;

namespace corvane {

// A position in a view: line from 1, column from 0 (in UTF-16 units of the line).
struct TextPosition {
    int line = 1;
    int column = 0;
    bool operator==(const TextPosition&) const = default;
};

// A stored position resolved against the current text: a column past its line's end is
// that end, a line past the last is the end of the text.
int absolute_position(const QTextDocument* doc, TextPosition p);
TextPosition end_position(const QTextDocument* doc);
// The position in line-and-column form.
TextPosition text_position(const QTextDocument* doc, int absolute);

// Undo takes back the user's own edits only. What the program writes (prompts, the line
// break of Enter, a recalled entry) is not the user's to take back, and undoing it would
// leave the recorded input start pointing into text that is gone; so every program write
// ends with an empty undo history, and the user's typing after it is all that undo sees.
void forget_undo(QPlainTextEdit* view);
void append_at_end(QPlainTextEdit* view, const QString& text);
// The text from the position to the end, line breaks as '\n'.
QString text_from(QPlainTextEdit* view, TextPosition start);
// Replaces the text from the position to the end.
void replace_from(QPlainTextEdit* view, TextPosition start, const QString& text);

// Whether a key changes the text when it takes its usual effect: typed characters and the
// editing shortcuts do; a lone modifier, copy, select-all, moves and function keys do not.
bool edits_text(const QKeyEvent& key);

}  // namespace corvane
