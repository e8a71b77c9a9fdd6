// What assistive technology reads of the output view: its text, its selection, where
// characters stand, and the pieces of text around an offset, each found in the log itself.
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace corvane {

// The factory to install with QAccessible::installFactory: an interface for an output
// view, none for anything else.
QAccessibleInterface* output_view_accessible(const QString& key, QObject* object);

}  // namespace corvane
