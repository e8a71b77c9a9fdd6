// What sets the two programs apart. Both are built from the same code; each entry picks
// one of these profiles.
#pragma once

#include <QString>

namespace corvane {

struct BuildProfile {
    QString program_name;
    // Frameless windows in a green band, dragged by the band, with icons from the working folder.
    bool framed = true;
    // The cake rule, linked mode, the quit flag and the commands quit, exit, link and run.
    bool script_commands = true;
    // The commands undo and gate.
    bool undo_and_gate = false;
    QString credits_line;
};

const BuildProfile& console_profile();
const BuildProfile& console_plain_profile();

}  // namespace corvane
