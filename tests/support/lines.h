// What every test reads output with: lines with their tags, and scratch folders with
// script files. Needs Qt Core only.
#pragma once

#include "core/line_kind.h"
#include "core/output_log.h"

#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace corvane::testing {

// A line of the output view with its tag.
struct Line {
    QString text;
    LineTag tag = LineTag::None;
    bool operator==(const Line&) const = default;
};
Line normal(const QString& text);
Line info(const QString& text);
Line error(const QString& text);
std::ostream& operator<<(std::ostream& os, const Line& line);

// A scratch folder that goes away with the object.
class ScratchDir {
public:
    ScratchDir();
    std::filesystem::path path() const;
    std::filesystem::path file(const std::string& name) const { return path() / name; }
    // Writes bytes as they are (no line-end or encoding changes).
    std::filesystem::path write(const std::string& name, const std::string& bytes) const;

private:
    QTemporaryDir dir_;
};

// The lines of an output log, without the last empty one, with their tags.
std::vector<Line> log_lines(const OutputLog& log);

// The lines of `all` past the first `seen`, which then counts all of them.
std::vector<Line> lines_after(std::vector<Line> all, size_t& seen);

}  // namespace corvane::testing
