#include "ui/frameless.h"
#include "ui/placement.h"
#include "ui/views.h"

#include <QApplication>
#include <QVBoxLayout>

#include <stdexcept>

namespace corvane {

QWidget* DualWindowConsole::build_window(const QString& title, QWidget* owner, QWidget* view, bool output) {
    // The console window is a top-level window of its own, owned by the output window so
    // that it goes when the output window goes.
    auto* window = owner ? new QWidget(owner, Qt::Window) : new QWidget;
    window->setWindowTitle(title);
    // A close request of the window manager destroys the window, as nothing overrides it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QWidget* container = window;
    if (profile_.framed) {
        window->setWindowFlag(Qt::FramelessWindowHint);
        container = build_frame(this, window, output);
        set_window_icon(window);
    }
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    view->setParent(container);
    layout->addWidget(view);
    return window;
}

void DualWindowConsole::build_windows() {
    auto* out_view = new OutputView(&output_log, nullptr);
    output_window = build_window(QStringLiteral("Corvane Output"), nullptr, out_view, true);
    output_text = out_view;
    QObject::connect(output_window, &QObject::destroyed, output_window, [cell = self_] {
        if (*cell) (*cell)->mark_closed();
    });

    auto* in_view = new ConsoleView(nullptr);
    console_window = build_window(QStringLiteral("Corvane Console"), output_window, in_view, false);
    console_text = in_view;

    if (options_.show_windows) show_window_pair(output_window, console_window);
    console_text->setFocus();
    if (options_.show_windows) console_window->activateWindow();
    // Enter, Up, Down and then every other key: one filter sees them all first.
    console_text->installEventFilter(new ConsoleKeyFilter(this, console_text));
}

void DualWindowConsole::set_colors(const QString& foreground, const QString& background) {
    // Both names are checked before anything changes, so either both views take the
    // colours or neither does.
    for (const QString& name : {foreground, background}) {
        if (!QColor::isValidColorName(name))
            throw std::runtime_error("unknown color name \"" + name.toStdString() + "\"");
    }
    const QColor fg = QColor::fromString(foreground);
    const QColor bg = QColor::fromString(background);
    if (console_text) {
        console_text->set_colours(fg, bg);
        console_text->set_cursor_colour(fg);  // the insertion cursor is drawn in the text colour
    }
    if (output_text) output_text->set_colours(fg, bg);
}

}  // namespace corvane
