/*
 * Walks wrapped lines by asking rows_of_ about one line at a time, so the work follows the
 * distance moved, not the length of the text.
 */
#include "ui/row_scroll.h"

#include <algorithm>

namespace corvane {

RowPosition RowScroll::last_page(qsizetype rows) const {
    qsizetype line = lines_ - 1;
    qsizetype below = 0;  // rows of the lines after `line`
    for (;;) {
        const qsizetype n = rows_of_(line);
        // Wanting 10 rows with 4 below and 9 here gives row 3: rows 3 to 8 plus those 4.
        if (below + n >= rows) return {line, static_cast<int>(below + n - rows)};
        below += n;
        if (line == 0) return {0, 0};
        --line;
    }
}

RowPosition RowScroll::step(RowPosition p, qsizetype delta) const {
    for (; delta > 0; --delta) {
        if (p.row + 1 < rows_of_(p.line))
            ++p.row;
        else if (p.line < lines_ - 1)
            p = {p.line + 1, 0};
        else
            break;
    }
    for (; delta < 0; ++delta) {
        if (p.row > 0)
            --p.row;
        else if (p.line > 0)
            p = {p.line - 1, rows_of_(p.line - 1) - 1};
        else
            break;
    }
    return p;
}

RowPosition RowScroll::clamp(RowPosition p, RowPosition last_page) const {
    if (p.line < 0) return {0, 0};
    // Comes before rows_of_ is asked, so a line past the end never reaches it.
    if (p >= last_page) return last_page;
    p.row = std::clamp(p.row, 0, rows_of_(p.line) - 1);
    return p;
}

int RowScroll::rows_below(RowPosition top, RowPosition p, int limit) const {
    if (p < top) return -1;
    RowPosition at = top;
    for (int k = 0; k <= limit; ++k) {
        if (at == p) return k;
        const RowPosition next = step(at, 1);
        // An unmoved step means the last row was reached without meeting p.
        if (next == at) break;
        at = next;
    }
    return -1;
}

}  // namespace corvane
