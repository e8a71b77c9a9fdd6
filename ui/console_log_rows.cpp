/*
 * Turns the log's lines into numbered rows and answers which line holds a row and where rows start
 * and end. A running total of rows, one entry per line, lets a binary search find a row's line,
 * and it only grows until rebreak_all starts it over. Text, row starts and layouts of single lines
 * are made by looked() on first request and held in a map until trim or rebreak_all. Lines the log
 * gains have no rows here until lines_added has run.
 */
#include "ui/console_log_rows.h"

#include <algorithm>

namespace corvane {

ConsoleLogRows::ConsoleLogRows(const OutputLog* log, RowBreaker* breaker) : log_(log), breaker_(breaker) {}

ConsoleLogRows::~ConsoleLogRows() = default;

int ConsoleLogRows::line_of_row(int row) const {
    return static_cast<int>(std::upper_bound(row_ends_.begin(), row_ends_.end(), row) - row_ends_.begin());
}

int ConsoleLogRows::break_line(int line) const {
    const QString text = log_->line(line);
    return static_cast<int>(breaker_->rows(text).size());
}

void ConsoleLogRows::lines_added() {
    const int lines = static_cast<int>(log_->line_count()) - 1;
    for (int line = line_count(); line < lines; ++line) row_ends_.push_back(row_count() + break_line(line));
}

void ConsoleLogRows::rebreak_all() {
    looked_.clear();
    row_ends_.clear();
    lines_added();
}

ConsoleLogRows::Looked& ConsoleLogRows::looked(int line) {
    line = std::clamp(line, 0, std::max(0, line_count() - 1));
    auto [it, made] = looked_.try_emplace(line);
    Looked& l = it->second;
    if (made) {
        l.text = log_->line(line);
        std::vector<qsizetype> starts = breaker_->rows(l.text);
        l.starts.assign(starts.begin(), starts.end());
    }
    return l;
}

const QString& ConsoleLogRows::text(int line) {
    return looked(line).text;
}

const std::vector<int>& ConsoleLogRows::row_starts(int line) {
    return looked(line).starts;
}

int ConsoleLogRows::row_start(int line, int row) {
    const std::vector<int>& starts = looked(line).starts;
    return starts[static_cast<std::size_t>(std::clamp(row, 0, static_cast<int>(starts.size()) - 1))];
}

int ConsoleLogRows::row_end(int line, int row) {
    const Looked& l = looked(line);
    const auto next = static_cast<std::size_t>(std::max(0, row)) + 1;
    return next < l.starts.size() ? l.starts[next] : static_cast<int>(l.text.size());
}

int ConsoleLogRows::row_of(int line, int column) {
    const std::vector<int>& starts = looked(line).starts;
    return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), column) - starts.begin()) - 1;
}

QTextLayout& ConsoleLogRows::row_layout(int line, int row) {
    Looked& l = looked(line);
    row = std::clamp(row, 0, static_cast<int>(l.starts.size()) - 1);
    if (l.layouts.size() != l.starts.size()) l.layouts.resize(l.starts.size());
    std::unique_ptr<QTextLayout>& slot = l.layouts[static_cast<std::size_t>(row)];
    if (!slot) {
        const int start = l.starts[static_cast<std::size_t>(row)];
        slot = breaker_->lay_out(QStringView(l.text).mid(start, row_end(line, row) - start));
    }
    l.used = paint_pass_;
    return *slot;
}

void ConsoleLogRows::trim(std::size_t keep) {
    if (looked_.size() <= keep) return;
    // Only row_layout stamps a line as used, so a line asked just for its text or row starts goes
    // too. References handed out for dropped lines end here.
    std::erase_if(looked_, [this](const auto& entry) { return entry.second.used != paint_pass_; });
}

}  // namespace corvane
