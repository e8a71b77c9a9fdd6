#pragma once

#include "core/build_profile.h"

namespace corvane {

// The program entry shared by both programs: the optional start-up script argument,
// the console object, its run, and the exit status.
int program_main(int argc, char** argv, const BuildProfile& profile);

}  // namespace corvane
