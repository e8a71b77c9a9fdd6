#include "ui/key_gate.h"

#include "core/python.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

#include <exception>

namespace corvane {

bool is_enter(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

bool is_up(const QKeyEvent& key) {
    return key.key() == Qt::Key_Up;
}

bool is_down(const QKeyEvent& key) {
    return key.key() == Qt::Key_Down;
}

bool is_tab(const QKeyEvent& key) {
    return key.key() == Qt::Key_Tab;
}

bool is_ctrl_r(const QKeyEvent& key) {
    const Qt::KeyboardModifiers mods = key.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    return key.key() == Qt::Key_R && mods == Qt::ControlModifier;
}

bool is_ctrl_d(const QKeyEvent& key) {
    const Qt::KeyboardModifiers mods = key.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    return key.key() == Qt::Key_D && mods == Qt::ControlModifier;
}

bool is_ctrl_c(const QKeyEvent& key) {
    const Qt::KeyboardModifiers mods = key.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    return key.key() == Qt::Key_C && mods == Qt::ControlModifier;
}

bool is_find(const QKeyEvent& key) {
    return key.matches(QKeySequence::Find);
}

WhileRunning KeyGate::while_running(QWindow* window, QEvent* event) const {
    for (const WhileRunningRow& row : while_running_) {
        const WhileRunning verdict = row.verdict(window, event);
        if (verdict != WhileRunning::hold) return verdict;
    }
    return WhileRunning::hold;
}

bool KeyGate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::InputMethod) {
        // Composed characters (dead keys, input methods) are typed text that arrives
        // without a key press: the same guard runs before they go in.
        const auto* im = static_cast<QInputMethodEvent*>(event);
        if (guard_ &&
            (!im->commitString().isEmpty() || !im->preeditString().isEmpty() || im->replacementLength() != 0))
            guard_(nullptr);
        return QObject::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    try {
        return dispatch(static_cast<QKeyEvent*>(event));
    } catch (const ExitRequest& request) {
        // Evaluated code asked to end the program: end it here, before the request could
        // unwind through the event loop.
        end_process(request.status);
    } catch (const std::exception& e) {
        // The line interpreter reports its own failures; this only keeps anything that
        // slips past it (such as running out of memory) out of the event loop.
        if (report_error_) report_error_(QStringLiteral("Error: ") + QString::fromLocal8Bit(e.what()));
        return true;
    }
}

bool KeyGate::dispatch(QKeyEvent* key) {
    for (const KeyRow& row : keys_)
        if (row.matches(*key)) return row.action(key);
    return guard_ ? guard_(key) : false;
}

}  // namespace corvane
