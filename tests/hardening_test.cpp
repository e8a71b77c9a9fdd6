// Input that must give a clear line and leave the console working: huge pasted lines,
// broken pipes, huge script files, printing beyond memory.
#include "support/fixtures.h"
#include "ui/views.h"

#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>

using namespace corvane;
using namespace corvane::testing;
using namespace std::chrono_literals;

// A ten-megabyte pasted line gives one error line, and the console goes on.
TEST(Hardening, TenMegabytePasteGivesOneErrorLine) {
    ConsoleHarness h;
    h->console_text()->setFocus();
    const QString huge = QStringLiteral("a") + QString(10 * 1024 * 1024, QLatin1Char('b'));
    h->console_text()->insertPlainText(huge);
    h.take();
    QTest::keyClick(h->console_text(), Qt::Key_Return);
    const std::vector<Line> out = h.take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].tag, LineTag::Error);
    EXPECT_TRUE(out[0].text.startsWith(QStringLiteral("Error: name 'abbb")));
    EXPECT_EQ(h->history().size(), 1);
    EXPECT_EQ(h->history().front().size(), huge.size());
    EXPECT_EQ(h.run(QStringLiteral("version")), std::vector<Line>{info("Corvane v1.0.0")});
}

// ---- the process and the interpreter ------------------------------------------------------

// Writing into a pipe whose reader is gone is an OSError of the code that did it, as in a
// stand-alone python3; the signal's default action would end the whole program instead.
TEST(Hardening, BrokenPipeIsAnOrdinaryError) {
    ConsoleHarness h;
    EXPECT_EQ(h.run(QStringLiteral("import os; r, w = os.pipe(); os.close(r); os.write(w, b'x')")),
              std::vector<Line>{error("Error: [Errno 32] Broken pipe")});
    // subprocess ignores the broken pipe of a child that did not read its input.
    EXPECT_TRUE(h.run(QStringLiteral("import subprocess")).empty());
    EXPECT_EQ(h.run(QStringLiteral("subprocess.run(['true'], input=b'x' * 1000000).returncode")),
              std::vector<Line>{normal("0")});
    EXPECT_EQ(h.run(QStringLiteral("print('still here')")), std::vector<Line>{normal("still here")});
}

// A sparse file of 30 GB claims a size no script has: it is refused like any unreadable
// file, by each of the three roads that read scripts, and the console goes on.
TEST(Hardening, HugeScriptFileIsRefusedByEveryReader) {
    ScratchDir folder;
    const std::filesystem::path big = folder.file("big.cvn");
    folder.write("big.cvn", "exec\n");
    std::filesystem::resize_file(big, 30ull << 30);
    {
        // The start-up scan of the program folder.
        ConsoleHarness h(console_profile(), std::nullopt, folder.path());
        const std::vector<Line> out = h.lines();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].tag, LineTag::Error);
        EXPECT_TRUE(out[0].text.startsWith(QStringLiteral("Failed to load big.cvn: file too large")))
            << out[0];
        EXPECT_EQ(h.run(QStringLiteral("6 * 7")), std::vector<Line>{normal("42")});
    }
    {
        // The start-up script, then the run command.
        ConsoleHarness h(console_profile(), big);
        const std::vector<Line> out = h.lines();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].tag, LineTag::Error);
        EXPECT_TRUE(out[0].text.startsWith(QStringLiteral("Error: file too large"))) << out[0];
        const std::vector<Line> run = h.run(QStringLiteral("run ") + QString::fromStdString(big.native()));
        ASSERT_EQ(run.size(), 1u);
        EXPECT_TRUE(run[0].text.startsWith(QStringLiteral("Error: file too large"))) << run[0];
        EXPECT_EQ(h.run(QStringLiteral("6 * 7")), std::vector<Line>{normal("42")});
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_TEST_ASAN 1
#endif
#endif

// Printing a text that fits Python's memory but not the console's: the allocation fails
// inside `print`, which Python code called, and becomes that code's MemoryError, reported
// as an ordinary error line. An exception unwinding through the interpreter would abort.
TEST(HardeningDeathTest, PrintBeyondMemoryIsAMemoryError) {
#ifdef CORVANE_TEST_ASAN
    GTEST_SKIP() << "the address sanitizer needs far more address space than the limit allows";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ConsoleHarness h;
            h.take();
            // Room for the 300 MB text Python builds, not for its 600 MB copy in UTF-16.
            long pages = 0;
            if (FILE* f = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
                std::fclose(f);
            }
            const rlim_t limit = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (700ull << 20);
            rlimit rl;
            rl.rlim_cur = rl.rlim_max = limit;
            if (pages == 0 || ::setrlimit(RLIMIT_AS, &rl) != 0) std::_Exit(3);
            const std::vector<Line> out = h.run(QStringLiteral("print('x' * 300_000_000)"));
            const bool reported = out.size() == 1 && out[0].tag == LineTag::Error &&
                                  out[0].text.startsWith(QStringLiteral("Error: "));
            for (const Line& l : out) std::fprintf(stderr, "got: %s\n", qPrintable(l.text.left(80)));
            const bool goes_on = h.run(QStringLiteral("6 * 7")) == std::vector<Line>{normal("42")};
            std::fflush(nullptr);
            std::_Exit(reported && goes_on ? 0 : 1);
        },
        // The failure is the printer's, not Python's own while it builds the text.
        ::testing::ExitedWithCode(0), "got: Error: out of memory while printing");
#endif
}
