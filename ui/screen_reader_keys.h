// Asks the screen reader about each key before the windows get it, one key at a time. The
// accessibility bridge of Qt asks about every key at once, each with a tenth of a second
// to be answered from when it was sent: a screen reader that falls behind a burst of keys
// (typing fast, a held key) runs that out, whereupon the bridge hands on every key it
// holds, its own commands included (typed into the console), writes a warning per key to
// standard error, and takes the late answers for later keys (a typed letter lost). Here a
// key's time to be answered starts when it is asked about, the answer is matched to its
// own key, and the keys reach their windows in the order they came.
#pragma once

#include <QDBusConnection>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>

#include <deque>
#include <memory>

namespace corvane {

class ScreenReaderKeys {
public:
    // Takes a key the window system sent while a screen reader listens on the accessibility
    // bus; the windows get it later, unless the screen reader consumed it. Called for every
    // event before the application's event filters (the bridge's among them) see it.
    bool take(QObject* receiver, QEvent* event);

private:
    struct Key {
        QPointer<QObject> receiver;
        std::unique_ptr<QKeyEvent> event;
        // Came while the screen reader let a key go unanswered: handed on without asking.
        bool unasked = false;
    };

    void ask_next();
    void answered(bool consumed);
    void deliver_front();

    std::deque<Key> keys_;
    bool waiting_ = false;
    // Owns the pending question, whose answer is not taken once this is gone.
    QObject context_;
};

}  // namespace corvane
