// Scrolling through lines that wrap into rows: where the last page starts, stepping by
// rows across line ends, and how far down the screen a row is. Knows nothing of widgets:
// it is handed the number of lines and a function that tells how many rows a line has.
#pragma once

#include <QtGlobal>

#include <compare>
#include <functional>

namespace corvane {

// A row of a line: the line's number from 0 and the row's number in it from 0.
struct RowPosition {
    qsizetype line = 0;
    int row = 0;
    auto operator<=>(const RowPosition&) const = default;
};

class RowScroll {
public:
    using RowsOf = std::function<int(qsizetype line)>;  // at least 1 for every line

    RowScroll(qsizetype line_count, RowsOf rows_of)
        : lines_(std::max<qsizetype>(1, line_count)), rows_of_(std::move(rows_of)) {}

    // The first row shown when the last row sits at the bottom of a screen of `rows`
    // rows; the first row when everything fits.
    RowPosition last_page(qsizetype rows) const;
    // `p` moved by `delta` rows (down when positive), stopping at the first and last rows.
    RowPosition step(RowPosition p, qsizetype delta) const;
    // `p` as a top row: no earlier than the first row, no later than `last_page`, its row
    // inside its line.
    RowPosition clamp(RowPosition p, RowPosition last_page) const;
    // How many rows below `top` the row `p` is, if it is at most `limit` rows below;
    // otherwise (or when it is above `top`) -1.
    int rows_below(RowPosition top, RowPosition p, int limit) const;

private:
    qsizetype lines_;
    RowsOf rows_of_;
};

}  // namespace corvane
