#include "ui/line_announcer.h"

#include "core/line_kind.h"
#include "ui/views.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>

namespace corvane {

namespace {

// Blank lines looked at, at most, for the lines to read out: a line that printed a
// million empty lines costs no more than one that printed a few.
constexpr qsizetype scanned_lines = 1000;

bool is_blank(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// Present while the console view is, though neither takes room on screen.
QAccessible::State present_state(const QAccessible::State& base, const QWidget* view) {
    QAccessible::State s = base;
    s.invisible = !view->isVisible();
    s.offscreen = false;
    s.focusable = false;
    return s;
}

// A notification: what it says, and whether it is one of the status bar's items (the
// latest read-out) or only spoken once when shown (a recalled line), which the status bar
// command and flat review pass over.
class LineNotice : public QWidget {
public:
    LineNotice(LineAnnouncer* announcer, const QString* text, bool kept, const char* name)
        : QWidget(announcer), text_(text), kept_(kept) {
        setObjectName(QLatin1String(name));
        // A pixel, so that a screen reader's search for what the status bar shows finds it
        // (it passes over objects of no size); it paints nothing.
        setGeometry(0, 0, 1, 1);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const LineAnnouncer* announcer() const { return static_cast<const LineAnnouncer*>(parentWidget()); }
    const QString& text() const { return *text_; }
    bool kept() const { return kept_; }

private:
    const QString* text_;
    bool kept_;
};

// The status bar: named, with the notification as its one child.
class LineAnnouncerAccessible : public QAccessibleWidget {
public:
    explicit LineAnnouncerAccessible(LineAnnouncer* announcer)
        : QAccessibleWidget(announcer, QAccessible::StatusBar) {}
    QAccessible::State state() const override {
        return present_state(QAccessibleWidget::state(), widget()->parentWidget());
    }
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Name) return QStringLiteral("Line output");
        return QAccessibleWidget::text(type);
    }
};

// The notification: its name is the latest read-out, and it has no description, which a
// screen reader would speak after it each time.
class LineNoticeAccessible : public QAccessibleWidget {
public:
    explicit LineNoticeAccessible(LineNotice* notice)
        : QAccessibleWidget(notice, QAccessible::Notification) {}
    QAccessible::State state() const override {
        QAccessible::State s =
            present_state(QAccessibleWidget::state(), notice()->announcer()->parentWidget());
        if (!notice()->kept()) s.invisible = true;
        return s;
    }
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Name) return notice()->text();
        if (type == QAccessible::Description) return {};
        return QAccessibleWidget::text(type);
    }

private:
    const LineNotice* notice() const { return static_cast<const LineNotice*>(object()); }
};

QAccessibleInterface* line_announcer_accessible(const QString&, QObject* object) {
    if (auto* announcer = dynamic_cast<LineAnnouncer*>(object)) return new LineAnnouncerAccessible(announcer);
    if (auto* notice = dynamic_cast<LineNotice*>(object)) return new LineNoticeAccessible(notice);
    return nullptr;
}

}  // namespace

QString cut_at_word(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text;
    // The last blank at or before the limit ends the part read, unless the line has none
    // in its latter half (one long word): then it is cut at the limit, never inside a pair.
    qsizetype at = limit;
    while (at > limit / 2 && !text[at].isSpace()) --at;
    if (at <= limit / 2) {
        at = limit;
        if (text[at - 1].isHighSurrogate()) --at;
    }
    // Without the blanks and the separator before the cut, which the words said next
    // stand in for.
    QString part = text.left(at);
    while (!part.isEmpty() && (part.back().isSpace() || part.back() == u',' || part.back() == u';'))
        part.chop(1);
    return part + QLatin1String(more_follows);
}

QString announcement_of(const OutputLog& log, qsizetype from, qsizetype to) {
    from = std::clamp<qsizetype>(from, 0, log.size());
    to = std::clamp<qsizetype>(to, from, log.size());
    if (from == to) return {};
    const qsizetype first = log.line_at(from);
    // The line after the last line break is empty and still open: not part of the output.
    qsizetype last = log.line_at(to);
    if (log.line_start(last) == to) --last;
    QStringList read;
    qsizetype line = first;
    for (; line <= last && read.size() < announced_lines && line - first < scanned_lines; ++line) {
        const qsizetype start = std::max(from, log.line_start(line));
        const qsizetype end = std::min(to, log.line_start(line) + log.line_length(line));
        QString text = log.text(start, std::min(end, start + announced_line_chars + 1));
        if (is_blank(text)) continue;
        if (end - start > announced_line_chars) text = cut_at_word(text, announced_line_chars);
        // What the line's kind says before it (core/line_kind.h).
        if (const char* prefix = line_kind(log.tag(line)).spoken_prefix; *prefix)
            text.prepend(QLatin1String(prefix));
        read << text;
    }
    if (read.isEmpty()) return {};
    const qsizetype more = last - line + 1;
    if (more == 1) read << QStringLiteral("and 1 more line");
    if (more > 1) read << QStringLiteral("and %1 more lines").arg(more);
    return read.join(QLatin1Char('\n'));
}

LineAnnouncer::LineAnnouncer(QWidget* view) : QWidget(view) {
    static const bool installed = [] {
        QAccessible::installFactory(line_announcer_accessible);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("line_announcer"));
    setGeometry(0, 0, 1, 1);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    notice_ = new LineNotice(this, &text_, true, "line_notice");
    echo_ = new LineNotice(this, &said_, false, "echo_notice");
}

namespace {

// One event that a screen reader speaks on: the notification shown. A screen reader works
// through the events it is told one after another, asking the program about each (its name,
// role, states, relations, ancestors), so that every event before the showing delays the
// read-out. A shown notification is read whether or not it showed before, and its name is
// asked for then, so neither hiding it first nor telling of the new name first is needed
// for the read-out. The new name is told after, for a reader that keeps the names it was
// told and reads the notification again later (the status bar command).
void show_anew(QWidget* notice) {
    QAccessibleEvent shown(notice, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    QAccessibleEvent renamed(notice, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
}

}  // namespace

void LineAnnouncer::say(const QString& text) {
    if (text.isEmpty()) return;
    said_ = text;
    if (QAccessible::isActive()) show_anew(echo_);
}

void LineAnnouncer::announce(const QString& text) {
    if (text.isEmpty()) return;
    text_ = text;
    if (QAccessible::isActive()) show_anew(notice_);
}

void announce_line_output(ConsoleView* view, const OutputLog& log, const OutputLog::Version& before,
                          bool interrupted) {
    if (!view) return;
    const qsizetype from = before.shared_with(log.version());
    qsizetype to = log.size();
    QString ending;
    if (interrupted && to > from) {
        // The last line is the interrupt's own; the rest is read as any line's output.
        qsizetype last = log.line_at(to);
        if (log.line_start(last) == to && last > 0) --last;
        to = std::max(from, log.line_start(last));
        ending = log.text(to, log.line_start(last) + log.line_length(last));
    }
    QString text = announcement_of(log, from, to);
    if (!ending.isEmpty()) text = text.isEmpty() ? ending : text + QLatin1Char('\n') + ending;
    view->announcer()->announce(text);
}

}  // namespace corvane
