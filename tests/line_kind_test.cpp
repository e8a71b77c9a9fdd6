// The kinds of output lines where C++ meets Python's printer: the printer's texts for the
// log's tags, and print_line, which hands a tag to whichever print_output a console has.
#include "core/line_kind.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

using namespace corvane;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

TEST(LineKind, EachTagHasThePrintersText) {
    EXPECT_EQ(line_kind_text(LineTag::None), QStringLiteral("normal"));
    EXPECT_EQ(line_kind_text(LineTag::Info), QStringLiteral("info"));
    EXPECT_EQ(line_kind_text(LineTag::Error), QStringLiteral("error"));
}

// Only the exact texts name a kind; every other text, however close, is a normal line.
TEST(LineKind, TextsNameTagsExactly) {
    struct Case {
        const char16_t* text;
        LineTag tag;
    };
    const Case cases[] = {
        {u"normal", LineTag::None}, {u"info", LineTag::Info},  {u"error", LineTag::Error},
        {u"Info", LineTag::None},   {u"ERROR", LineTag::None}, {u"warning", LineTag::None},
        {u"", LineTag::None},       {u"info ", LineTag::None}, {u" error", LineTag::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(line_tag_of(QStringView(c.text)), c.tag) << QStringView(c.text).toString().toStdString();
}

// A console whose print_output takes the printer's text, and one whose print_output takes
// the tag: print_line serves both.
struct TextConsole {
    void print_output(const QString& text, const QString& kind) { lines.emplace_back(text, kind); }
    std::vector<std::pair<QString, QString>> lines;
};
struct TagConsole {
    void print_output(const QString& text, LineTag tag) { lines.emplace_back(text, tag); }
    std::vector<std::pair<QString, LineTag>> lines;
};

TEST(LineKind, PrintLineHandsTheKindToEitherPrintOutput) {
    TextConsole text;
    print_line(text, QStringLiteral("a"), LineTag::Error);
    print_line(text, QStringLiteral("b"), LineTag::None);
    EXPECT_EQ(text.lines, (std::vector<std::pair<QString, QString>>{{"a", "error"}, {"b", "normal"}}));
    TagConsole tag;
    print_line(tag, QStringLiteral("a"), LineTag::Info);
    EXPECT_EQ(tag.lines, (std::vector<std::pair<QString, LineTag>>{{"a", LineTag::Info}}));
}

}  // namespace
