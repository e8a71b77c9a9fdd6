/*
 * Decides which python3 path the interpreter presents itself as, by looking only at the file
 * system and pyvenv.cfg, without running any python. choose_python finds a candidate through PATH,
 * then through VIRTUAL_ENV, and looks for pyvenv.cfg near it. The environment is taken only when
 * its major.minor equals the embedded one; otherwise the embedded path is returned, with a notice
 * if an environment was passed over.
 */
#include "core/python_environment.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace corvane {

namespace fs = std::filesystem;

namespace {

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// The first executable python3 on PATH, as a shell finds it.
std::optional<fs::path> python_on_path(const std::string& path) {
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry means the current directory: ":/usr/bin" tries "./python3" first, so the
        // result can be a relative path.
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / "python3";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// The environment a python lives in: pyvenv.cfg beside it or one folder up.
std::optional<fs::path> environment_of(const fs::path& python) {
    // Symbolic links are not resolved: a venv's python3 is often a link to the base python, and
    // following it would lead away from pyvenv.cfg.
    const fs::path bin = python.parent_path();
    for (const fs::path& folder : {bin, bin.parent_path()}) {
        std::error_code ec;
        if (fs::is_regular_file(folder / "pyvenv.cfg", ec)) return folder;
    }
    return std::nullopt;
}

// "3.12.4" gives "3.12"; text with fewer than two dots comes back whole.
std::string major_minor(const std::string& version) {
    const auto first = version.find('.');
    if (first == std::string::npos) return version;
    const auto second = version.find('.', first + 1);
    return second == std::string::npos ? version : version.substr(0, second);
}

}  // namespace

std::optional<std::string> virtual_environment_version(const fs::path& folder) {
    std::ifstream cfg(folder / "pyvenv.cfg");
    if (!cfg) return std::nullopt;
    std::string line;
    std::string version;
    while (std::getline(cfg, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trimmed(line.substr(0, eq));
        const std::string value = trimmed(line.substr(eq + 1));
        // Older venvs write `version`, newer ones `version_info` too; either names it.
        if (key == "version" || (key == "version_info" && version.empty())) version = major_minor(value);
    }
    // Empty when the file opens but names no version, which matches no real version in
    // choose_python.
    return version;
}

PythonChoice choose_python(const std::optional<std::string>& path, const std::optional<std::string>& virtual_env,
                           const std::string& embedded, const std::string& version) {
    std::optional<fs::path> environment;
    fs::path python;
    if (path) {
        if (auto first = python_on_path(*path)) {
            environment = environment_of(*first);
            python = *first;
        }
    }
    // VIRTUAL_ENV counts only when PATH led to no environment; one found on PATH with the wrong
    // version does not fall back to it.
    if (!environment && virtual_env && !virtual_env->empty()) {
        const fs::path candidate = fs::path(*virtual_env) / "bin" / "python3";
        if (::access(candidate.c_str(), X_OK) == 0) {
            environment = environment_of(candidate);
            python = candidate;
        }
    }
    if (!environment) return {embedded, {}};
    const std::optional<std::string> wanted = virtual_environment_version(*environment);
    if (wanted && *wanted == version) {
        std::error_code ec;
        // Made absolute so that a later change of directory does not matter; links stay unresolved
        // here too.
        const fs::path absolute = fs::absolute(python, ec);
        return {ec ? python.string() : absolute.lexically_normal().string(), {}};
    }
    // One arg() call fills all four places at once, so a "%2" inside a folder name is not
    // replaced.
    return {embedded,
            QStringLiteral("The virtual environment %1 is for Python %2; Corvane runs Python %3 (%4), "
                           "so it is not used.")
                .arg(QString::fromStdString(environment->string()),
                     QString::fromStdString(wanted && !wanted->empty() ? *wanted : std::string("of another version")),
                     QString::fromStdString(version), QString::fromStdString(embedded))};
}

}  // namespace corvane
