/*
 * Makes, prints and slices the tagged lines that tests compare, and writes the script files they
 * run.
 */
#include "support/lines.h"

#include <algorithm>
#include <fstream>

namespace corvane::testing {

Line normal(const QString& text) {
    return {text, LineTag::None};
}
Line info(const QString& text) {
    return {text, LineTag::Info};
}
Line error(const QString& text) {
    return {text, LineTag::Error};
}

std::ostream& operator<<(std::ostream& os, const Line& line) {
    return os << printer_name_of(line.tag).toStdString() << "(\"" << line.text.toStdString() << "\")";
}

ScratchDir::ScratchDir() {
    dir_.setAutoRemove(true);
}

std::filesystem::path ScratchDir::path() const {
    return std::filesystem::path(dir_.path().toStdString());
}

std::filesystem::path ScratchDir::write(const std::string& name, const std::string& bytes) const {
    const auto p = file(name);
    // The stream closes on return, so the file is complete when the caller gets its path.
    std::ofstream out(p, std::ios::binary);
    out << bytes;
    return p;
}

std::vector<Line> log_lines(const OutputLog& log) {
    QStringList texts = log.text().split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and "", and the last is no line. An empty log splits into one
    // empty text, so it gives no lines.
    if (!texts.isEmpty() && texts.back().isEmpty()) texts.removeLast();
    std::vector<Line> out;
    for (qsizetype i = 0; i < texts.size(); ++i)
        out.push_back({texts[i], i < log.line_count() ? log.tag(i) : LineTag::None});
    return out;
}

std::vector<Line> lines_after(std::vector<Line> all, size_t& seen) {
    // The output can shrink between calls: with 5 seen and 3 left, nothing is returned and seen
    // drops to 3.
    const size_t from = std::min(seen, all.size());
    seen = all.size();
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(from));
    return all;
}

}  // namespace corvane::testing
