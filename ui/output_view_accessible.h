// The output view as assistive technology (a screen reader) sees it: a read-only
// multi-line text whose text interface reads the output log piece by piece.
#pragma once

#include "core/output_log.h"

#include <QString>

namespace corvane {

class OutputView;

// Most characters one event carries. Whatever more a change holds (one print of 140 MB, a
// restored snapshot) is left to be read through the text interface: a whole change in one
// event can exceed the bus's message limit, and the program drops off the bus.
constexpr qsizetype event_chars = 4096;

// One change of the text as assistive technology is told of it: at `at`, `removed` went
// and `inserted` came, each cut to event_chars.
struct TextChange {
    qsizetype at = 0;
    QString removed;
    QString inserted;
};
// What changed from the text `before` to the log's text now.
TextChange text_change(const OutputLog::Version& before, const OutputLog& log);

// Gives the view its accessible interface (installed once for every output view), its
// name and its description.
void make_output_view_accessible(OutputView* view);

// The reading position moved: tells assistive technology, as a move of the caret.
void output_view_reading_moved(OutputView* view);

// The view's log grew or was replaced: tells assistive technology, with events of the kind
// its bridge expects for each change (insert, remove, or both) and of a bounded size.
void output_view_text_changed(OutputView* view);

}  // namespace corvane
