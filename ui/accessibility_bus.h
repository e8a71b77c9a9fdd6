// How the screen reader's bridge finds its bus without a bus launcher. Qt's bridge asks for
// the session bus first; where no session bus is set, the D-Bus library forks a launcher
// (dbus-launch --autolaunch) that makes a new bus for the display, on every start, before
// the first paint, and leaves it running. A new bus holds no screen reader, so nothing is
// won by it.
#pragma once

namespace corvane {

// Once the application object exists, before any other thread of the program reads the
// environment (the interpreter is not started yet) and before the first window is shown.
// With a session bus (set, or the user's bus in the runtime folder) or an accessibility bus
// named in the environment, nothing changes. Otherwise the bridge is given the accessibility
// bus the display advertises, when it advertises one; when it does not, the bridge is made
// at once, without a session bus to ask, and stays quiet.
void find_accessibility_bus_without_launcher();

}  // namespace corvane
