#include "ui/console_view_accessible.h"

#include <QAccessible>
#include <QPlainTextEdit>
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
void pass_on(QAccessibleEvent* event) {
    QAccessible::installUpdateHandler(earlier_handler);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(repair_removed_text);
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
        return true;
    }();
    (void)installed;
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
