// The console's windows: building them, their colors, dragging them by the band, and
// the output view's side of print_output.
#include "app/dual_window_console.h"

#include "core/line_kind.h"
#include "ui/frameless.h"
#include "ui/key_gate.h"
#include "ui/placement.h"
#include "ui/views.h"
#include "ui/windows.h"

#include <QMouseEvent>

#include <stdexcept>
#include <utility>

namespace corvane {

namespace {

// The band of a frameless window drags that window.
std::optional<DragHandlers> frame_of(DualWindowConsole* console, bool output) {
    if (!console->profile().frameless) return std::nullopt;
    DragHandlers drag;
    drag.start = [console](QMouseEvent* event) { console->start_move(event); };
    if (output)
        drag.move = [console](QMouseEvent* event) { console->do_move(event); };
    else
        drag.move = [console](QMouseEvent* event) { console->do_move_console(event); };
    drag.stop = [console](QMouseEvent* event) { console->stop_move(event); };
    return drag;
}

}  // namespace

void DualWindowConsole::build_windows() {
    ui_thread_.check();
    auto* out_view = new OutputView(&core_.writable_log(), nullptr);
    const QIcon icon = profile().frameless ? window_icon() : QIcon();
    output_window_ =
        build_window(QStringLiteral("Corvane Output"), nullptr, out_view, frame_of(this, true), icon);
    output_text_ = out_view;
    QObject::connect(output_window_, &QObject::destroyed, output_window_, [cell = self_] {
        if (*cell) (*cell)->mark_closed();
    });

    auto* in_view = new ConsoleView(nullptr);
    console_window_ =
        build_window(QStringLiteral("Corvane Console"), output_window_, in_view, frame_of(this, false), icon);
    console_text_ = in_view;
    input_line_.attach(in_view);
    // Keys, clicks and close requests during a line take effect when the line has ended,
    // each in the window it was meant for.
    line_wait_.hold_input(output_window_);
    line_wait_.hold_input(console_window_);
    // Text pasted by the mouse or dropped, and the menu's cut and delete, are guarded as
    // the keys that do the same: nothing before the input start changes.
    in_view->set_edit_guard([this] { input_line_.guard_cursor(nullptr); });

    if (options_.show_windows) show_window_pair(output_window_, console_window_);
    console_text_->setFocus();
    if (options_.show_windows) console_window_->activateWindow();
    // The console's key gate (ui/key_gate.h): the screen reader has heard each key first;
    // while a line runs, what may act at once; then the view's keys, a row each.
    auto* gate = new KeyGate(console_text_);
    line_wait_.set_while_running([gate = QPointer<KeyGate>(gate)](QWindow* window, QEvent* event) {
        return gate ? gate->while_running(window, event) : WhileRunning::hold;
    });
    gate->add_while_running({"Ctrl+C interrupts the line", [this](QWindow* window, QEvent* event) {
                                 return interrupt_key(window, event);
                             }});
    gate->add_key({"Enter runs the line", is_enter, [this](QKeyEvent* key) { return execute_command(key); }});
    gate->add_key(
        {"Up recalls the entry before", is_up, [this](QKeyEvent* key) { return prev_history(key); }});
    gate->add_key(
        {"Down recalls the entry after", is_down, [this](QKeyEvent* key) { return next_history(key); }});
    gate->add_key({"Tab", is_tab, [this](QKeyEvent* key) { return check_cursor(key); }});
    gate->set_guard([this](QKeyEvent* key) { return check_cursor(key); });
    gate->set_report_error([this](const QString& text) { print_output(text, LineTag::Error); });
    console_text_->installEventFilter(gate);
}

void DualWindowConsole::set_colors(const QString& foreground, const QString& background) {
    // Both names are checked before anything changes, so either both views take the
    // colors or neither does.
    for (const QString& name : {foreground, background}) {
        if (!QColor::isValidColorName(name))
            throw std::runtime_error("unknown color name \"" + name.toStdString() + "\"");
    }
    const QColor fg = QColor::fromString(foreground);
    const QColor bg = QColor::fromString(background);
    // Asked from the interpreter thread: the views are the UI thread's, and the next line
    // sees the new colors.
    run_on_ui_thread([&] {
        if (console_text_) {
            console_text_->recolor(fg, bg);
            console_text_->set_cursor_color(fg);  // the insertion cursor is drawn in the text color
        }
        if (output_text_) output_text_->recolor(fg, bg);
    });
}

QColor DualWindowConsole::console_cursor_color() const {
    return console_text_ ? console_text_->cursor_color() : QColor();
}

// ---- dragging -------------------------------------------------------------------------

void DualWindowConsole::start_move(QMouseEvent* event) {
    ui_thread_.check();
    const QPoint p = event->position().toPoint();
    drag_x_ = p.x();
    drag_y_ = p.y();
}

void DualWindowConsole::stop_move(QMouseEvent*) {
    drag_x_.reset();
    drag_y_.reset();
}

void DualWindowConsole::do_move(QMouseEvent* event) {
    move_by_pointer(output_window_, event, drag_x_, drag_y_);
}

void DualWindowConsole::do_move_console(QMouseEvent* event) {
    move_by_pointer(console_window_, event, drag_x_, drag_y_);
}

// ---- the output view's side of print_output ------------------------------------------

void DualWindowConsole::output_appended() {
    if (output_text_) output_text_->text_appended();
}

void DualWindowConsole::sync_output_view() const {
    ui_thread_.check();
    if (output_text_) output_text_->sync();
}

QString DualWindowConsole::output_plain_text() const {
    if (!output_text_) return {};
    return output_log().text();
}

QStringList DualWindowConsole::output_lines() const {
    QStringList lines = output_plain_text().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

QList<LineTag> DualWindowConsole::output_tags() const {
    QList<LineTag> tags;
    if (!output_text_) return tags;
    const qsizetype lines = output_log().line_count();
    tags.reserve(lines);
    for (qsizetype n = 0; n < lines; ++n) tags.append(output_log().tag(n));
    if (!tags.isEmpty() && output_log().line_length(lines - 1) == 0) tags.removeLast();
    return tags;
}

}  // namespace corvane
