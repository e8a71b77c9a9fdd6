// Puts the output and the console window where they first show up.
#pragma once

class QWidget;

namespace corvane {

// Shows both windows, placed in the available area of the output window's screen side by
// side or one below the other (core/window_placement.h), so that neither covers the other.
// Decorated windows get their frames from the window manager only once they are mapped, so
// the pair is placed once more, with the frames counted, as each window is first exposed.
// Where the window system places windows itself (Wayland), the requests change nothing.
void show_window_pair(QWidget* output_window, QWidget* console_window);

}  // namespace corvane
