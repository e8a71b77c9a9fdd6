#include "ui/views.h"

namespace corvane {

ConsoleView::ConsoleView(QWidget* parent) : TextView(parent) {}

}  // namespace corvane
