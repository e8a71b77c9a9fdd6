#include "builds/profile.h"

namespace corvane {

const BuildProfile& console_profile() {
    static const BuildProfile profile{QStringLiteral("console"), true, true, false,
                                      QStringLiteral("Corvane Console by Halvorsk!")};
    return profile;
}

const BuildProfile& console_plain_profile() {
    static const BuildProfile profile{QStringLiteral("console-plain"), false, false, true,
                                      QStringLiteral("Corvane Console by Quenfold & You!")};
    return profile;
}

}  // namespace corvane
