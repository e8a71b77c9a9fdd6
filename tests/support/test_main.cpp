#include "core/interpreter_thread.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv) {
    corvane::route_signals_to_interpreter();  // as the programs do
    // Headless unless a test run asks for a real display on purpose.
    if (!std::getenv("CORVANE_TEST_REAL_DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
