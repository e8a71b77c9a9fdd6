// The kinds of output lines where C++ meets Python's printer: the printer's texts for the
// log's tags.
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

// Only the exact texts name a kind; every other text, however close, is a normal line; and
// the printer's text of each tag names it back.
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
        EXPECT_EQ(tag_of_printer_name(QStringView(c.text)), c.tag)
            << QStringView(c.text).toString().toStdString();
    // The text the printer is given for a tag names that tag again.
    for (LineTag tag : {LineTag::None, LineTag::Info, LineTag::Error})
        EXPECT_EQ(tag_of_printer_name(printer_name_of(tag)), tag) << printer_name_of(tag).toStdString();
}

}  // namespace
