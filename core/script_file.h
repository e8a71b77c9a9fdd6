// Reading a script file whole, as strict UTF-8, without ever blocking on what is not a file.
#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <string>

namespace corvane {

struct ScriptText {
    bool ok = false;
    QString text;
    std::string error;  // why it could not be read, in the words Python would use
};

// Larger files are refused with an error rather than read.
inline constexpr std::uintmax_t max_script_bytes = 256u << 20;

ScriptText read_script_text(const std::filesystem::path& path);

// A path as the user sees it; bytes that are not UTF-8 show as replacement characters,
// while the path itself is always used unchanged.
QString display_path(const std::filesystem::path& path);

}  // namespace corvane
