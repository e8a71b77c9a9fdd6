// A line written whole to descriptor 1 or 2 shows as one row, as a terminal keeps one write
// whole against every other write: whatever the console prints meanwhile (the line's own
// print, another thread's) comes before or after it, never inside it, however the
// terminal's reads happen to cut it.
#include "support/fixtures.h"

#include "core/descriptor_output.h"

#include <gtest/gtest.h>

#include <QString>

#include <map>
#include <vector>

namespace corvane::testing {
namespace {

struct WholeCase {
    const char* name;
    const char* writer;  // the body of the thread that writes the long lines
};

// Long lines (the terminal hands such a write on in pieces) written while the main thread
// prints short ones.
const WholeCase whole_cases[] = {
    {"OsWrite", "for i in range(40): os.write(1, big)"},
    {"OsWriteToErr", "for i in range(40): os.write(2, big)"},
    {"Child",
     "subprocess.run([sys.executable, '-c', 'import os\\nfor i in range(40): os.write(1, b\"A\" * 20000 + "
     "b\"\\\\n\")'])"},
};

class WholeLines : public ::testing::TestWithParam<WholeCase> {};

TEST_P(WholeLines, StayOneRow) {
    capture_descriptors();
    ConsoleHarness h;
    // The cut falls where the reads happen to fall: a few rounds make it show every time.
    for (int round = 0; round < 5; ++round) {
        // (A function sees none of the line's names: it imports its own.)
        const std::vector<Line> rows = h.run(QStringLiteral("import threading\n"
                                                            "def writer():\n"
                                                            "    import os, sys, subprocess\n"
                                                            "    big = b'A' * 20000 + b'\\n'\n"
                                                            "    %1\n"
                                                            "t = threading.Thread(target=writer); t.start()\n"
                                                            "while t.is_alive(): print('p')\n"
                                                            "t.join()")
                                                 .arg(QString::fromUtf8(GetParam().writer)));
        std::map<QString, int> counts;
        for (const Line& row : rows) {
            const bool long_row = row.text.size() > 20 && row.text.count(QLatin1Char('A')) == row.text.size();
            ++counts[long_row ? QString("%1 x A").arg(row.text.size()) : row.text];
        }
        EXPECT_EQ(counts[QStringLiteral("20000 x A")], 40) << "round " << round;
        counts.erase(QStringLiteral("20000 x A"));
        counts.erase(QStringLiteral("p"));
        for (const auto& [text, count] : counts)
            ADD_FAILURE() << count << " rows of " << text.left(60).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Terminal, WholeLines, ::testing::ValuesIn(whole_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::testing
