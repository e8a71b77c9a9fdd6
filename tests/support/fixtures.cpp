/*
 * Builds a DualWindowConsole on a scratch program folder and reads back what it shows. lines()
 * joins the output texts with their tags; take() and run() build on it and share seen_, so lines
 * returned by either one are hidden from the next take(). The cursor reader compares two
 * renderings of the view, and capture_descriptors moves C's streams off descriptors 1 and 2.
 */
#include "support/fixtures.h"
#include "core/descriptor_output.h"
#include "ui/views.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSet>
#include <QStyleHints>
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace corvane::testing {

QColor drawn_cursor_color(DualWindowConsole& console) {
    QPlainTextEdit* view = console.console_text().data();
    if (!view) return {};
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flash_time = hints->cursorFlashTime();
    hints->setCursorFlashTime(0);  // a steady cursor, so one rendering is enough
    QWidget* window = view->window();
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) return {};
    view->clearFocus();
    const QImage without = view->viewport()->grab().toImage();
    view->setFocus();
    const QImage with = view->viewport()->grab().toImage();
    hints->setCursorFlashTime(flash_time);
    // Without focus there is no cursor to find, and images of unequal size have no matching pixels
    // to compare.
    if (!view->hasFocus() || with.size() != without.size()) return {};
    QSet<QRgb> colors;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y)) colors.insert(with.pixel(x, y));
    if (colors.size() != 1) return {};
    return QColor::fromRgb(*colors.begin());
}

ConsoleHarness::ConsoleHarness(const BuildProfile& profile, std::optional<std::filesystem::path> startup_file,
                               std::optional<std::filesystem::path> program_folder,
                               std::chrono::milliseconds snapshot_period) {
    ConsoleOptions options;
    // folder is declared before console, so it exists before the start-up scan and outlives the
    // console.
    options.program_folder = program_folder ? *program_folder : folder.path();
    options.snapshot_period = snapshot_period;
    console = std::make_unique<DualWindowConsole>(profile, std::move(startup_file), options);
}

ConsoleHarness::ConsoleHarness(const BuildProfile& profile, ConsoleOptions options,
                               std::optional<std::filesystem::path> startup_file) {
    if (!options.program_folder) options.program_folder = folder.path();
    console = std::make_unique<DualWindowConsole>(profile, std::move(startup_file), options);
}

std::vector<Line> ConsoleHarness::lines() const {
    const QStringList texts = console->output_lines();
    const QList<LineTag> tags = console->output_tags();
    std::vector<Line> out;
    // A text without a tag of its own gets LineTag::None; tags past the last text are ignored.
    for (qsizetype i = 0; i < texts.size(); ++i)
        out.push_back({texts[i], i < tags.size() ? tags[i] : LineTag::None});
    return out;
}

std::vector<Line> ConsoleHarness::take() {
    return lines_after(lines(), seen_);
}

std::vector<Line> ConsoleHarness::run(const QString& line) {
    // Marks everything written so far as seen, so that the second take() holds this line's output
    // alone.
    take();
    console->run_line(line);
    return take();
}

void run_steps(ConsoleHarness& h, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        EXPECT_EQ(h.run(QString::fromUtf8(step.line)), step.writes);
    }
}

void capture_descriptors() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Text still buffered must leave before capture() redirects the descriptors, or it would
        // end up in the output window.
        std::fflush(nullptr);
        descriptor_output::capture();
        // Each stream gets a duplicate, so closing it would leave the program's own descriptor
        // open.
        stdout = ::fdopen(::dup(descriptor_output::program_stdout()), "w");
        stderr = ::fdopen(::dup(descriptor_output::program_stderr()), "w");
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        std::setvbuf(stderr, nullptr, _IONBF, 0);
    });
}

}  // namespace corvane::testing
