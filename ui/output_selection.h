// The output view's selection: an anchor and a moving end, both offsets into the log, so
// that appends never move it. Knows nothing of widgets; the view tells assistive
// technology and the clipboard of its changes.
//
// Threads: the UI thread, as the log.
#pragma once

#include "core/output_log.h"

#include <algorithm>
#include <utility>

namespace corvane {

class OutputSelection {
public:
    qsizetype anchor() const { return anchor_; }
    qsizetype cursor() const { return cursor_; }
    qsizetype start() const { return std::min(anchor_, cursor_); }
    qsizetype end() const { return std::max(anchor_, cursor_); }
    bool empty() const { return anchor_ == cursor_; }

    // Sets both ends, clamped to [0, size]; true when what is selected changed.
    bool set(qsizetype anchor, qsizetype cursor, qsizetype size);

private:
    qsizetype anchor_ = 0;
    qsizetype cursor_ = 0;
};

// The word a double click at the offset selects, [start, end): a run of letters, digits and
// underscores; on anything else, a run of blanks or the one character; empty on an empty
// line. Looked for in a stretch of the line around the offset, so that a double click on a
// huge line costs what it does on a short one (a longer word is cut at its edges).
std::pair<qsizetype, qsizetype> word_at(const OutputLog& log, qsizetype offset);

}  // namespace corvane
