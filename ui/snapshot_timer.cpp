/*
 * Chains single shots: a false tick leaves the timer idle but alive, and start resumes it.
 */
#include "ui/snapshot_timer.h"

#include <QTimer>

#include <utility>

namespace corvane {

QTimer* start_snapshot_timer(QObject* owner, std::chrono::milliseconds period, std::function<bool()> tick) {
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    timer->setInterval(static_cast<int>(period.count()));
    // As context, the timer takes the handler that captures it along when destroyed.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tick = std::move(tick)] {
        if (tick()) timer->start();
    });
    timer->start();
    return timer;
}

}  // namespace corvane
