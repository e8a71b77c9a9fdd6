// The console view as assistive technology (a screen reader) sees it: its name and
// description, and removed text reported as it was. Qt's text edits report what an edit
// removed as blanks, for by the time they tell they no longer have it, so that a screen
// reader says "space" for every Backspace; here the view's text is kept as it stood before
// each edit, and the removed text is put into the event on its way to the bus.
#pragma once

class QObject;
class QPlainTextEdit;

namespace corvane {

void make_console_view_accessible(QPlainTextEdit* view);

// While one lives, some of the view's changes are not told to assistive technology, for
// what the program writes itself: the line break of Enter and the prompt (text and cursor
// both), which a screen reader would speak as the user's edits before the line's read-out;
// and a recalled line (the cursor only), which is said in words of its own instead of by
// the screen reader's reading of the line at a moved cursor, heard only when it moved.
class UntoldEdits {
public:
    enum class What { CursorMoves, TextAndCursor };
    UntoldEdits(const QObject* view, What what);
    ~UntoldEdits();
    UntoldEdits(const UntoldEdits&) = delete;
    UntoldEdits& operator=(const UntoldEdits&) = delete;

private:
    const QObject* view_;
    int was_;
};

}  // namespace corvane
