#include "ui/console_view_accessible.h"

#include "ui/views.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <unordered_map>

namespace corvane {

namespace {

// Each console view's text as it stood before the edit under way: Qt tells of an edit
// before the view's own handler of the same change runs, which then brings this up to date.
// Kept only while assistive technology listens.
struct Kept {
    QString text;
    bool in_step = false;  // false until the first edit seen while listening
    int untold = 0;        // what an UntoldEdits keeps from the bus: 0 nothing, 1 moves, 2 edits too
};
std::unordered_map<const QObject*, Kept>& kept_texts() {
    static std::unordered_map<const QObject*, Kept> texts;
    return texts;
}

QAccessible::UpdateHandler earlier_handler = nullptr;
void repair_removed_text(QAccessibleEvent* event);

// Hands the event on as if this handler were not there: to a handler installed before, or
// to the bridge. (Qt would apply a table's model change twice this way; there is no table.)
void hand_on(QAccessibleEvent* event) {
    QAccessible::installUpdateHandler(earlier_handler);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(repair_removed_text);
}

// The editor tells of its document: in the view, the log's characters come first. (What
// the view tells itself, of a cursor in the log, is already in the view's positions.)
void pass_on(QAccessibleEvent* event) {
    auto* view = dynamic_cast<ConsoleView*>(event->object());
    const int shift = view ? view->log_chars() : 0;
    if (shift == 0) {
        hand_on(event);
        return;
    }
    if (auto* removal = dynamic_cast<QAccessibleTextRemoveEvent*>(event)) {
        QAccessibleTextRemoveEvent shifted(view, removal->changePosition() + shift, removal->textRemoved());
        hand_on(&shifted);
    } else if (auto* insertion = dynamic_cast<QAccessibleTextInsertEvent*>(event)) {
        QAccessibleTextInsertEvent shifted(view, insertion->changePosition() + shift,
                                           insertion->textInserted());
        hand_on(&shifted);
    } else if (auto* update = dynamic_cast<QAccessibleTextUpdateEvent*>(event)) {
        QAccessibleTextUpdateEvent shifted(view, update->changePosition() + shift, update->textRemoved(),
                                           update->textInserted());
        hand_on(&shifted);
    } else if (auto* selection = dynamic_cast<QAccessibleTextSelectionEvent*>(event)) {
        QAccessibleTextSelectionEvent shifted(view, selection->selectionStart() + shift,
                                              selection->selectionEnd() + shift);
        shifted.setCursorPosition(view->cursor_position());
        hand_on(&shifted);
    } else if (dynamic_cast<QAccessibleTextCursorEvent*>(event)) {
        QAccessibleTextCursorEvent shifted(view, view->cursor_position());
        hand_on(&shifted);
    } else {
        hand_on(event);
    }
}

void repair_removed_text(QAccessibleEvent* event) {
    const auto it = kept_texts().find(event->object());
    if (it != kept_texts().end() && it->second.untold > 0) {
        switch (event->type()) {
            case QAccessible::TextInserted:
            case QAccessible::TextRemoved:
            case QAccessible::TextUpdated:
                if (it->second.untold > 1) return;
                break;
            case QAccessible::TextCaretMoved:
                return;
            default:
                break;
        }
    }
    if (it == kept_texts().end() || !it->second.in_step) {
        pass_on(event);
        return;
    }
    const QString& before = it->second.text;
    if (auto* removal = dynamic_cast<QAccessibleTextRemoveEvent*>(event)) {
        const int at = removal->changePosition();
        QAccessibleTextRemoveEvent repaired(event->object(), at,
                                            before.mid(at, removal->textRemoved().size()));
        pass_on(&repaired);
    } else if (auto* update = dynamic_cast<QAccessibleTextUpdateEvent*>(event)) {
        const int at = update->changePosition();
        QAccessibleTextUpdateEvent repaired(event->object(), at, before.mid(at, update->textRemoved().size()),
                                            update->textInserted());
        pass_on(&repaired);
    } else {
        pass_on(event);
    }
}

// After Qt has told of an edit: the kept text takes it too.
void keep_text(QPlainTextEdit* view, int from, int removed, int added) {
    Kept& kept = kept_texts()[view];
    const QTextDocument* doc = view->document();
    const qsizetype plain_size = doc->characterCount() - 1;  // without the closing separator
    if (!QAccessible::isActive()) {
        kept = {};
        return;
    }
    if (kept.in_step && from + removed <= kept.text.size()) {
        QTextCursor cursor(view->document());
        cursor.setPosition(from);
        cursor.setPosition(std::min<int>(from + added, static_cast<int>(plain_size)),
                           QTextCursor::KeepAnchor);
        kept.text.replace(from, removed, cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n'));
    }
    // The first edit while listening, or one whose counts do not add up (a whole new text):
    // the text as it now stands.
    if (!kept.in_step || kept.text.size() != plain_size) {
        kept.text = doc->toPlainText();
        kept.in_step = true;
    }
}

// The console view's text as assistive technology reads it. The editor's own interface
// finds where a character is from the editor's layout, which the view leaves empty (it
// breaks its rows itself, ui/console_layout.h): every character told as at 0,0 with no
// size, which a screen reader's flat review passes over. Here the places come from the
// view's own rows; words, lines and sentences are found in the text (Qt's default).
class ConsoleViewAccessible : public QAccessibleWidget,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface {
public:
    explicit ConsoleViewAccessible(ConsoleView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = !view()->isReadOnly();
        s.readOnly = view()->isReadOnly();
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value) return view()->plain_text();
        return QAccessibleWidget::text(type);
    }

    // -- QAccessibleTextInterface: offsets of the view's whole text, its log first.
    void selection(int index, int* start, int* end) const override {
        if (index != 0 || !view()->has_selection()) {
            *start = *end = 0;
            return;
        }
        *start = view()->selection_start();
        *end = view()->selection_end();
    }
    int selectionCount() const override { return view()->has_selection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index != 0) return;
        view()->set_selection(view()->cursor_position(), view()->cursor_position());
    }
    void setSelection(int index, int start, int end) override {
        if (index != 0) return;
        view()->set_selection(clamp(start), clamp(end));
    }
    int cursorPosition() const override { return view()->cursor_position(); }
    void setCursorPosition(int position) override { view()->set_selection(clamp(position), clamp(position)); }
    QString text(int start, int end) const override { return view()->text(clamp(start), clamp(end)); }
    int characterCount() const override { return view()->character_count(); }
    QRect characterRect(int offset) const override {
        if (offset < 0 || offset > characterCount()) return {};
        const QRect here = view()->position_rect(offset);
        // As wide as to the next character when it is on the same row; else a blank's width.
        int width = QFontMetrics(view()->font()).horizontalAdvance(QLatin1Char(' '));
        if (offset < characterCount()) {
            const QRect next = view()->position_rect(offset + 1);
            if (next.top() == here.top() && next.left() > here.left()) width = next.left() - here.left();
        }
        return QRect(view()->viewport()->mapToGlobal(here.topLeft()), QSize(width, here.height()));
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        if (!view()->viewport()->rect().contains(local)) return -1;
        return view()->position_at_point(local);
    }
    void scrollToSubstring(int start, int) override {
        const int y = view()->position_rect(clamp(start)).top();
        if (y < 0 || y >= view()->viewport()->height()) {
            QScrollBar* bar = view()->verticalScrollBar();
            bar->setValue(bar->value() + y / std::max(1, view()->row_height()));
        }
    }
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

