// Small helpers shared by the tests: a console on a private program folder, scratch
// folders with script files, and readers for what the views show.
#pragma once

#include "app/dual_window_console.h"
#include "builds/profile.h"
#include "support/lines.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::testing {

// A console whose start-up scan reads a folder of the test's own (empty by default).
struct ConsoleHarness {
    explicit ConsoleHarness(const BuildProfile& profile = console_profile(),
                            std::optional<std::filesystem::path> startup_file = std::nullopt,
                            std::optional<std::filesystem::path> program_folder = std::nullopt,
                            std::chrono::milliseconds snapshot_period = std::chrono::milliseconds(5000));
    // Full control over the knobs; the program folder defaults to `folder`.
    ConsoleHarness(const BuildProfile& profile, ConsoleOptions options,
                   std::optional<std::filesystem::path> startup_file = std::nullopt);
    ScratchDir folder;  // the program folder when none is given
    std::unique_ptr<DualWindowConsole> console;

    DualWindowConsole& operator*() { return *console; }
    DualWindowConsole* operator->() { return console.get(); }

    std::vector<Line> lines() const;
    // Lines written since the previous call of take().
    std::vector<Line> take();
    // Runs one line and returns what it wrote.
    std::vector<Line> run(const QString& line);

private:
    size_t seen_ = 0;
};

// A table of lines run in order; for each, the lines it must write.
struct Step {
    const char* line;
    std::vector<Line> writes;
};
// Runs each step's line and expects exactly its writes (a failure names the line).
void run_steps(ConsoleHarness& h, const std::vector<Step>& steps);

// Descriptors 1 and 2 belong to the output window from now on, as in the programs. The
// test's own report (C's stdout and stderr) still goes to the streams the test started with.
void capture_descriptors();

// The color the console view draws its insertion cursor in, read from pixels: the view
// rendered with the keyboard focus (cursor shown, not blinking) against the view rendered
// without it; the pixels that differ are the cursor. Invalid when no cursor was drawn or
// its pixels are not of one color.
QColor drawn_cursor_color(DualWindowConsole& console);

}  // namespace corvane::testing
