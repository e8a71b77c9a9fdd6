/*
 * Finds the socket under Qt's X11 connection and hands it to the fork code.
 */
#include "ui/display_connection.h"

#include "core/forks.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace corvane {

void keep_display_from_children() {
    auto* app = qGuiApp;
    if (!app) return;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;  // another platform: nothing of X to keep
    // Only the number is passed; xcb still owns the descriptor.
    forks::close_in_child(xcb_get_file_descriptor(x11->connection()));
}

}  // namespace corvane
