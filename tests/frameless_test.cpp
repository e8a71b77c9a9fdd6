#include <gtest/gtest.h>

// Filled in by the subsystem's tests.
