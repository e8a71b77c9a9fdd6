#include "ui/screen_reader_keys.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QKeyEvent>

#include <utility>

namespace corvane {

namespace {

// The connection Qt's bridge opened to the accessibility bus.
QDBusConnection accessibility_bus() { return QDBusConnection(QStringLiteral("a11y")); }

// Long enough for a screen reader busy speaking, short enough that a hung one stalls the
// keyboard only this long before the keys waiting go on unasked.
constexpr int answer_timeout_ms = 1000;

// The name the screen reader knows a key by where its text says nothing (as Qt's bridge
// names them).
QString key_name(const QKeyEvent& key) {
    const bool keypad = key.modifiers() & Qt::KeypadModifier;
    switch (key.key()) {
    case Qt::Key_Tab: return QStringLiteral("Tab");
    case Qt::Key_Backtab: return QStringLiteral("Backtab");
    case Qt::Key_Control: return QStringLiteral("Control_L");
    case Qt::Key_Left: return keypad ? QStringLiteral("KP_Left") : QStringLiteral("Left");
    case Qt::Key_Right: return keypad ? QStringLiteral("KP_Right") : QStringLiteral("Right");
    case Qt::Key_Up: return keypad ? QStringLiteral("KP_Up") : QStringLiteral("Up");
    case Qt::Key_Down: return keypad ? QStringLiteral("KP_Down") : QStringLiteral("Down");
    case Qt::Key_Enter:
    case Qt::Key_Return: return QStringLiteral("Return");
    case Qt::Key_Backspace: return QStringLiteral("BackSpace");
    case Qt::Key_Delete: return QStringLiteral("Delete");
    case Qt::Key_PageUp: return keypad ? QStringLiteral("KP_Page_Up") : QStringLiteral("Page_Up");
    case Qt::Key_PageDown: return keypad ? QStringLiteral("KP_Page_Down") : QStringLiteral("Page_Down");
    case Qt::Key_Home: return keypad ? QStringLiteral("KP_Home") : QStringLiteral("Home");
    case Qt::Key_End: return keypad ? QStringLiteral("KP_End") : QStringLiteral("End");
    case Qt::Key_Clear: return keypad ? QStringLiteral("KP_Begin") : key.text();
    case Qt::Key_Escape: return QStringLiteral("Escape");
    case Qt::Key_Space: return QStringLiteral("space");
    case Qt::Key_CapsLock: return QStringLiteral("Caps_Lock");
    case Qt::Key_NumLock: return QStringLiteral("Num_Lock");
    case Qt::Key_Insert: return QStringLiteral("Insert");
    default: return key.text();
    }
}

// The registry's device event: (type, key symbol, key code, modifiers, time, name, is text).
QDBusArgument device_event(const QKeyEvent& key) {
    // The registry's modifier bits: Shift 0, Shift Lock 1, Control 2, Alt 3, Meta 4; a
    // modifier key does not count itself.
    int modifiers = 0;
    const auto held = [&](Qt::KeyboardModifier modifier, Qt::Key itself) {
        return (key.modifiers() & modifier) && key.key() != itself;
    };
    if (held(Qt::ShiftModifier, Qt::Key_Shift)) modifiers |= 1 << 0;
    if (key.nativeModifiers() & 0x2) modifiers |= 1 << 1;  // X's Lock mask
    if (held(Qt::ControlModifier, Qt::Key_Control)) modifiers |= 1 << 2;
    if (held(Qt::AltModifier, Qt::Key_Alt)) modifiers |= 1 << 3;
    if (held(Qt::MetaModifier, Qt::Key_Meta)) modifiers |= 1 << 4;
    const QString name = key_name(key);
    QDBusArgument event;
    event.beginStructure();
    event << uint(key.type() == QEvent::KeyPress ? 0 : 1) << int(key.nativeVirtualKey()) << int(key.nativeScanCode())
          << modifiers << int(QDateTime::currentMSecsSinceEpoch()) << name << !name.isEmpty();
    event.endStructure();
    return event;
}

}  // namespace

bool ScreenReaderKeys::take(QObject* receiver, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    // The keys handed on below are not spontaneous, so neither this nor the bridge takes
    // them again.
    if (!event->spontaneous()) return false;
    if (keys_.empty() && (!QAccessible::isActive() || !accessibility_bus().isConnected())) return false;
    keys_.push_back({receiver, std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent*>(event->clone()))});
    ask_next();
    return true;
}

void ScreenReaderKeys::ask_next() {
    if (waiting_ || keys_.empty()) return;
    Key& key = keys_.front();
    QDBusConnection bus = accessibility_bus();
    if (key.unasked || !bus.isConnected()) {
        deliver_front();
        return ask_next();
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller"),
        QStringLiteral("org.a11y.atspi.DeviceEventController"), QStringLiteral("NotifyListenersSync"));
    call.setArguments({QVariant::fromValue(device_event(*key.event))});
    waiting_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, answer_timeout_ms), &context_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<bool> reply = *w;
        if (reply.isError()) {
            // The keys that came meanwhile go on unasked too, so that a screen reader that
            // does not answer holds the keyboard up once, not once a key.
            for (Key& waiting : keys_) waiting.unasked = true;
            answered(false);
        } else {
            answered(reply.value());
        }
    });
}

void ScreenReaderKeys::answered(bool consumed) {
    waiting_ = false;
    if (consumed)
        keys_.pop_front();
    else
        deliver_front();
    ask_next();
}

void ScreenReaderKeys::deliver_front() {
    Key key = std::move(keys_.front());
    keys_.pop_front();
    // Posted, as the window system's own events come: the window's held-input filter keeps
    // it while a line runs.
    if (key.receiver) QCoreApplication::postEvent(key.receiver, key.event.release());
}

}  // namespace corvane
