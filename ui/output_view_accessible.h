// The output view as assistive technology (a screen reader) sees it: a read-only
// multi-line text whose text interface reads the output log piece by piece.
#pragma once

namespace corvane {

// Installs, once, the accessible interface of every output view.
void install_output_view_accessible();

}  // namespace corvane
