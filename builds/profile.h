// The two programs' profiles. Both are built from the same code; each entry picks one.
#pragma once

#include "core/build_profile.h"

namespace corvane {

const BuildProfile& console_profile();
const BuildProfile& console_plain_profile();

}  // namespace corvane
