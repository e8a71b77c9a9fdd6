/*
 * Answers a screen reader's questions about an output view by asking the view and its log at the
 * time of the call, keeping no text or position of its own. Qt reaches it through the factory at
 * the end, then gets the text calls through interface_cast. Offsets count characters from the
 * start of the log, across lines. The log measures in qsizetype and Qt's interface in int, so
 * results are clamped on the way out. The questions about text before, at and after an offset
 * share one search, piece, and differ in the direction they pass.
 */
#include "ui/output_view_access.h"

#include "ui/output_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

#include <climits>

namespace corvane {

namespace {

// ---- assistive technology ----------------------------------------------------------

class OutputViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit OutputViewAccessible(OutputView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    // The cast matters because the class has two bases: the text interface lies at its own address
    // inside the object, and a void pointer made from plain this would point at the wrong part.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The role given to the base class is EditableText, so the state has to say that this text can
    // be read and selected but not changed.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.editable = false;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value) return log()->text();
        return QAccessibleWidget::text(type);
    }

    // -- QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override {
        // There is at most one selection, index 0; another index, or no selection, gives the empty
        // range 0 to 0.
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
    // The caret is taken to be the selection's end, so moving it means selecting an empty range at
    // the new offset.
    int cursorPosition() const override { return clamp_int(view()->selection_end()); }
    void setCursorPosition(int position) override { view()->select(position, position); }
    QString text(int start, int end) const override { return log()->text(start, end); }
    int characterCount() const override { return clamp_int(log()->size()); }
    QRect characterRect(int offset) const override {
        const QRect r = view()->character_rect(offset);
        // Leaves before the mapping, which would give an empty rectangle a place on the screen.
        if (r.isEmpty()) return {};
        return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        if (!view()->viewport()->rect().contains(local)) return -1;
        return clamp_int(view()->offset_at(local));
    }
    void scrollToSubstring(int start, int) override { view()->ensure_visible(start); }
    QString attributes(int offset, int* start, int* end) const override {
        *start = offset;
        *end = offset;
        return {};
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
    // An offset beyond INT_MAX is reported as INT_MAX, where a bare cast could turn it negative.
    static int clamp_int(qsizetype v) { return static_cast<int>(std::min<qsizetype>(v, INT_MAX)); }

    // Returns the piece and writes its range, end excluded; where there is none, the text is empty
    // and both ends stay -1.
    QString piece(int offset, QAccessible::TextBoundaryType type, int direction, int* start, int* end) const {
        const qsizetype size = log()->size();
        *start = *end = -1;
        // An offset equal to the size is valid: it is the place after the last character. In "ab",
        // offset 2 with direction -1 gives "b", 1 to 2.
        if (offset < 0 || offset > size) return {};
        if (type == QAccessible::NoBoundary) {
            if (direction != 0) return {};
            *start = 0;
            *end = clamp_int(size);
            return log()->text();
        }
        if (type == QAccessible::CharBoundary) {
            const qsizetype at = offset + direction;
            if (at < 0 || at >= size) return {};
            *start = clamp_int(at);
            *end = clamp_int(at + 1);
            return log()->text(at, at + 1);
        }
        // Lines, sentences and paragraphs: a log line with its line break.
        qsizetype line = log()->line_at(offset) + direction;
        if (line < 0 || line >= log()->line_count()) return {};
        const qsizetype line_start = log()->line_start(line);
        qsizetype line_end = line_start + log()->line_length(line);
        // The length leaves out the line break, so it is added unless the log ends here. In
        // "ab\ncd" the first line is 0 to 3, the last 3 to 5.
        if (line_end < size) ++line_end;
        if (type != QAccessible::WordBoundary) {
            *start = clamp_int(line_start);
            *end = clamp_int(line_end);
            return log()->text(line_start, line_end);
        }
        // Words: the boundary finder's words within the offset's own line.
        if (direction != 0) return {};
        const QString text = log()->line(line);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
        const qsizetype in_line = std::min<qsizetype>(offset - line_start, text.size());
        finder.setPosition(in_line);
        // An offset already on a boundary starts its own piece; stepping back would take in the
        // one before. In "run ok", offset 5 steps back to 4 and gives "ok", offset 4 stays and
        // gives "ok" too, and offset 3 gives the space.
        qsizetype from = finder.isAtBoundary() ? in_line : finder.toPreviousBoundary();
        finder.setPosition(in_line);
        qsizetype to = finder.toNextBoundary();
        // The finder answers -1 when no boundary lies that way, so the line's own ends stand in.
        if (from < 0) from = 0;
        if (to < 0) to = text.size();
        *start = clamp_int(line_start + from);
        *end = clamp_int(line_start + to);
        return text.mid(from, to - from);
    }
};

}  // namespace

// The key is ignored and the object's real type decides. Null lets Qt go on to its other
// factories; a returned interface belongs to Qt.
QAccessibleInterface* output_view_accessible(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<OutputView*>(object)) return new OutputViewAccessible(view);
    return nullptr;
}

}  // namespace corvane
