#include <gtest/gtest.h>
#include "support/fixtures.h"
using namespace corvane::testing;
TEST(Smoke, Version) { ConsoleHarness h; EXPECT_EQ(h.run("version"), std::vector<Line>{info("Corvane v1.0.0")}); }
