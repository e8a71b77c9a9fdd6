// The console view as assistive technology (a screen reader) sees it: its name and
// description, and removed text reported as it was. Qt's text edits report what an edit
// removed as blanks, for by the time they tell they no longer have it, so that a screen
// reader says "space" for every Backspace; here the view's text is kept as it stood before
// each edit, and the removed text is put into the event on its way to the bus.
#pragma once

class QPlainTextEdit;

namespace corvane {

void make_console_view_accessible(QPlainTextEdit* view);

}  // namespace corvane
