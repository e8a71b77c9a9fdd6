// Watches a widget's paints, installed as its event filter: when each came and, given the
// output log, how much text the log held then. For tests and benchmarks of the views.
#pragma once

#include "core/output_log.h"

#include <QEvent>
#include <QObject>

#include <chrono>
#include <functional>
#include <vector>

namespace corvane::testing {

class PaintWatch : public QObject {
public:
    struct Paint {
        std::chrono::steady_clock::time_point when;
        qsizetype log_size = 0;  // 0 without a log
    };
    explicit PaintWatch(const OutputLog* log = nullptr) : log_(log) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            paints.push_back({std::chrono::steady_clock::now(), log_ ? log_->size() : 0});
            if (on_paint) on_paint(paints.back());
        }
        return false;
    }

    std::vector<Paint> paints;
    // Called after each paint is recorded, before the widget paints.
    std::function<void(const Paint&)> on_paint;

private:
    const OutputLog* log_;
};

}  // namespace corvane::testing
