#include "ui/windows.h"

#include "ui/accessible_roles.h"

#include <QVBoxLayout>

#include <utility>

namespace corvane {

QWidget* build_window(const QString& title, QWidget* owner, QWidget* view, std::optional<DragHandlers> frame,
                      QWidget* below, const QIcon& icon) {
    // The console window is a top-level window of its own, owned by the output window so
    // that it goes when the output window goes.
    auto* window = owner ? new QWidget(owner, Qt::Window) : new QWidget;
    window->setWindowTitle(title);
    present_as_window(window);
    // A close request of the window manager destroys the window, as nothing overrides it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QWidget* container = window;
    if (frame) {
        window->setWindowFlag(Qt::FramelessWindowHint);
        container = build_frame(std::move(*frame), window);
        if (!icon.isNull()) window->setWindowIcon(icon);
    }
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    view->setParent(container);
    layout->addWidget(view);
    if (below) {
        below->setParent(container);
        layout->addWidget(below);
    }
    return window;
}

}  // namespace corvane
