// The start-up script where it meets the windows and the main loop.
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;

const Line kExitLine = info(QStringLiteral("Exiting Corvane..."));

// exit in the start-up script closes before the main loop.
TEST(StartupScriptTest, ExitClosesBeforeTheMainLoop) {
    ScratchDir work;
    ScratchDir program;
    const fs::path startup = work.write("startup.cvn", "print('first')\nexit\nprint('never')\n");
    ConsoleHarness h(console_profile(), startup, program.path());
    EXPECT_EQ(h.lines(), (std::vector<Line>{normal("first"), kExitLine}));
    ASSERT_TRUE(h->closed());
    h->run();  // returns at once: the main loop is never entered
    EXPECT_TRUE(h->stop_autosave());
}

}  // namespace
}  // namespace corvane::testing
