// The clock behind the output snapshots.
#pragma once

#include <chrono>
#include <functional>

class QObject;
class QTimer;

namespace corvane {

// Calls `tick` on the UI thread every `period` for as long as it returns true. The timer is
// single-shot and re-armed after each tick, so the wait starts when the previous tick is
// done, and a tick that falls while the UI thread is busy runs once it is free. The timer
// belongs to `owner` and goes with it.
QTimer* start_snapshot_timer(QObject* owner, std::chrono::milliseconds period, std::function<bool()> tick);

}  // namespace corvane
