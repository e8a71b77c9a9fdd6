// What the output view puts on the clipboard and the primary selection: small selections
// as text, large ones as a handle on the log that builds the text only when some program
// pastes it, so that selecting all of a long run's output costs nothing until it is used.
#pragma once

#include <QtGlobal>

class QMimeData;

namespace corvane {

class OutputView;

// The log text [from, to) of the view's log, for QClipboard::setMimeData (which owns it).
QMimeData* selection_data(OutputView* view, qsizetype from, qsizetype to);

}  // namespace corvane
