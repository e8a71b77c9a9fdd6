// Reading out the output of a typed line to a screen reader.
//
// This Qt (6.4) has no way to hand an announcement to the accessibility bus
// (QAccessibleAnnouncementEvent came with Qt 6.8), and it cannot mark an object as a live
// region either. Inserted text is no answer: a screen reader speaks it only as the echo of
// the key it saw last, so the read-out is lost whenever a key came while the line ran. What
// a screen reader speaks whatever the keys were is a notification that is shown. So the
// console view holds a status bar of its own, never drawn, with one notification in it:
// when a line ends, the notification takes the read-out as its name and is shown again.
// Inside a status bar the notification is spoken without its role's name ("notification"),
// and the screen reader's command that reads the status bar says the latest read-out again.
// Nothing takes the focus or the screen reader's point of regard, so "where am I" still
// finds the input line.
#pragma once

#include "core/output_log.h"

#include <QString>
#include <QWidget>

namespace corvane {

class ConsoleView;

// Lines of output read out at most, and characters read of each.
constexpr int announced_lines = 3;
constexpr qsizetype announced_line_chars = 160;
// Said after a line cut short.
constexpr const char* more_follows = ", more follows";

// The text cut at the last blank within the limit (a word longer than half of it is cut at
// the limit) and told to go on; a text within the limit as it is.
QString cut_at_word(const QString& text, qsizetype limit);

// What is read out of the output in [from, to) of the log: its first lines that are not
// blank, each cut short, and how many lines follow them. Empty when nothing but blank
// lines was printed.
QString announcement_of(const OutputLog& log, qsizetype from, qsizetype to);

// The status bar inside the console view that carries the announcements, in its one
// notification. Neither takes room, focus or mouse events.
class LineAnnouncer : public QWidget {
public:
    explicit LineAnnouncer(QWidget* view);
    // The latest announcement.
    const QString& text() const { return text_; }
    // The notification that says it.
    QWidget* notice() const { return notice_; }
    // Makes this announcement the notification's and shows it anew, which a screen reader
    // reads out (the same text again too). Nothing for an empty one.
    void announce(const QString& text);
    // Says a text once (a recalled line), leaving the latest read-out as it was.
    void say(const QString& text);
    // The latest text said so.
    const QString& said() const { return said_; }

private:
    QString text_;
    QString said_;
    QWidget* notice_ = nullptr;
    QWidget* echo_ = nullptr;  // the notification that say() shows, never a status bar item
};

// A typed line has ended: reads out, through the console view, the output the log holds
// beyond `before` (its text when the line began; a restored snapshot counts from where
// the restored text parts from it).
// A line that Ctrl+C ended (`interrupted`) has "KeyboardInterrupt" as its last output line,
// which is said after the rest however much came before it.
void announce_line_output(ConsoleView* view, const OutputLog& log, const OutputLog::Version& before,
                          bool interrupted = false);

}  // namespace corvane
