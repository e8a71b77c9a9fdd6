// Entry of the tests that need no window: an event loop for the lines that Python threads
// print, and nothing of the GUI (no platform plugin is loaded).
#include "core/interpreter_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    corvane::route_signals_to_interpreter();  // as the programs do
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
