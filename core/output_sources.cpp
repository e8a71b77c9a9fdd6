/*
 * Keeps runs sorted by first line, with edits only at the tail, so a line is found by binary
 * search and an entry's range by a scan.
 */
#include "core/output_sources.h"

#include <algorithm>

namespace corvane {

void OutputSources::begin(int entry, qsizetype line) {
    owner_.check();
    if (!runs_.empty() && runs_.back().first_line >= line) {
        // The run before got no line of its own: this one takes its place.
        runs_.back().entry = entry;
        runs_.back().first_line = std::min(runs_.back().first_line, line);
        if (runs_.size() >= 2 && runs_[runs_.size() - 2].entry == entry) runs_.pop_back();
        if (runs_.size() == 1 && entry == none) runs_.pop_back();
        return;
    }
    const int current = runs_.empty() ? none : runs_.back().entry;
    if (current == entry) return;
    runs_.push_back({line, entry});
}

int OutputSources::entry_of(qsizetype line) const {
    auto it = std::upper_bound(runs_.begin(), runs_.end(), line,
                               [](qsizetype l, const Run& run) { return l < run.first_line; });
    return it == runs_.begin() ? none : (it - 1)->entry;
}

std::pair<qsizetype, qsizetype> OutputSources::lines_of(int entry, qsizetype line_count) const {
    if (entry == none) return {0, 0};
    qsizetype first = -1, last = -1;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        if (runs_[i].entry != entry) continue;
        if (first < 0) first = runs_[i].first_line;
        last = i + 1 < runs_.size() ? runs_[i + 1].first_line : line_count;
    }
    if (first < 0) return {0, 0};
    last = std::min(last, line_count);
    // A run starting past the log's end comes out empty: start 7 with line_count 5 gives {5, 5}.
    return {std::min(first, last), last};
}

void OutputSources::truncate(qsizetype line_count) {
    owner_.check();
    while (!runs_.empty() && runs_.back().first_line >= line_count) runs_.pop_back();
}

}  // namespace corvane