    // -- QAccessibleEditableTextInterface: edits go where a paste would, never before the
    // input start (the view's edit guard).
    void deleteText(int start, int end) override { view()->edit_from_outside(clamp(start), clamp(end), {}); }
    void insertText(int offset, const QString& text) override {
        view()->edit_from_outside(clamp(offset), clamp(offset), text);
    }
    void replaceText(int start, int end, const QString& text) override {
        view()->edit_from_outside(clamp(start), clamp(end), text);
    }

private:
    ConsoleView* view() const { return static_cast<ConsoleView*>(object()); }
    int clamp(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

QAccessibleInterface* console_view_accessible(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<ConsoleView*>(object)) return new ConsoleViewAccessible(view);
    return nullptr;
}

}  // namespace

UntoldEdits::UntoldEdits(const QObject* view, What what) : view_(view), was_(0) {
    const auto it = kept_texts().find(view_);
    if (it == kept_texts().end()) return;
    was_ = it->second.untold;
    it->second.untold = std::max(was_, what == What::TextAndCursor ? 2 : 1);
}

UntoldEdits::~UntoldEdits() {
    const auto it = kept_texts().find(view_);
    if (it != kept_texts().end()) it->second.untold = was_;
}

void make_console_view_accessible(QPlainTextEdit* view) {
    static const bool installed = [] {
        earlier_handler = QAccessible::installUpdateHandler(repair_removed_text);
        QAccessible::installFactory(console_view_accessible);
        return true;
    }();
    (void)installed;
    // The editor's own interface may have been made while the editor was built, before
    // the view was one: it goes, and the next question makes the view's.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(view);
        made && !dynamic_cast<ConsoleViewAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    view->setAccessibleName(QStringLiteral("Console"));
    view->setAccessibleDescription(
        QStringLiteral("Type a line and press Enter; what it prints is read out. Up and Down recall earlier "
                       "lines."));
    kept_texts()[view] = {};
    // Connected after the view's own text control, so it runs after Qt has told of the edit.
    QObject::connect(view->document(), &QTextDocument::contentsChange, view,
                     [view](int from, int removed, int added) { keep_text(view, from, removed, added); });
    QObject::connect(view, &QObject::destroyed, [view] { kept_texts().erase(view); });
}

}  // namespace corvane
