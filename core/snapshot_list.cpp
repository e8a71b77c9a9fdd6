#include "core/snapshot_list.h"

#include <algorithm>
#include <utility>

namespace corvane {

void SnapshotList::take(const OutputLog& log) {
    owner_.check();
    // Text that only entries hold appears when the log was reset or cleared; while it only
    // grows, every entry is a prefix of it and the count stays as it was.
    // A rewritten open line may leave an entry holding a text of its own too.
    if (log.lineage() != lineage_ || log.rewrites() != rewrites_) count_unshared_text(log);
    // The log's own text: shares everything, whatever the size, changed or not.
    entries_.push_back(Snapshot{log.version(), 0});
    // The oldest go first. The newest entry never counts against the character bound (the
    // log shares it), so that bound stops short of it.
    while (entries_.size() > 1 && (entries_.size() > max_entries_ || chars_ > max_chars_)) drop_oldest(log);
}

bool SnapshotList::restore(OutputLog& log) {
    owner_.check();
    if (entries_.empty()) return false;
    Snapshot newest = std::move(entries_.back());
    entries_.pop_back();
    // The lines that follow go after the restored text's line break.
    log.reset_to(newest.version, u"\n");
    count_unshared_text(log);
    return true;
}

void SnapshotList::count_unshared_text(const OutputLog& log) {
    // Each entry counts what neither the log nor the entry before it shares: for entries
    // that extend one another, as snapshots of one output do, that is each piece of text
    // once, held by the oldest entry that has it.
    lineage_ = log.lineage();
    rewrites_ = log.rewrites();
    const OutputLog::Version now = log.version();
    chars_ = 0;
    const OutputLog::Version* previous = nullptr;
    for (Snapshot& s : entries_) {
        qsizetype shared = s.version.shared_with(now);
        if (previous && shared < s.version.size())
            shared = std::max(shared, s.version.shared_with(*previous));
        s.unshared = s.version.size() - shared;
        chars_ += static_cast<quint64>(s.unshared);
        previous = &s.version;
    }
}

void SnapshotList::drop_oldest(const OutputLog& log) {
    chars_ -= static_cast<quint64>(entries_.front().unshared);
    entries_.pop_front();
    if (entries_.empty()) return;
    // What the new oldest shared only with the dropped one is now its own.
    Snapshot& oldest = entries_.front();
    const qsizetype unshared = oldest.version.size() - oldest.version.shared_with(log.version());
    chars_ += static_cast<quint64>(unshared - oldest.unshared);
    oldest.unshared = unshared;
}

}  // namespace corvane
