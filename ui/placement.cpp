#include "ui/placement.h"

#include "core/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace corvane {

namespace {

// What the window manager adds around a window's client area; empty until it manages it.
QSize frame_of(QWidget* w) {
    return w->frameGeometry().size() - w->size();
}

// The two windows with the client sizes they take of their own accord. Every placement starts
// from these, so placing again never shrinks what an earlier placement shrank already.
struct Pair {
    QPointer<QWidget> output;
    QPointer<QWidget> console;
    QSize output_size;
    QSize console_size;

    // The frames the latest placement went by, and the client sizes it gave.
    QSize output_frame;
    QSize console_frame;
    QSize output_put;
    QSize console_put;

    void place() {
        if (!output || !console) return;
        QScreen* screen = output->screen() ? output->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        output_frame = frame_of(output);
        console_frame = frame_of(console);
        const WindowPairPlacement p = place_window_pair(
            screen->availableGeometry(), output_size + output_frame, console_size + console_frame);
        output_put = put(output, p.output, output_frame);
        console_put = put(console, p.console, console_frame);
    }

    // True when frames came since the latest placement and nobody resized either window
    // since: a size the user gave a window stays. (Positions cannot tell: a window manager
    // shifts a window as it frames it.)
    bool due_again() const {
        if (!output || !console) return false;
        if (output->size() != output_put || console->size() != console_put) return false;
        return frame_of(output) != output_frame || frame_of(console) != console_frame;
    }

private:
    // Returns the client size the window took.
    static QSize put(QWidget* window, const QRect& outer, QSize frame) {
        const QSize client = outer.size() - frame;
        if (client != window->size()) window->resize(client);
        // A window's position is that of its frame's top-left corner.
        window->move(outer.topLeft());
        return window->size();
    }
};

// Places the pair again when a window manager has framed the windows, which it has by the
// time both are first exposed. Where no frame came (frameless windows, no window manager) the
// first placement stands, and nothing moves the windows behind the user's back.
class FramedPlacement : public QObject {
public:
    explicit FramedPlacement(const Pair& pair) : QObject(pair.output), pair_(pair) {
        for (QWidget* w : {pair.output.data(), pair.console.data()})
            if (QWindow* handle = w ? w->windowHandle() : nullptr) {
                handle->installEventFilter(this);
                ++waiting_;
            }
        if (waiting_ == 0) deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose) {
            watched->removeEventFilter(this);
            // Not from inside the expose: resizing there would paint twice.
            QTimer::singleShot(0, this, [this] {
                if (--waiting_ > 0) return;
                // Once, with both frames known: a resize asked for in between would still be
                // under way and read as the user's.
                if (pair_.due_again()) pair_.place();
                deleteLater();
            });
        }
        return false;
    }

private:
    Pair pair_;
    int waiting_ = 0;
};

}  // namespace

void show_window_pair(QWidget* output_window, QWidget* console_window) {
    // The size each window takes when shown without a size of its own.
    output_window->adjustSize();
    console_window->adjustSize();
    Pair pair{output_window, console_window, output_window->size(), console_window->size(), {}, {}, {}, {}};
    pair.place();
    output_window->show();
    console_window->show();
    new FramedPlacement(pair);
}

}  // namespace corvane
