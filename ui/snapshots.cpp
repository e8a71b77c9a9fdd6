#include "ui/views.h"

#include <QTimer>

#include <algorithm>

namespace corvane {

void DualWindowConsole::autosave_snapshots() {
    // A single-shot timer re-armed after each snapshot: the wait starts when the previous
    // snapshot is done, and a tick that falls while the UI thread is busy runs once it is free.
    snapshot_timer_ = new QTimer(output_text);
    snapshot_timer_->setSingleShot(true);
    snapshot_timer_->setInterval(static_cast<int>(options_.snapshot_period.count()));
    QObject::connect(snapshot_timer_, &QTimer::timeout, snapshot_timer_, [this] {
        if (stop_autosave || closed_) return;
        take_snapshot();
        schedule_snapshot();
    });
    schedule_snapshot();
}

void DualWindowConsole::schedule_snapshot() {
    if (snapshot_timer_ && !stop_autosave && !closed_) snapshot_timer_->start();
}

void DualWindowConsole::take_snapshot() {
    if (closed_ || !output_text) return;
    // Text that only snapshot entries hold appears when the log was reset or cleared; while
    // it only grows, every entry is a prefix of it and the count stays as it was.
    if (output_log.lineage() != snapshot_lineage_) count_unshared_snapshot_text();
    // The log's own text: shares everything, whatever the size, changed or not.
    snapshot_history.push_back(Snapshot{output_log.version(), 0});
    // The oldest go first. The newest entry never counts against the character bound (the
    // log shares it), so that bound stops short of it.
    while (snapshot_history.size() > 1 && (snapshot_history.size() > options_.snapshot_max_entries ||
                                           snapshot_chars_ > options_.snapshot_max_chars))
        drop_oldest_snapshot();
}

void DualWindowConsole::count_unshared_snapshot_text() {
    // Each entry counts what neither the log nor the entry before it shares: for entries
    // that extend one another, as snapshots of one output do, that is each piece of text
    // once, held by the oldest entry that has it.
    snapshot_lineage_ = output_log.lineage();
    const OutputLog::Version now = output_log.version();
    snapshot_chars_ = 0;
    const OutputLog::Version* previous = nullptr;
    for (Snapshot& s : snapshot_history) {
        qsizetype shared = s.version.shared_with(now);
        if (previous && shared < s.version.size()) shared = std::max(shared, s.version.shared_with(*previous));
        s.unshared = s.version.size() - shared;
        snapshot_chars_ += static_cast<quint64>(s.unshared);
        previous = &s.version;
    }
}

void DualWindowConsole::drop_oldest_snapshot() {
    snapshot_chars_ -= static_cast<quint64>(snapshot_history.front().unshared);
    snapshot_history.pop_front();
    if (snapshot_history.empty()) return;
    // What the new oldest shared only with the dropped one is now its own.
    Snapshot& oldest = snapshot_history.front();
    const qsizetype unshared = oldest.version.size() - oldest.version.shared_with(output_log.version());
    snapshot_chars_ += static_cast<quint64>(unshared - oldest.unshared);
    oldest.unshared = unshared;
}

bool DualWindowConsole::restore_snapshot() {
    if (snapshot_history.empty() || !output_text) return false;
    Snapshot newest = std::move(snapshot_history.back());
    snapshot_history.pop_back();
    // The log goes back to that text, shared rather than copied, plus one line break; the
    // lines that follow go after it.
    output_log.reset_to(newest.version, u"\n");
    output_text->text_replaced();
    count_unshared_snapshot_text();
    return true;
}

}  // namespace corvane
