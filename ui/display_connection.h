// The program's connection to the window system is its own: a forked child that kept a copy
// would keep a dead program's windows on screen for as long as the child lives.
#pragma once

namespace corvane {

// Once the application object exists: every forked child closes the connection at the fork.
void keep_display_from_children();

}  // namespace corvane
