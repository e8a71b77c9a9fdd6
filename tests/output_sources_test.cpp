// Which entered line printed which output lines: runs of log lines, a run per entered line,
// read both ways, and cut back by undo. Plain numbers, no display.
#include "core/output_sources.h"

#include <gtest/gtest.h>

#include <vector>

using namespace corvane;

namespace {

using Lines = std::pair<qsizetype, qsizetype>;

TEST(OutputSources, RunsReadBothWays) {
    OutputSources s;
    // Start-up output in lines 0..2 is nobody's; entry 0 prints lines 3..5, entry 1
    // nothing, entry 2 lines 6..6, then a thread prints line 7 while no line runs.
    s.begin(0, 3);
    s.end(6);
    s.begin(1, 6);
    s.end(6);
    s.begin(2, 6);
    s.end(7);
    const std::vector<std::pair<qsizetype, int>> owners = {
        {0, OutputSources::none}, {2, OutputSources::none},  {3, 0}, {5, 0}, {6, 2},
        {7, OutputSources::none}, {100, OutputSources::none}};
    for (const auto& [line, entry] : owners) EXPECT_EQ(s.entry_of(line), entry) << "line " << line;
    EXPECT_EQ(s.lines_of(0, 9), (Lines{3, 6}));
    EXPECT_EQ(s.lines_of(1, 9), (Lines{0, 0})) << "printed nothing";
    EXPECT_EQ(s.lines_of(2, 9), (Lines{6, 7}));
    EXPECT_EQ(s.lines_of(OutputSources::none, 9), (Lines{0, 0}));
    EXPECT_LE(s.memory_bytes(), 8 * sizeof(qsizetype) * 2) << "a run or two per entered line";
}

TEST(OutputSources, ARunningLineOwnsTheEnd) {
    OutputSources s;
    s.begin(0, 1);
    EXPECT_EQ(s.entry_of(50), 0);
    EXPECT_EQ(s.lines_of(0, 51), (Lines{1, 51}));
}

// Undo takes the log back to fewer lines: the runs past them go, and the line that ran undo
// owns what comes after.
TEST(OutputSources, UndoCutsTheRunsBack) {
    OutputSources s;
    s.begin(0, 0);
    s.end(4);
    s.begin(1, 4);
    s.end(9);
    s.begin(2, 9);  // undo, back to 5 lines
    s.truncate(5);
    s.begin(2, 4);
    s.end(5);
    EXPECT_EQ(s.entry_of(3), 0);
    EXPECT_EQ(s.entry_of(4), 2);
    EXPECT_EQ(s.lines_of(1, 6), (Lines{0, 0}));
    EXPECT_EQ(s.lines_of(2, 6), (Lines{4, 5}));
}

}  // namespace
