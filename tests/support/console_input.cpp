/*
 * Feeds the console view synthesized key and mouse events through QTest, so input passes through
 * the widget's own event handling. offset_of turns a line/column into an offset, which click_at
 * uses both to aim and to check.
 */
#include "support/console_input.h"

#include "ui/views.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace corvane::testing {

void type(ConsoleHarness& h, const QString& text) {
    QTest::keyClicks(h->console_text().data(), text);
}

void press(ConsoleHarness& h, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(h->console_text().data(), key, modifiers);
}

void enter(ConsoleHarness& h, const QString& text) {
    type(h, text);
    press(h, Qt::Key_Return);
}

int cursor_position(ConsoleHarness& h) {
    return h->console_text()->cursor_position();
}

int end_of_console(ConsoleHarness& h) {
    return h->console_text()->character_count();
}

// Lines count from 1 in p but from 0 in line_start: {3, 4} becomes line_start(2) + 4.
int offset_of(ConsoleHarness& h, TextPosition p) {
    return h->console_text()->line_start(p.line - 1) + p.column;
}

void click_at(ConsoleHarness& h, TextPosition p) {
    const QRect rect = h->console_text()->position_rect(offset_of(h, p));
    // The viewport takes the mouse events; one pixel in from the left edge keeps the click nearest
    // this position.
    QTest::mouseClick(h->console_text()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(rect.left() + 1, rect.center().y()));
    ASSERT_EQ(cursor_position(h), offset_of(h, p)) << "the click did not place the cursor";
}

const ProfileCase both_profiles[2] = {{"Console", &console_profile},
                                      {"ConsolePlain", &console_plain_profile}};

}  // namespace corvane::testing
