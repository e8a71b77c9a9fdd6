// The list of output snapshots that `undo` goes back through. Entries are versions of the
// output log: they share their text with the log and with one another, so a snapshot costs
// the same at any size of output, and entries taken while nothing changed share everything.
//
// Threads: the list belongs to the thread that made it, the output log's thread (the UI
// thread); debug builds assert it at each take and restore.
#pragma once

#include "core/output_log.h"
#include "core/owner_thread.h"

#include <QString>

#include <cstdint>
#include <deque>

namespace corvane {

// One entry: a version of the output log.
struct Snapshot {
    OutputLog::Version version;  // the snapshot is its text plus one line break
    // Characters of it that neither the entry before it nor the output log shares: what the
    // list's character bound counts.
    qsizetype unshared = 0;
    QString text() const { return version.text() + QLatin1Char('\n'); }
};

class SnapshotList {
public:
    // The list keeps the newest entries within both bounds. The character bound counts only
    // text that the output log and the other entries do not share, so while the output only
    // grows no entry is dropped for it.
    SnapshotList(size_t max_entries, quint64 max_chars) : max_entries_(max_entries), max_chars_(max_chars) {}

    // Adds the log's current text as the newest entry, dropping the oldest beyond the bounds.
    void take(const OutputLog& log);
    // Puts the log back to the newest entry (shared, not copied) plus one line break and
    // removes that entry; false when there is none.
    bool restore(OutputLog& log);

    // Oldest first. Only take() and restore() change them, so that the count of their
    // unshared characters stays in step.
    const std::deque<Snapshot>& entries() const { return entries_; }

private:
    void count_unshared_text(const OutputLog& log);
    void drop_oldest(const OutputLog& log);

    std::deque<Snapshot> entries_;
    size_t max_entries_;
    quint64 max_chars_;
    quint64 chars_ = 0;          // sum of the entries' unshared characters
    std::uint64_t lineage_ = 0;  // the log's lineage() when they were counted
    std::uint64_t rewrites_ = 0;  // and its rewrites()
    OwnerThread owner_;
};

}  // namespace corvane
