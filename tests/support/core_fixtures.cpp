/*
 * Builds the interpreter on a recording host, starts it, and hands out its log as tagged lines,
 * whole or by increments.
 */
#include "support/core_fixtures.h"

namespace corvane::testing {

CoreHarness::CoreHarness(const BuildProfile& profile, std::optional<std::filesystem::path> startup_file,
                         std::optional<std::filesystem::path> program_folder) {
    host.folder = program_folder ? *program_folder : folder.path();
    core = std::make_unique<ConsoleCore>(profile, host);
    core->start(startup_file);
}

std::vector<Line> CoreHarness::lines() const {
    return log_lines(core->log());
}

std::vector<Line> CoreHarness::take() {
    return lines_after(lines(), seen_);
}

std::vector<Line> CoreHarness::run(const QString& line) {
    // Skips what is already in the log, so the second take() holds this line's output alone.
    take();
    core->run_line(line);
    return take();
}

}  // namespace corvane::testing
