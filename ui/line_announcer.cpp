#include "ui/line_announcer.h"

#include "core/line_kind.h"
#include "ui/views.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>
#include <utility>

namespace corvane {

namespace {

// Blank lines looked at, at most, for the lines to read out: a line that printed a
// million empty lines costs no more than one that printed a few.
constexpr qsizetype scanned_lines = 1000;

bool is_blank(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// The announcer as assistive technology sees it: a text inside the console view that holds
// the latest announcement. A screen reader reads inserted text out after Enter only in text
// that can be edited, so it says it can be; it never has the focus, and nothing types in it.
class LineAnnouncerAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LineAnnouncerAccessible(LineAnnouncer* announcer)
        : QAccessibleWidget(announcer, QAccessible::Paragraph) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // Present while the console view is, though it takes no room on screen.
        s.invisible = !announcer()->parentWidget()->isVisible();
        s.offscreen = false;
        s.focusable = false;
        s.editable = true;
        s.multiLine = true;
        return s;
    }

    QString text(QAccessible::Text type) const override {
        switch (type) {
            case QAccessible::Name:
                return QStringLiteral("Line output");
            case QAccessible::Description:
                return QStringLiteral("What the last line printed, as it was read out");
            case QAccessible::Value:
                return announcer()->text();
            default:
                return QAccessibleWidget::text(type);
        }
    }

    // -- QAccessibleTextInterface: the text of the latest announcement, read-only.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return characterCount(); }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return announcer()->text().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(announcer()->text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        if (offset < 0 || offset > *end) *start = *end = -1;
        return {};
    }

private:
    const LineAnnouncer* announcer() const { return static_cast<const LineAnnouncer*>(object()); }
};

QAccessibleInterface* line_announcer_accessible(const QString&, QObject* object) {
    if (auto* announcer = dynamic_cast<LineAnnouncer*>(object)) return new LineAnnouncerAccessible(announcer);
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
}

void LineAnnouncer::announce(const QString& text) {
    if (text.isEmpty()) return;
    const QString old = std::exchange(text_, text);
    if (!QAccessible::isActive()) return;
    // The old text goes and the new comes in one change, so the reader hears the new text
    // even when it equals the old.
    if (old.isEmpty()) {
        QAccessibleTextInsertEvent event(this, 0, text_);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(this, 0, old, text_);
        QAccessible::updateAccessibility(&event);
    }
}

void announce_line_output(ConsoleView* view, const OutputLog& log, const OutputLog::Version& before) {
    if (!view) return;
    const qsizetype from = before.shared_with(log.version());
    view->announcer()->announce(announcement_of(log, from, log.size()));
}

}  // namespace corvane
