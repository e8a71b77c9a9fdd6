#include "ui/output_view_accessible.h"

#include "core/line_kind.h"
#include "ui/output_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>

namespace corvane {

namespace {

// Most characters one answer to assistive technology carries: a reply over the bus's message
// limit (128 MiB) never arrives, and the program drops off the bus. A line longer than this
// (one huge print) is read as its start.
constexpr qsizetype reply_chars = qsizetype{1} << 22;
// Characters on either side of an offset that a word is looked for in.
constexpr qsizetype word_window = 1024;

// The log's text in [from, to), cut to event_chars without splitting a surrogate pair.
template <typename Source>
QString event_text(const Source& source, qsizetype from, qsizetype to) {
    QString text = source.text(from, std::min(to, from + event_chars));
    if (to - from > event_chars && !text.isEmpty() && text.back().isHighSurrogate()) text.chop(1);
    return text;
}

class OutputViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit OutputViewAccessible(OutputView* view)
        : QAccessibleWidget(view, QAccessible::EditableText), seen_(view->log()->version()) {}

    // Tells assistive technology what changed since the text it was last told of, with
    // the event class that the bridge reads for each kind of change.
    void text_changed() {
        const TextChange change = text_change(seen_, *log());
        seen_ = log()->version();
        const int at = clamp_int(change.at);
        if (change.removed.isEmpty() && change.inserted.isEmpty()) return;
        if (change.removed.isEmpty()) {
            QAccessibleTextInsertEvent event(view(), at, change.inserted);
            QAccessible::updateAccessibility(&event);
        } else if (change.inserted.isEmpty()) {
            QAccessibleTextRemoveEvent event(view(), at, change.removed);
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleTextUpdateEvent event(view(), at, change.removed, change.inserted);
            QAccessible::updateAccessibility(&event);
        }
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.editable = false;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value) return log()->text(0, reply_chars);
        return QAccessibleWidget::text(type);
    }

