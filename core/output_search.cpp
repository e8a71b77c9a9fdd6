#include "core/output_search.h"

#include <QElapsedTimer>

#include <algorithm>

namespace corvane {

Qt::CaseSensitivity search_case(QStringView needle) {
    for (qsizetype i = 0; i < needle.size(); ++i) {
        char32_t c = needle[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < needle.size() && needle[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(needle[i], needle[i + 1]);
            ++i;
        }
        if (QChar::isUpper(c) || QChar::isTitleCase(c)) return Qt::CaseSensitive;
    }
    return Qt::CaseInsensitive;
}

OutputSearch::OutputSearch(const OutputLog* log) : log_(log) {
    restart();
}

void OutputSearch::set_needle(const QString& needle) {
    owner_.check();
    needle_ = needle;
    case_ = search_case(needle_);
    restart();
}

void OutputSearch::restart() {
    lineage_ = log_->lineage();
    known_size_ = log_->size();
    older_.clear();
    newer_.clear();
    back_limit_ = known_size_;
    back_done_ = needle_.isEmpty() || known_size_ < needle_.size();
    // A match that begins before the end of the text searched toward the start but ends
    // after it is found by the search of what came later.
    forward_from_ = std::max<qsizetype>(0, known_size_ - needle_.size() + 1);
}

bool OutputSearch::stale() const {
    return log_->lineage() != lineage_ || log_->size() < known_size_;
}

bool OutputSearch::newer_done() const {
    return needle_.isEmpty() || forward_from_ + needle_.size() > log_->size();
}

bool OutputSearch::done() const {
    return !stale() && back_done_ && newer_done();
}

bool OutputSearch::work(qint64 budget_ms) {
    owner_.check();
    if (stale()) restart();
    known_size_ = log_->size();
    QElapsedTimer clock;
    clock.start();
    do {
        if (!newer_done()) {
            step_newer();
        } else if (!back_done_) {
            step_older();
        } else {
            return false;
        }
    } while (clock.elapsed() < budget_ms);
    return !done();
}

// One piece of the text that came later, or its seam with the next: the next match there,
// or else the search moves past it. False when nothing more can be searched until more text
// comes.
bool OutputSearch::step_newer() {
    const qsizetype n = needle_.size();
    const qsizetype size = log_->size();
    qsizetype start = 0;
    const QStringView piece = log_->piece(forward_from_, &start);
    const qsizetype end = start + piece.size();
    const qsizetype at = piece.indexOf(QStringView(needle_), forward_from_ - start, case_);
    if (at >= 0) {
        newer_.push_back(start + at);
        forward_from_ = start + at + n;
        return true;
    }
    // Matches that cross into the next piece.
    if (end < size) {
        const qsizetype from = std::max(forward_from_, end - n + 1);
        const QString seam = log_->text(from, std::min(size, end + n - 1));
        const qsizetype in_seam = seam.indexOf(needle_, 0, case_);
        if (in_seam >= 0) {
            newer_.push_back(from + in_seam);
            forward_from_ = from + in_seam + n;
            return true;
        }
        forward_from_ = end;
        return true;
    }
    // The end of the text: a match may yet begin in its last n - 1 characters.
    forward_from_ = std::max(forward_from_, size - n + 1);
    return false;
}

// One piece toward the start, or its seam with the piece before.
bool OutputSearch::step_older() {
    const qsizetype n = needle_.size();
    if (back_limit_ < n) {
        back_done_ = true;
        return false;
    }
    qsizetype start = 0;
    const QStringView piece = log_->piece(back_limit_ - 1, &start);
    const qsizetype high = std::min(back_limit_, start + piece.size());
    if (high - start >= n) {
        const qsizetype at =
            piece.first(high - start).lastIndexOf(QStringView(needle_), high - start - n, case_);
        if (at >= 0) {
            older_.push_back(start + at);
            back_limit_ = start + at;
            return true;
        }
    }
    // Matches that cross from the piece before into this one: they begin before its start.
    if (start > 0) {
        const qsizetype from = std::max<qsizetype>(0, start - n + 1);
        const qsizetype to = std::min(high, start + n - 1);
        if (to - from >= n) {
            const QString seam = log_->text(from, to);
            const qsizetype at = seam.lastIndexOf(needle_, seam.size() - n, case_);
            if (at >= 0) {
                older_.push_back(from + at);
                back_limit_ = from + at;
                return true;
            }
        }
    }
    back_limit_ = start;
    if (start == 0) back_done_ = true;
    return !back_done_;
}

qsizetype OutputSearch::match(qsizetype k) const {
    const auto newer = static_cast<qsizetype>(newer_.size());
    if (k < 0 || k >= count()) return -1;
    return k < newer ? newer_[static_cast<std::size_t>(newer - 1 - k)]
                     : older_[static_cast<std::size_t>(k - newer)];
}

std::optional<qsizetype> OutputSearch::index_of(qsizetype start) const {
    const auto newer = static_cast<qsizetype>(newer_.size());
    auto it = std::lower_bound(newer_.begin(), newer_.end(), start);
    if (it != newer_.end() && *it == start) return newer - 1 - (it - newer_.begin());
    auto jt = std::lower_bound(older_.begin(), older_.end(), start, std::greater<>());
    if (jt != older_.end() && *jt == start) return newer + (jt - older_.begin());
    return std::nullopt;
}

std::vector<qsizetype> OutputSearch::matches_in(qsizetype from, qsizetype to) const {
    std::vector<qsizetype> found;
    const qsizetype first = from - needle_.size() + 1;  // the earliest start that reaches `from`
    // Older ones first (they lie before the newer ones), in text order.
    auto hi = std::lower_bound(older_.begin(), older_.end(), first - 1, std::greater<>());
    auto lo = std::lower_bound(older_.begin(), older_.end(), to - 1, std::greater<>());
    for (auto it = hi; it != lo;) {
        --it;
        found.push_back(*it);
    }
    for (auto it = std::lower_bound(newer_.begin(), newer_.end(), first); it != newer_.end() && *it < to;
         ++it)
        found.push_back(*it);
    return found;
}

}  // namespace corvane
