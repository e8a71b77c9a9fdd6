// Which python3 the console stands in for, as a shell started from the same environment
// would find it: a table of PATH and VIRTUAL_ENV settings over small fake installations.
#include "core/python_environment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Each test gets its own tree of fake installations. A python3 is a stub script in a bin folder;
// what makes a folder an environment here is a pyvenv.cfg beside that bin, which "plain" lacks.
class Installations : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's tree.
        root = fs::temp_directory_path() / ("corvane-env-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        python(root / "plain" / "bin");  // a python3 that is no environment (a system's, pyenv's)
        environment(root / "venv", "version = 3.11.2\ninclude-system-site-packages = false\n");
        // This one gives its version under another key and with extra parts; its 3.12 must not
        // match the 3.11 the tests ask for.
        environment(root / "newer", "version_info = 3.12.1.final.0\n");
        environment(root / "dotted", "home = /usr/bin\nversion = 3.11\n");
    }
    void TearDown() override { fs::remove_all(root); }

    static void python(const fs::path& bin) {
        fs::create_directories(bin);
        // The stream is a temporary, so the file is closed before its permissions are set. It is
        // created without execute permission, and a shell's PATH search passes over such files.
        std::ofstream(bin / "python3") << "#!/bin/sh\n";
        fs::permissions(bin / "python3", fs::perms::owner_all);
    }
    static void environment(const fs::path& folder, const std::string& cfg) {
        python(folder / "bin");
        std::ofstream(folder / "pyvenv.cfg") << cfg;
    }
    std::string bin(const char* name) const { return (root / name / "bin").string(); }
    std::string exe(const char* name) const { return (root / name / "bin" / "python3").string(); }

    fs::path root;
};

TEST_F(Installations, ChoosesWhatTheShellWouldRun) {
    const std::string embedded = "/usr/bin/python3";
    struct Case {
        const char* what;
        // nullopt stands for a variable that is not set, which differs from one set to an empty
        // string.
        std::optional<std::string> path;
        std::optional<std::string> virtual_env;
        std::string executable;
        bool notice;
    };
    // Order on PATH decides: with plain before venv, plain's python3 is found first and is no
    // environment, so the embedded path is expected although venv follows.
    const Case cases[] = {
        {"nothing set", std::nullopt, std::nullopt, embedded, false},
        {"no environment on PATH", bin("plain") + ":/usr/bin", std::nullopt, embedded, false},
        {"an activated environment", bin("venv") + ":/usr/bin", root.string() + "/venv", exe("venv"), false},
        {"its python3 first on PATH, VIRTUAL_ENV unset", bin("venv") + ":/usr/bin", std::nullopt, exe("venv"), false},
        {"VIRTUAL_ENV alone", "/usr/bin", root.string() + "/venv", exe("venv"), false},
        {"another python3 comes first on PATH", bin("plain") + ":" + bin("venv"), std::nullopt, embedded, false},
        {"a version written as major.minor", bin("dotted"), std::nullopt, exe("dotted"), false},
        {"another minor version: left alone, and said", bin("newer") + ":/usr/bin", root.string() + "/newer",
         embedded, true},
        {"VIRTUAL_ENV naming no environment", "/usr/bin", root.string() + "/missing", embedded, false},
    };
    for (const Case& c : cases) {
        // Only major.minor is asked for, so 3.11.2 and 3.11 both fit while 3.12.1 does not.
        const PythonChoice choice = choose_python(c.path, c.virtual_env, embedded, "3.11");
        EXPECT_EQ(choice.executable, c.executable) << c.what;
        EXPECT_EQ(!choice.notice.isEmpty(), c.notice) << c.what << ": " << choice.notice.toStdString();
    }
    // VIRTUAL_ENV is unset here, so PATH alone must bring up the notice, and it has to name both
    // versions.
    const PythonChoice newer = choose_python(bin("newer"), std::nullopt, embedded, "3.11");
    EXPECT_TRUE(newer.notice.contains(QStringLiteral("3.12"))) << newer.notice.toStdString();
    EXPECT_TRUE(newer.notice.contains(QStringLiteral("3.11"))) << newer.notice.toStdString();
}

}  // namespace
}  // namespace corvane
