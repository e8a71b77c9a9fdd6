/*
 * Holds the fixed settings of the two programs, which differ in every field. Each profile is built
 * on the first call of its function and lives until the process ends, so callers may keep the
 * reference.
 */
#include "builds/profile.h"

namespace corvane {

const BuildProfile& console_profile() {
    static const BuildProfile profile{
        .program_name = QStringLiteral("console"),
        .frameless = true,
        .script_commands = true,
        .undo_and_gate = false,
        .credits_line = QStringLiteral("Corvane Console by Halvorsk!"),
    };
    return profile;
}

const BuildProfile& console_plain_profile() {
    static const BuildProfile profile{
        .program_name = QStringLiteral("console-plain"),
        .frameless = false,
        .script_commands = false,
        .undo_and_gate = true,
        .credits_line = QStringLiteral("Corvane Console by Quenfold & You!"),
    };
    return profile;
}

}  // namespace corvane
