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

class LineNotice : public QWidget {
public:
    explicit LineNotice(LineAnnouncer* announcer) : QWidget(announcer) {
        setObjectName(QStringLiteral("line_notice"));
        setGeometry(0, 0, 0, 0);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const LineAnnouncer* announcer() const { return static_cast<const LineAnnouncer*>(parentWidget()); }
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
        return present_state(QAccessibleWidget::state(), notice()->announcer()->parentWidget());
    }
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Name) return notice()->announcer()->text();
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
        QString text = log.text(start, std::min(end, start + announced_line_chars));
        if (is_blank(text)) continue;
        if (end - start > announced_line_chars) {
            if (text.back().isHighSurrogate()) text.chop(1);
            text += QChar(0x2026);  // an ellipsis: the line goes on
        }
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
    setGeometry(0, 0, 0, 0);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    notice_ = new LineNotice(this);
}

void LineAnnouncer::announce(const QString& text) {
    if (text.isEmpty()) return;
    text_ = text;
    if (!QAccessible::isActive()) return;
    // The name first, so that a reader that asks for it when it hears of the showing finds
    // the new one; hidden and shown again, so that the same text is read out again too.
    QAccessibleEvent renamed(notice_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    QAccessibleEvent hidden(notice_, QAccessible::ObjectHide);
    QAccessible::updateAccessibility(&hidden);
    QAccessibleEvent shown(notice_, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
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
