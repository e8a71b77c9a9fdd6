// Which entered line printed each output line. Kept beside the log's line index as runs of
// log lines, one run per entered line that printed anything (a few bytes per entered line,
// nothing per output line): from a run's first line on, the output is that entry's, until
// the next run begins. A script's lines count as the line that ran it, threads and children
// as the line that was running when their output came, and output while no line ran (the
// start-up's) as nobody's.
//
// Threads: the UI thread, as the log whose lines it counts.
#pragma once

#include "core/owner_thread.h"

#include <QtGlobal>

#include <utility>
#include <vector>

namespace corvane {

class OutputSources {
public:
    static constexpr int none = -1;

    // From log line `line` on, the output is the entry's (`none`: nobody's). A run that
    // got no line is dropped.
    void begin(int entry, qsizetype line);
    void end(qsizetype line) { begin(none, line); }
    // The entry whose run holds the line; `none` outside every run.
    int entry_of(qsizetype line) const;
    // The log lines [first, last) that the entry printed, of a log of `line_count` lines;
    // empty (first == last) when it printed none.
    std::pair<qsizetype, qsizetype> lines_of(int entry, qsizetype line_count) const;
    // The log holds only its first `line_count` lines now (undo): runs that began past them
    // go.
    void truncate(qsizetype line_count);
    void clear() { runs_.clear(); }

    std::size_t memory_bytes() const { return runs_.capacity() * sizeof(Run); }

private:
    struct Run {
        qsizetype first_line;
        int entry;
    };
    std::vector<Run> runs_;  // by first line, each with another entry than the one before
    OwnerThread owner_;
};

}  // namespace corvane
