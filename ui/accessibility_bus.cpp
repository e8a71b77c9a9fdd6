#include "ui/accessibility_bus.h"

#include <QtGui/qguiapplication_platform.h>
#include <QAccessible>
#include <QByteArray>
#include <QFileInfo>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace corvane {

namespace {

bool session_bus_reachable() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    // Where the variable is unset, the library takes the user's bus in the runtime folder.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QString::fromLocal8Bit(runtime + "/bus"));
}

// The AT_SPI_BUS property of the display's root window, where the bridge would look.
QByteArray advertised_accessibility_bus() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return {};  // another platform: nothing advertised this way
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return {};
    static const char name[] = "AT_SPI_BUS";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    if (!atom) return {};
    QByteArray address;
    if (atom->atom != XCB_ATOM_NONE) {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_STRING, 0, 1024), nullptr);
        if (property) {
            address = QByteArray(static_cast<const char*>(xcb_get_property_value(property)),
                                 xcb_get_property_value_length(property));
            free(property);
        }
    }
    free(atom);
    return address;
}

}  // namespace

void find_accessibility_bus_without_launcher() {
    if (session_bus_reachable() || !qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS")) return;
    const QByteArray advertised = advertised_accessibility_bus();
    if (!advertised.isEmpty()) {
        // The bridge connects there directly; programs started from a line inherit it.
        qputenv("AT_SPI_BUS_ADDRESS", advertised);
        return;
    }
    // No bus to be found: the bridge is made now, told of a session bus that is none (an
    // address of no known kind, refused at once, launching nothing), and the variable goes
    // again before anything else can see it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QAccessible::isActive();
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace corvane
