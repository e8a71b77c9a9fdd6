// What sets the two programs apart, as far as the line interpreter and the windows ask.
// The two profiles themselves are defined with the programs (builds/profile.h).
#pragma once

#include <QString>

namespace corvane {

struct BuildProfile {
    QString program_name;
    // Frameless windows in a green band, dragged by the band, with icons from the working folder;
    // false: ordinary windows that the window manager decorates.
    bool frameless = true;
    // The cake rule, linked mode, the quit flag and the commands quit, exit, link and run.
    bool script_commands = true;
    // The commands undo and gate.
    bool undo_and_gate = false;
    QString credits_line;
};

}  // namespace corvane
