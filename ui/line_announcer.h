// Reading out the output of a typed line to a screen reader.
//
// This Qt (6.4) has no way to hand an announcement to the accessibility bus
// (QAccessibleAnnouncementEvent came with Qt 6.8), and Qt 6.4 cannot mark an object as a
// live region either. A screen reader speaks inserted text on its own when it comes into
// the object that has the focus, or one right inside it, with a cause such as the Enter key
// just pressed; text that appears in the output window while the console window has the
// focus it leaves unsaid. So the console view holds a small object of its own, never drawn,
// whose text is the latest announcement: when a line ends, its text is replaced, and the
// screen reader hears the insertion as what the Enter key brought.
#pragma once

#include "core/output_log.h"

#include <QString>
#include <QWidget>

namespace corvane {

class ConsoleView;

// Lines of output read out at most, and characters read of each.
constexpr int announced_lines = 3;
constexpr qsizetype announced_line_chars = 160;

// What is read out of the output in [from, to) of the log: its first lines that are not
// blank, each cut short, and how many lines follow them. Empty when nothing but blank
// lines was printed.
QString announcement_of(const OutputLog& log, qsizetype from, qsizetype to);

// The object inside the console view that carries the announcements. It takes no room, no
// focus and no mouse events.
class LineAnnouncer : public QWidget {
public:
    explicit LineAnnouncer(QWidget* view);
    // The latest announcement.
    const QString& text() const { return text_; }
    // Replaces the text with this announcement and tells assistive technology, which reads
    // the new text out. Nothing for an empty one.
    void announce(const QString& text);

private:
    QString text_;
};

// A typed line has ended: reads out, through the console view, the output the log holds
// beyond `before` (its text when the line began; a restored snapshot counts from where
// the restored text parts from it).
void announce_line_output(ConsoleView* view, const OutputLog& log, const OutputLog::Version& before);

}  // namespace corvane
