#include "ui/views.h"

#include <QTimer>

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
    output_text->flush();
    const quint64 generation = output_text->generation();
    Snapshot shot;
    shot.generation = generation;
    const bool unchanged = !snapshot_history.empty() && snapshot_history.back().generation == generation;
    if (unchanged) {
        shot.view_text = snapshot_history.back().view_text;  // shared, not copied
    } else {
        shot.view_text = output_text->toPlainText();
        snapshot_chars_ += static_cast<quint64>(shot.view_text.size());
    }
    snapshot_history.push_back(std::move(shot));
    // Entries taken while the output did not change share their text and count once
    // against the character bound; the oldest go first. Entries sharing the newest text
    // free nothing when dropped, so the character bound stops short of them.
    auto over_bound = [this] {
        if (snapshot_history.size() > options_.snapshot_max_entries) return true;
        return snapshot_chars_ > options_.snapshot_max_chars &&
               snapshot_history.front().generation != snapshot_history.back().generation;
    };
    while (snapshot_history.size() > 1 && over_bound()) {
        const Snapshot& oldest = snapshot_history.front();
        const bool shared_with_next = snapshot_history[1].generation == oldest.generation;
        if (!shared_with_next) snapshot_chars_ -= static_cast<quint64>(oldest.view_text.size());
        snapshot_history.pop_front();
    }
}

bool DualWindowConsole::restore_snapshot() {
    if (snapshot_history.empty() || !output_text) return false;
    Snapshot newest = std::move(snapshot_history.back());
    snapshot_history.pop_back();
    const bool shared_with_previous =
        !snapshot_history.empty() && snapshot_history.back().generation == newest.generation;
    if (!shared_with_previous) snapshot_chars_ -= static_cast<quint64>(newest.view_text.size());
    output_text->replace_all(newest.text());
    return true;
}

}  // namespace corvane
