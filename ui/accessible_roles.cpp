#include "ui/accessible_roles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace corvane {

namespace {

// The role a widget asks for, kept on the widget itself.
const char* const role_property = "corvane_accessible_role";

QAccessibleInterface* role_accessible(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    const QVariant role = widget->property(role_property);
    if (!role.isValid()) return nullptr;
    return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}

void present_as(QWidget* widget, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(role_accessible);
        return true;
    }();
    (void)installed;
    widget->setProperty(role_property, static_cast<int>(role));
    // An interface made before the role was set (while the widget was built, for an event)
    // goes, so that the next one asked for takes the role.
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        iface && iface->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

}  // namespace

void present_as_window(QWidget* window) {
    present_as(window, QAccessible::Window);
}

void present_as_filler(QWidget* widget) {
    present_as(widget, QAccessible::Client);
}

}  // namespace corvane
