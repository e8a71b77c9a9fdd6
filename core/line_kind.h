// The kinds of output line, as one table: each row is a kind's tag in the output log, the
// name Python's printer takes for it, how the output view paints it and what a screen
// reader says of it. The printer, the log's readers, the painter and the announcer all read
// these rows; to add a kind, add its LineTag value (core/output_log.h) and its row here.
//
// No style is bound to a tag today: every row paints in the view's own text color and is
// read out as it is, so every line looks and sounds alike.
#pragma once

#include "core/output_log.h"

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

namespace corvane {

struct LineKind {
    LineTag tag;
    // What `print(text, type)` takes as `type` for this kind; ASCII, compared exactly.
    const char* printer_name;
    // The color the output view paints such a line's text in, as 0xRRGGBB; none: the
    // view's own text color, the one `colors` sets.
    std::optional<std::uint32_t> color;
    // Said before such a line when a screen reader reads out what a typed line printed
    // (ui/line_announcer.h); empty: the line is read as it stands.
    const char* spoken_prefix;
};

// Row i is the kind of LineTag value i; the first row is what every other printer name
// gives.
inline constexpr LineKind line_kinds[] = {
    {LineTag::None, "normal", std::nullopt, ""},
    {LineTag::Info, "info", std::nullopt, ""},
    {LineTag::Error, "error", std::nullopt, ""},
};

constexpr bool rows_follow_tags() {
    for (std::size_t i = 0; i < std::size(line_kinds); ++i)
        if (static_cast<std::size_t>(line_kinds[i].tag) != i) return false;
    return true;
}
static_assert(rows_follow_tags(), "line_kinds must hold one row per LineTag, in the order of its values");

constexpr const LineKind& line_kind(LineTag tag) {
    const auto i = static_cast<std::size_t>(tag);
    return i < std::size(line_kinds) ? line_kinds[i] : line_kinds[0];
}

// True when every kind is painted and read out alike, so that the output's look is one run.
constexpr bool line_kinds_look_alike() {
    for (const LineKind& kind : line_kinds)
        if (kind.color != line_kinds[0].color ||
            std::string_view(kind.spoken_prefix) != std::string_view(line_kinds[0].spoken_prefix))
            return false;
    return true;
}

// The printer's name of a kind.
inline QString printer_name_of(LineTag tag) {
    return QString::fromLatin1(line_kind(tag).printer_name);
}

// The kind a printer's name names, exactly; any other text is the first row's (normal).
inline LineTag tag_of_printer_name(QStringView name) {
    for (const LineKind& kind : line_kinds)
        if (name == QLatin1String(kind.printer_name)) return kind.tag;
    return line_kinds[0].tag;
}

}  // namespace corvane
