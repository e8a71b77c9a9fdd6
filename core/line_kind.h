// The kind of an output line. In C++ it is the log's LineTag (core/output_log.h); the texts
// "normal", "info" and "error" are how Python's printer names the kinds, and only the
// boundary with Python turns one into the other.
#pragma once

#include "core/output_log.h"

#include <QString>
#include <QStringView>

namespace corvane {

// The printer's name of a kind.
inline QString line_kind_text(LineTag tag) {
    switch (tag) {
        case LineTag::Info:
            return QStringLiteral("info");
        case LineTag::Error:
            return QStringLiteral("error");
        case LineTag::None:
            break;
    }
    return QStringLiteral("normal");
}

// The kind a printer's text names: exactly "info" or "error"; any other text is normal.
inline LineTag line_tag_of(QStringView kind) {
    if (kind == u"info") return LineTag::Info;
    if (kind == u"error") return LineTag::Error;
    return LineTag::None;
}

}  // namespace corvane
