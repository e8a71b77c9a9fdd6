#include "support/core_fixtures.h"

namespace corvane::testing {

CoreHarness::CoreHarness(const BuildProfile& profile, std::optional<std::filesystem::path> startup_file,
                         std::optional<std::filesystem::path> program_folder) {
    host.folder = program_folder ? *program_folder : folder.path();
    console = std::make_unique<ConsoleCore>(profile, host);
    console->load_plugins_and_bootup();
    if (startup_file) console->run_startup_file(*startup_file);
}

std::vector<Line> CoreHarness::lines() const {
    return log_lines(console->output_log);
}

std::vector<Line> CoreHarness::take() {
    std::vector<Line> all = lines();
    std::vector<Line> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen_, all.size())),
                            all.end());
    seen_ = all.size();
    return fresh;
}

std::vector<Line> CoreHarness::run(const QString& line) {
    take();
    console->run_line(line);
    return take();
}

}  // namespace corvane::testing
