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

// Places the pair by the outer sizes the windows have now. A window's frame is what the
// window manager adds around its client area; it is empty until the window is managed.
void place_now(QWidget* output, QWidget* console) {
    QScreen* screen = output->screen() ? output->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const auto outer = [](QWidget* w) { return w->frameGeometry().size(); };
    const WindowPairPlacement p = place_window_pair(screen->availableGeometry(), outer(output), outer(console));
    for (auto [window, rect] : {std::pair{output, p.output}, std::pair{console, p.console}}) {
        const QSize frame = window->frameGeometry().size() - window->size();
        const QSize client = rect.size() - frame;
        if (client != window->size()) window->resize(client);
        // A window's position is that of its frame's top-left corner.
        window->move(rect.topLeft());
    }
}

// Places the pair again once each window is first exposed: by then the window manager has
// framed it and the frame's size is known.
class FramedPlacement : public QObject {
public:
    FramedPlacement(QWidget* output, QWidget* console) : QObject(output), output_(output), console_(console) {
        for (QWidget* w : {output, console})
            if (QWindow* handle = w->windowHandle()) {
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
                if (output_ && console_) place_now(output_, console_);
                if (--waiting_ == 0) deleteLater();
            });
        }
        return false;
    }

private:
    QPointer<QWidget> output_;
    QPointer<QWidget> console_;
    int waiting_ = 0;
};

}  // namespace

void show_window_pair(QWidget* output_window, QWidget* console_window) {
    // The size each window takes when shown without a size of its own.
    output_window->adjustSize();
    console_window->adjustSize();
    place_now(output_window, console_window);
    output_window->show();
    console_window->show();
    new FramedPlacement(output_window, console_window);
}

}  // namespace corvane
