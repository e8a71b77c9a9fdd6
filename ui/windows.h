// The two top-level windows, each holding one view.
#pragma once

#include "ui/frameless.h"

#include <optional>

class QString;
class QWidget;

namespace corvane {

// A window titled `title` holding the view, owned by `owner` when given (it goes when the
// owner goes). With drag handlers the window is frameless, in the green band that drags
// it, with `icon` (the working folder's, see window_icon) unless it is null; without, the
// window manager decorates it. `below`, when given, sits under the view inside the same
// frame (the find bar).
QWidget* build_window(const QString& title, QWidget* owner, QWidget* view, std::optional<DragHandlers> frame,
                      QWidget* below = nullptr, const QIcon& icon = {});

}  // namespace corvane
