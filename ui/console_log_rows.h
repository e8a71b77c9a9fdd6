// The rows of the console view's log: the lines before the one being typed, which the
// program wrote and never change (core/output_log.h keeps their text). Each line is broken
// at the view's width by the breaker the document's rows use; what is kept for all lines
// is only where each line's rows end (4 bytes a line). A line's text, its row starts and
// its row layouts are made when a line is looked at, and dropped again after painting.
//
// Threads: the UI thread, as the view.
#pragma once

#include "core/output_log.h"
#include "ui/row_breaker.h"

#include <QString>
#include <QTextLayout>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace corvane {

class ConsoleLogRows {
public:
    ConsoleLogRows(const OutputLog* log, RowBreaker* breaker);
    ~ConsoleLogRows();

    // The log's lines, each closed by its line break (the log's last, empty line is not
    // one of them: the document follows there).
    int line_count() const { return static_cast<int>(row_ends_.size()); }
    int row_count() const { return row_ends_.empty() ? 0 : row_ends_.back(); }
    // The row the line starts at, counted from the top.
    int first_row(int line) const { return line <= 0 ? 0 : row_ends_[static_cast<std::size_t>(line) - 1]; }
    int rows_in(int line) const { return first_row(line + 1) - first_row(line); }
    // The line that holds the row (row_count() and beyond: line_count()).
    int line_of_row(int row) const;

    // Lines the log gained since last asked are broken.
    void lines_added();
    // The width or the font changed: every line is broken again.
    void rebreak_all();

    // ---- one line, looked at (made when asked, kept until trim) ----
    const QString& text(int line);
    // Where the line's rows start (the first is 0).
    const std::vector<int>& row_starts(int line);
    int row_start(int line, int row);
    // Where the row ends: the next one's start or the end of the line's text.
    int row_end(int line, int row);
    int row_of(int line, int column);
    QTextLayout& row_layout(int line, int row);

    void begin_paint() { ++paint_pass_; }
    // Drops what was made for lines not used in the last paint, when more than `keep`
    // lines are held.
    void trim(std::size_t keep);

private:
    struct Looked {
        QString text;
        std::vector<int> starts;
        std::vector<std::unique_ptr<QTextLayout>> layouts;
        std::uint64_t used = 0;
    };
    Looked& looked(int line);
    int break_line(int line) const;

    const OutputLog* log_;
    RowBreaker* breaker_;
    std::vector<int> row_ends_;  // per line: the rows of it and of every line before it
    std::unordered_map<int, Looked> looked_;
    std::uint64_t paint_pass_ = 0;
};

}  // namespace corvane
