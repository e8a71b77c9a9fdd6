/*
 * Walks the entered lines backwards for the typed text and puts each match in the input line
 * through the hooks. Typing and a repeated Ctrl+R both end in search() and differ only in the
 * index it looks below: the history's size for new text, found_ for a repeat. open() resets found_
 * and saves the input, so Escape can put it back whatever matches were shown since. The event
 * filter sees the field's keys first and picks out those that repeat the search or close the bar.
 */
#include "ui/history_search.h"

#include "core/line_store.h"
#include "core/text_rules.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

namespace corvane {

namespace {

const QString searching = QStringLiteral("History search:");
const QString no_match = QStringLiteral("History search, no match:");

}  // namespace

// The hook functions are called without a check, so each must be set; only the view may be null.
HistorySearch::HistorySearch(Hooks hooks, QWidget* parent) : QWidget(parent), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("history_search"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    label_ = new QLabel(searching, this);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("history_search_field"));
    field_->setAccessibleName(QStringLiteral("History search"));
    label_->setBuddy(field_);
    layout->addWidget(label_);
    layout->addWidget(field_, 1);
    field_->installEventFilter(this);
    // Each text typed searches again from the newest entry.
    QObject::connect(field_, &QLineEdit::textEdited, this, [this] { search(hooks_.history().size()); });
    // A child not hidden explicitly would appear with its parent, and is_open() goes by
    // visibility.
    hide();
}

void HistorySearch::open() {
    if (is_open()) {
        // With found_ at 3, entries 2, 1 and 0 are left to search; with nothing found yet, it
        // starts from the newest.
        search(found_ >= 0 ? found_ : hooks_.history().size());
        return;
    }
    saved_input_ = hooks_.input();
    found_ = -1;
    label_->setText(searching);
    // clear() does not emit textEdited, so opening the bar starts no search.
    field_->clear();
    if (hooks_.view) {
        // The view sets only its text roles; the label draws in the window roles, which
        // would otherwise stay the toolkit's dark text on the console's black.
        QPalette pal = hooks_.view->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            pal.setColor(group, QPalette::WindowText, pal.color(group, QPalette::Text));
            pal.setColor(group, QPalette::Window, pal.color(group, QPalette::Base));
        }
        setPalette(pal);
    }
    show();
    field_->setFocus();
}

void HistorySearch::search(qsizetype before) {
    const LineStore& history = hooks_.history();
    const qsizetype found = find_in_history(history, field_->text(), before);
    // found_ and the input line keep the last match, so a further Ctrl+R looks below that same
    // entry again.
    if (found < 0) {
        label_->setText(no_match);
        hooks_.announce(QStringLiteral("no match"));
        return;
    }
    found_ = found;
    label_->setText(searching);
    const QString entry = history.at(found);
    hooks_.show(entry);
    hooks_.announce(entry);
}

void HistorySearch::close_bar() {
    hide();
    if (hooks_.view) hooks_.view->setFocus();
}

bool HistorySearch::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_ || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Keypad and group-switch flags are dropped so that the comparison with Ctrl alone holds;
    // Ctrl+Shift+R still goes to the field.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    switch (key->key()) {
        case Qt::Key_R:
            if (mods != Qt::ControlModifier) break;
            open();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The entry shown is in the input line: it runs as if typed there.
            close_bar();
            hooks_.run();
            return true;
        case Qt::Key_Escape:
            hooks_.show(saved_input_);
            close_bar();
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End: {
            // The entry stays in the input line, and the key moves there as it would.
            close_bar();
            if (hooks_.view) {
                // A fresh event with the same modifiers goes to the view, so Shift+Left selects
                // there; sendEvent returns only once it is handled, so a local object will do.
                QKeyEvent again(key->type(), key->key(), key->modifiers(), key->text());
                QCoreApplication::sendEvent(hooks_.view, &again);
            }
            return true;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace corvane
