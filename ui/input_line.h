// The console view's input line: the prompt, where the user's input starts, the history
// of entered lines, and the mechanics under them (positions in the view's text, writing at
// its end, which keys edit).
#pragma once

#include "core/line_store.h"
#include "core/owner_thread.h"

#include <QPointer>
#include <QString>
#include <QStringList>

class QKeyEvent;
class QPlainTextEdit;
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
// Whether a key is text that goes in as it is typed.
bool inserts_text(const QKeyEvent& key);

class ConsoleView;

// The line the user types behind the prompt at the end of the console view. Everything
// before the input start is the program's; the input is the text from there to the end.
// Threads: the UI thread only, like its view (debug builds assert it).
class InputLine {
public:
    // The view it works on; until then (and once the view is gone) every operation is a no-op.
    void attach(ConsoleView* view);

    // Writes the prompt at the end and starts the input after it.
    void print_prompt();
    // Before a key takes effect, so that no edit reaches the prompt or the lines before it:
    // an editing key with the cursor before the input start brings the cursor there first;
    // a selection that reaches back before the input start is cut down to the part behind
    // it (one that lies wholly before it gives way to the bare cursor at the input start);
    // Backspace and Ctrl+Backspace stop at the input start. A key that edits nothing (a
    // lone Ctrl on its way to Ctrl+C, the copy shortcut itself, a move) leaves a selection
    // where it is, so that it can be copied. Null for an edit that no key brings: text an
    // input method commits, a paste by the mouse or the menu, a drop, the menu's cut and
    // delete. Returns true when the key is done with: it would have removed only text
    // before the input start, and so does nothing at all.
    bool guard_cursor(const QKeyEvent* key);
    // Enter: ends the input with a line break and returns it stripped; a line that is not
    // empty goes into the history, which then points past its end.
    QString take_line();
    // Up and Down: the entry before or after the current one replaces the input.
    void history_back();
    void history_forward();
    void replace_input(const QString& text);

    // A reply to a line that reads standard input: the prompt (what the line wrote since its
    // last line break) at the end, and the reply typed behind it. Up and Down walk the
    // replies given so far instead of the history; a hidden reply (a password) shows
    // nothing of what is typed.
    void begin_reply(const QString& prompt, bool hidden);
    bool replying() const { return replying_; }
    bool reply_hidden() const { return replying_ && hidden_; }
    bool reply_empty() const { return hidden_ ? hidden_text_.isEmpty() : input_region().isEmpty(); }
    // Enter: the reply as typed, and the line ends in the view.
    QString take_reply();
    // The reply is over without one (the end of input, an interrupt): the line ends.
    void end_reply();
    // A key of a hidden reply: typed text and Backspace change what is kept, unseen. True
    // when the key is done with.
    bool hidden_reply_key(const QKeyEvent& key);

    QString input_region() const;
    QString plain_text() const;
    // A position resolved against the current text.
    TextPosition resolve(TextPosition p) const;
    // The input start as a position of the view's document (which holds the input line
    // behind the log of earlier lines, ui/views.h).
    int input_start_in_document() const;

    const QString& prompt() const { return prompt_; }
    // The text that print_prompt writes from now on.
    void set_prompt(const QString& prompt) { prompt_ = prompt; }
    // Everything before it is the program's; the input is the text from there to the end.
    const TextPosition& input_start() const { return input_start_; }
    // The entered lines, oldest first, and where Up and Down stand in them: -1 before the
    // first entry, then between 0 and one past the newest. While a reply is typed, these
    // are the replies given so far.
    const LineStore& history() const { return history_; }
    int history_index() const { return history_index_; }
    // The entered lines, also while a reply is typed.
    const LineStore& line_history() const { return replying_ ? other_history_ : history_; }

private:
    // Puts the entry at the index into the input, and says it.
    void recall(int index);

    void leave_reply();

    QString prompt_;
    TextPosition input_start_;
    bool replying_ = false;
    bool hidden_ = false;
    QString hidden_text_;
    // While a reply is typed, the history's place is taken by the replies.
    QString line_prompt_;
    LineStore other_history_;
    int other_history_index_ = -1;
    LineStore history_;
    int history_index_ = -1;
    QPointer<ConsoleView> view_;
    OwnerThread owner_;
};

}  // namespace corvane
