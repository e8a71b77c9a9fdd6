// The built-in commands where they reach the windows: colors on both views and the
// cursor, and the windows going on exit.
#include "support/fixtures.h"
#include "ui/views.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QPalette>

#include <string>
#include <vector>

namespace corvane {
namespace {

using testing::ConsoleHarness;
using testing::error;
using testing::info;
using testing::Line;
using testing::normal;
using Lines = std::vector<Line>;

// Compared as a whole with what "help note" prints, so a change to the wording of that help has to
// be made here too.
const QString kNoteHelp = QStringLiteral("Usage: note <text>. Saves text into notes.");

// For messages whose wording belongs to Python or to the toolkit: one error line with the prefix.
void expect_one_error_starting(const Lines& lines, const QString& prefix, const QString& line) {
    // An ASSERT_ failure returns from this helper alone, not from the calling test. It has to come
    // first because the checks below read lines[0].
    ASSERT_EQ(lines.size(), 1u) << "line: " << line.toStdString();
    EXPECT_EQ(lines[0].tag, LineTag::Error) << lines[0];
    EXPECT_TRUE(lines[0].text.startsWith(prefix)) << lines[0];
}

TEST(ConsoleCommands, ExitWritesItsLineLastAndCloses) {
    ConsoleHarness h;
    EXPECT_EQ(h.run("version"), Lines{info("Corvane v1.0.0")});
    // The capitals and the extra word are deliberate input: the command name is matched without
    // regard to case, and "now" does not stop the exit.
    EXPECT_EQ(h.run("EXIT now"), Lines{info("Exiting Corvane...")});
    EXPECT_TRUE(h->closed());
    EXPECT_TRUE(h->stop_autosave());
    // Turned away: nothing written, nothing changed.
    EXPECT_TRUE(h.run("version").empty());
    // An empty result alone would not show that the command was dropped, since it could have saved
    // its text silently; the check of notes() after it settles that.
    EXPECT_TRUE(h.run("note late").empty());
    EXPECT_TRUE(h->notes().isEmpty());
    // back() on an empty list is undefined, so the test stops here if nothing was written at all.
    ASSERT_FALSE(h.lines().empty());
    EXPECT_EQ(h.lines().back(), info("Exiting Corvane..."));
    // Once the event loop gets to it, both windows are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Closing leaves the windows to a deferred delete, so these turn null only after the posted
    // events are delivered by the call above. No event loop runs in the test to do it.
    EXPECT_TRUE(h->output_window().isNull());
    EXPECT_TRUE(h->console_window().isNull());
}

// ---------------------------------------------------------------- colors

struct Colors {
    // The order of the fields is relied on: both() and colors_of() fill the struct by position.
    QColor console_text, console_base, cursor, output_text, output_base;
    bool operator==(const Colors&) const = default;
};
// Lets a failed comparison print the colors as #rrggbb names instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Colors& c) {
    return os << c.console_text.name().toStdString() << "/" << c.console_base.name().toStdString()
              << " cursor " << c.cursor.name().toStdString() << ", output "
              << c.output_text.name().toStdString() << "/" << c.output_base.name().toStdString();
}

Colors colors_of(ConsoleHarness& h) {
    // Every color group must agree, or the view changes color when it loses focus.
    for (auto group : {QPalette::Inactive, QPalette::Disabled}) {
        // EXPECT_ and not ASSERT_, because this function returns a value and the ASSERT_ macros
        // compile only in functions returning void.
        EXPECT_EQ(h->console_text()->palette().color(group, QPalette::Text),
                  h->console_text()->palette().color(QPalette::Active, QPalette::Text));
        EXPECT_EQ(h->output_text()->palette().color(group, QPalette::Base),
                  h->output_text()->palette().color(QPalette::Active, QPalette::Base));
    }
    // The cursor color is taken from what is drawn and the other four from the active palette, so
    // a cursor that kept its old color shows up even when the palettes are right.
    return {h->console_text()->palette().color(QPalette::Active, QPalette::Text),
            h->console_text()->palette().color(QPalette::Active, QPalette::Base),
            testing::drawn_cursor_color(*h),
            h->output_text()->palette().color(QPalette::Active, QPalette::Text),
            h->output_text()->palette().color(QPalette::Active, QPalette::Base)};
}

// The cursor is expected in the foreground color: both("red", "black") gives red, black, red, red,
// black in field order.
Colors both(const char* fg, const char* bg) {
    const QColor f(QString::fromLatin1(fg)), b(QString::fromLatin1(bg));
    return {f, b, f, f, b};
}

TEST(ConsoleCommands, ColorsRecolorBothViewsAndTheCursor) {
    struct ColorCase {
        QString line;
        Colors after;
    };
    // The lines run in one console, in this order, so each starts from the colors the last one
    // left. The final "colors RED" follows a #000080 background and must end on black: a missing
    // second color means the default, not the current one.
    const ColorCase cases[] = {
        {"colors red", both("red", "black")},
        {"colors", both("lime", "black")},
        {"COLORS white navy ignored", both("white", "navy")},
        {"colors #ff8800 #000080", both("#ff8800", "#000080")},
        {"colors RED", both("red", "black")},
    };
    ConsoleHarness h;
    EXPECT_EQ(colors_of(h), both("lime", "black"));
    for (const ColorCase& c : cases) {
        EXPECT_TRUE(h.run(c.line).empty()) << c.line.toStdString();
        EXPECT_EQ(colors_of(h), c.after) << c.line.toStdString();
    }
}

TEST(ConsoleCommands, UnknownColorChangesNeitherView) {
    // Good and bad names are mixed on purpose. In "colors red nosuchbg" the red is valid but must
    // not be applied, and #12345 has five digits, a length that is not a color form in Qt.
    for (const char* line :
         {"colors nosuchcolour", "colors red nosuchbg", "colors nosuch red", "colors navy #12345"}) {
        ConsoleHarness h;
        // Yellow on blue differs from the default lime on black, so a failed command that reset
        // the colors would be noticed as well as one that applied half of them.
        EXPECT_TRUE(h.run("colors yellow blue").empty());
        const Colors before = colors_of(h);
        expect_one_error_starting(h.run(line), "Error: ", line);
        EXPECT_EQ(colors_of(h), before) << line;
    }
}

TEST(PlainCommands, ScriptCommandsOfTheOtherBuildFallToPython) {
    ConsoleHarness h(console_plain_profile());
    // With this profile the bare word is evaluated as Python, which echoes the text of its own
    // exit object. In capitals the name is simply undefined, as Python names are case-sensitive.
    EXPECT_EQ(h.run("exit"), Lines{normal("Use exit() or Ctrl-D (i.e. EOF) to exit")});
    EXPECT_EQ(h.run("EXIT"), Lines{error("Error: name 'EXIT' is not defined")});
    EXPECT_EQ(h.run("quit"), Lines{normal("Use quit() or Ctrl-D (i.e. EOF) to exit")});
    EXPECT_FALSE(h->quit_flag());
    // These are not valid Python, and the wording of a syntax error is Python's own, so just the
    // prefix is compared.
    for (const char* line : {"link python", "run demo.cvn", "exit now"})
        expect_one_error_starting(h.run(line), "Error: ", line);
    EXPECT_FALSE(h->linked_lang().has_value());
    // Not linked: help is still the command.
    EXPECT_EQ(h.run("help note"), Lines{info(kNoteHelp)});

    // exit ended nothing: the console is open, its windows stay, lines still run.
    EXPECT_FALSE(h->closed());
    // The same state that the exit test above expects to be true; the deferred deletes are
    // delivered here too, so a window queued for deletion would be gone by the checks that follow.
    EXPECT_FALSE(h->stop_autosave());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(h->output_window().isNull());
    EXPECT_FALSE(h->console_window().isNull());
    EXPECT_EQ(h.run("version"), Lines{info("Corvane v1.0.0")});
}

}  // namespace
}  // namespace corvane
