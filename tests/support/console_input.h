// Driving the console view the way a user does: typed text, keys and clicks, and where the
// cursor stands. Shared by the tests of the input line, the views and the end of the run.
#pragma once

#include "support/fixtures.h"

#include <QString>

namespace corvane::testing {

void type(ConsoleHarness& h, const QString& text);
void press(ConsoleHarness& h, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Types a line and presses Enter.
void enter(ConsoleHarness& h, const QString& text);

int cursor_position(ConsoleHarness& h);
int end_of_console(ConsoleHarness& h);
// Absolute offset of a line/column position of the console view.
int offset_of(ConsoleHarness& h, TextPosition p);
// Clicks with the mouse at a line/column of the console view and checks the click landed.
void click_at(ConsoleHarness& h, TextPosition p);

// Both programs' profiles, for tests that run once per program.
struct ProfileCase {
    const char* name;
    const BuildProfile& (*profile)();
};
extern const ProfileCase both_profiles[2];

}  // namespace corvane::testing
