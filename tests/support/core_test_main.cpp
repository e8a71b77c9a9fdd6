// Entry of the tests that need no window: an event loop for the lines that Python threads
// print, and nothing of the GUI (no platform plugin is loaded).
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
