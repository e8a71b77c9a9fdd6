// The roles that the windows, and the band around their views, show to assistive
// technology. A screen reader takes the nearest object of the role "frame" above the focus
// for its window and follows the focus only while that frame is the active window: so the
// windows are frames, and the band, a frame in the toolkit's sense, is presented as what it
// is to a listener, a filler that holds the view.
#pragma once

class QWidget;

namespace corvane {

// A top-level window: a frame, active while the window is.
void present_as_window(QWidget* window);
// A widget that only holds others: a filler, which screen readers pass over.
void present_as_filler(QWidget* widget);

}  // namespace corvane
