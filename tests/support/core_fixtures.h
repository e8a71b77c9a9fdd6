// The line interpreter on its own, for tests that need no window: a host that records what
// the interpreter asks of the windows, and a harness around the two. Needs Qt Core only.
#pragma once

#include "builds/profile.h"
#include "core/console_core.h"
#include "support/lines.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corvane::testing {

// Stands in for the windows: counts and records each request.
class RecordingHost : public ConsoleHost {
public:
    void output_appended() override { ++appended; }
    void set_colors(const QString& foreground, const QString& background) override {
        colors.emplace_back(foreground, background);
    }
    void close_windows() override { ++closes; }
    bool restore_snapshot() override {
        ++restores;
        return false;  // no snapshot list without windows
    }
    std::filesystem::path program_folder() const override { return folder; }
    QStringList color_names() const override { return known_colors; }

    std::filesystem::path folder;
    QStringList known_colors{QStringLiteral("black"), QStringLiteral("red"), QStringLiteral("royalblue")};
    int appended = 0;
    int closes = 0;
    int restores = 0;
    std::vector<std::pair<QString, QString>> colors;
};

// An interpreter whose start-up scan reads a folder of the test's own (empty by default),
// started as the console starts it: the scan, then the start-up script when one is named.
struct CoreHarness {
    explicit CoreHarness(const BuildProfile& profile = console_profile(),
                         std::optional<std::filesystem::path> startup_file = std::nullopt,
                         std::optional<std::filesystem::path> program_folder = std::nullopt);
    ScratchDir folder;  // the program folder when none is given
    RecordingHost host;
    std::unique_ptr<ConsoleCore> core;

    ConsoleCore& operator*() { return *core; }
    ConsoleCore* operator->() { return core.get(); }

    std::vector<Line> lines() const;
    // Lines written since the previous call of take().
    std::vector<Line> take();
    // Runs one line and returns what it wrote.
    std::vector<Line> run(const QString& line);

private:
    size_t seen_ = 0;
};

}  // namespace corvane::testing
