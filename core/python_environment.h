// Which python3 the embedded interpreter stands in for: the one a shell started from the
// same environment would run. With a virtual environment active (its python3 first on PATH,
// or VIRTUAL_ENV set), that is the environment's python, so that its packages import and
// the children Python starts run there too; otherwise the python3 the console was built with.
#pragma once

#include <QString>

#include <filesystem>
#include <optional>
#include <string>

namespace corvane {

struct PythonChoice {
    // What sys.executable becomes; the interpreter finds the environment next to it.
    std::string executable;
    // Said once in the output window when an environment was found and not used.
    QString notice;
};

// `path` and `virtual_env` are the values of PATH and VIRTUAL_ENV (nullopt when unset);
// `embedded` is the python3 the console was built with, `version` its "major.minor".
PythonChoice choose_python(const std::optional<std::string>& path, const std::optional<std::string>& virtual_env,
                           const std::string& embedded, const std::string& version);

// The "major.minor" a virtual environment's pyvenv.cfg names, or nullopt when `folder`
// holds none.
std::optional<std::string> virtual_environment_version(const std::filesystem::path& folder);

}  // namespace corvane