    // -- QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override {
        if (index != 0 || !view()->has_selection()) {
            *start = *end = 0;
            return;
        }
        *start = clamp_int(view()->selection_start());
        *end = clamp_int(view()->selection_end());
    }
    int selectionCount() const override { return view()->has_selection() ? 1 : 0; }
    void addSelection(int start, int end) override { view()->select(start, end); }
    void removeSelection(int index) override {
        if (index == 0) view()->select(view()->selection_end(), view()->selection_end());
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0) view()->select(start, end);
    }
    // The caret is the reading position, which the view never draws.
    int cursorPosition() const override { return clamp_int(view()->reading_position()); }
    void setCursorPosition(int position) override { view()->set_reading_position(position); }
    QString text(int start, int end) const override {
        return log()->text(start, std::min<qsizetype>(end, qsizetype{start} + reply_chars));
    }
    int characterCount() const override { return clamp_int(log()->size()); }
    // Where the character is shown, or would be, off screen: a reader that looks for the
    // text on screen by its extents finds it.
    QRect characterRect(int offset) const override {
        if (offset < 0 || offset > characterCount()) return {};
        const QRect r = view()->character_rect(offset);
        return QRect(view()->viewport()->mapToGlobal(QPoint(0, 0)) + r.topLeft(), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        if (!view()->viewport()->rect().contains(local)) return -1;
        return clamp_int(view()->offset_at(local));
    }
    void scrollToSubstring(int start, int) override { view()->ensure_visible(start); }
    // While every kind of line looks alike (core/line_kind.h), one run of no attributes over
    // the whole text; otherwise a run is a line with its break, in its own color. An empty
    // run would leave a reader short of the character at its end.
    QString attributes(int offset, int* start, int* end) const override {
        const int size = characterCount();
        if (offset < 0 || offset > size) {
            *start = *end = -1;
            return {};
        }
        if constexpr (line_kinds_look_alike()) {
            *start = 0;
            *end = size;
            return {};
        }
        const qsizetype line = log()->line_at(offset);
        *start = clamp_int(log()->line_start(line));
        *end = std::min(size, clamp_int(log()->line_start(line) + log()->line_length(line) + 1));
        const QColor color = view()->line_color(line);
        return QStringLiteral("color:rgb(%1,%2,%3);").arg(color.red()).arg(color.green()).arg(color.blue());
    }

    // The whole-text defaults would build the entire log for every call; a line, a word
    // or a character is found within its own line.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override {
        return piece(offset, type, 0, start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override {
        return piece(offset, type, -1, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override {
        return piece(offset, type, +1, start, end);
    }

private:
    OutputView* view() const { return static_cast<OutputView*>(widget()); }
    OutputLog* log() const { return view()->log(); }
    static int clamp_int(qsizetype v) { return static_cast<int>(std::min<qsizetype>(v, INT_MAX)); }

    // The text assistive technology was last told of.
    OutputLog::Version seen_;

    QString piece(int offset, QAccessible::TextBoundaryType type, int direction, int* start, int* end) const {
        const qsizetype size = log()->size();
        *start = *end = -1;
        if (offset < 0 || offset > size) return {};
        if (type == QAccessible::NoBoundary) {
            if (direction != 0) return {};
            *start = 0;
            *end = clamp_int(std::min(size, reply_chars));
            return log()->text(0, *end);
        }
        if (type == QAccessible::CharBoundary) {
            const qsizetype at = offset + direction;
            if (at < 0 || at >= size) return {};
            *start = clamp_int(at);
            *end = clamp_int(at + 1);
            return log()->text(at, at + 1);
        }
        // Lines: the view's rows, as a text view reports them, the last row of a line with
        // its line break. A row is a screenful of text at most; only the rest of a huge
        // line that is still being broken into rows is longer, and read as its start.
        if (type == QAccessible::LineBoundary) {
            OutputView::RowSpan row;
            if (!view()->row_span(offset, direction, &row)) return {};
            const qsizetype row_end = row.ends_line && row.end < size ? row.end + 1 : row.end;
            *start = clamp_int(row.start);
            *end = clamp_int(std::min(row_end, row.start + reply_chars));
            return log()->text(*start, *end);
        }
        // Words: the one before or after is the one at the edge of the one at the offset.
        if (type == QAccessible::WordBoundary && direction != 0) {
            int at_start = 0, at_end = 0;
            piece(offset, type, 0, &at_start, &at_end);
            if (at_start < 0) return {};
            const qsizetype next = direction < 0 ? qsizetype{at_start} - 1 : qsizetype{at_end};
            if (next < 0 || next >= size) return {};
            return piece(static_cast<int>(next), type, 0, start, end);
        }
        // Sentences and paragraphs: a log line with its line break.
        qsizetype line = log()->line_at(offset) + direction;
        if (line < 0 || line >= log()->line_count()) return {};
        const qsizetype line_start = log()->line_start(line);
        qsizetype line_end = line_start + log()->line_length(line);
        if (line_end < size) ++line_end;
        if (type != QAccessible::WordBoundary) {
            // A line longer than an answer can carry is read as its start.
            *start = clamp_int(line_start);
            *end = clamp_int(std::min(line_end, line_start + reply_chars));
            return log()->text(*start, *end);
        }
        // Words: the boundary finder's words within the offset's own line, looked for in a
        // stretch of it around the offset (a word longer than that is cut at its edges).
        const qsizetype line_length = log()->line_length(line);
        const qsizetype in_line = std::min(offset - line_start, line_length);
        const qsizetype window_from = std::max<qsizetype>(0, in_line - word_window);
        const qsizetype window_to = std::min(line_length, in_line + word_window);
        const QString text = log()->text(line_start + window_from, line_start + window_to);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
        const qsizetype at = in_line - window_from;
        finder.setPosition(at);
        qsizetype from = finder.isAtBoundary() ? at : finder.toPreviousBoundary();
        finder.setPosition(at);
        qsizetype to = finder.toNextBoundary();
        if (from < 0) from = 0;
        if (to < 0) to = text.size();
        *start = clamp_int(line_start + window_from + from);
        *end = clamp_int(line_start + window_from + to);
        return text.mid(from, to - from);
    }
};

QAccessibleInterface* output_view_accessible(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<OutputView*>(object)) return new OutputViewAccessible(view);
    return nullptr;
}

}  // namespace

TextChange text_change(const OutputLog::Version& before, const OutputLog& log) {
    // The part both share is unchanged: an append removes nothing, a restored snapshot
    // replaces what followed the snapshot, a cleared log replaces everything.
    const qsizetype same = before.shared_with(log.version());
    return {same, event_text(before, same, before.size()), event_text(log, same, log.size())};
}

void make_output_view_accessible(OutputView* view) {
    static const bool installed = [] {
        QAccessible::installFactory(output_view_accessible);
        return true;
    }();
    (void)installed;
    view->setAccessibleName(QStringLiteral("Output"));
    view->setAccessibleDescription(
        QStringLiteral("What the console printed. Up and Down read it row by row, Left and Right by "
                       "character, Control with them by word; Control Home and Control End go to its start "
                       "and its end."));
}

void output_view_reading_moved(OutputView* view) {
    if (!QAccessible::isActive()) return;
    QAccessibleTextCursorEvent event(
        view, static_cast<int>(std::min<qsizetype>(view->reading_position(), INT_MAX)));
    QAccessible::updateAccessibility(&event);
}

void output_view_text_changed(OutputView* view) {
    if (!QAccessible::isActive()) return;
    if (auto* iface = dynamic_cast<OutputViewAccessible*>(QAccessible::queryAccessibleInterface(view)))
        iface->text_changed();
}

}  // namespace corvane
