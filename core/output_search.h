// Search in the output log: every place a text occurs, newest first, found by walking the
// log's pieces of storage (OutputLog::piece), so that searching a hundred megabytes copies
// none of it (only the few characters around the seams between pieces). It works in slices
// of a given time, toward the start of the log, and on over text that comes after it began;
// what it holds is the matches' offsets, nothing more.
//
// Matches do not overlap: toward the start each one ends where the next newer one began at
// the latest. The case of letters counts only when the text searched for holds a capital.
//
// Threads: the thread of the log it reads (the UI thread); debug builds assert it.
#pragma once

#include "core/output_log.h"
#include "core/owner_thread.h"

#include <QString>

#include <deque>
#include <optional>
#include <vector>

namespace corvane {

// Smart case: a text with no capital letter matches without regard to case.
Qt::CaseSensitivity search_case(QStringView needle);

class OutputSearch {
public:
    explicit OutputSearch(const OutputLog* log);

    // Searches for this text from now on, from the end of the log back (empty: nothing).
    void set_needle(const QString& needle);
    const QString& needle() const { return needle_; }
    qsizetype length() const { return needle_.size(); }

    // Goes on for about `budget_ms` (at least one step), with text that came since and then
    // toward the start. A log replaced since (undo, a clear) is searched afresh. True when
    // work remains.
    bool work(qint64 budget_ms);
    // Everything the log holds now has been searched.
    bool done() const;
    // Whether the log was replaced since the search began (work() then starts afresh).
    bool stale() const;

    // Matches found so far; match(0) is the newest.
    qsizetype count() const {
        return static_cast<qsizetype>(newer_.size()) + static_cast<qsizetype>(older_.size());
    }
    qsizetype match(qsizetype k) const;
    // The number (from 0, newest first) of the match that starts at the offset, if found.
    std::optional<qsizetype> index_of(qsizetype start) const;
    // Starts of the matches found that overlap [from, to), in text order.
    std::vector<qsizetype> matches_in(qsizetype from, qsizetype to) const;

private:
    void restart();
    bool step_newer();
    bool step_older();
    bool newer_done() const;

    const OutputLog* log_;
    OwnerThread owner_;
    QString needle_;
    Qt::CaseSensitivity case_ = Qt::CaseInsensitive;
    std::uint64_t lineage_ = 0;
    qsizetype known_size_ = 0;  // the log's size when last looked at (less: replaced)

    // Toward the start: matches found, newest first, and the offset the next must end by.
    std::deque<qsizetype> older_;
    qsizetype back_limit_ = 0;
    bool back_done_ = true;
    // Text that came after the search began: matches found, oldest first, and the offset
    // the next may start at.
    std::deque<qsizetype> newer_;
    qsizetype forward_from_ = 0;
};

}  // namespace corvane
