// The console's windows: building them, their colors, dragging them by the band, and
// the output view's side of print_output.
#include "app/dual_window_console.h"

#include "core/line_kind.h"
#include "ui/completion_popup.h"
#include "ui/find_bar.h"
#include "ui/frameless.h"
#include "ui/history_search.h"
#include "ui/key_gate.h"
#include "ui/line_announcer.h"
#include "ui/placement.h"
#include "ui/view_look.h"
#include "ui/views.h"
#include "ui/windows.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLineEdit>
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
    // One font for every part of both windows, the bars' fields and labels too: a widget
    // made in another lays out its text at once, and the program would load and hold a
    // second face for text it never shows in it.
    QApplication::setFont(console_font());
    auto* out_view = new OutputView(&core_.writable_log(), nullptr);
    const QIcon icon = profile().frameless ? window_icon() : QIcon();
    auto* find_bar = new FindBar(out_view, nullptr);
    output_window_ = build_window(QStringLiteral("Corvane Output"), nullptr, out_view, frame_of(this, true),
                                  find_bar, icon);
    output_text_ = out_view;
    find_bar_ = find_bar;
    find_bar->hide();
    out_view->set_find_key([find_bar, out_view] { find_bar->open(out_view); });
    QObject::connect(output_window_, &QObject::destroyed, output_window_, [cell = self_] {
        if (*cell) (*cell)->mark_closed();
    });

    auto* in_view = new ConsoleView(nullptr);
    console_window_ = build_window(QStringLiteral("Corvane Console"), output_window_, in_view,
                                   frame_of(this, false), nullptr, icon);
    console_text_ = in_view;
    input_line_.attach(in_view);
    // The history search bar, at the foot of the console window below the view.
    HistorySearch::Hooks search;
    search.history = [this]() -> const LineStore& { return input_line_.history(); };
    search.input = [this] { return input_line_.input_region(); };
    search.show = [this](const QString& text) { replace_input(text); };
    search.run = [this] { execute_command(nullptr); };
    search.announce = [in_view](const QString& text) { in_view->announcer()->announce(text); };
    search.view = in_view;
    history_search_ = new HistorySearch(std::move(search), in_view->parentWidget());
    if (auto* box = qobject_cast<QBoxLayout*>(in_view->parentWidget()->layout()))
        box->addWidget(history_search_);
    // Keys, clicks and close requests during a line take effect when the line has ended,
    // each in the window it was meant for.
    line_wait_.hold_input(output_window_);
    line_wait_.hold_input(console_window_);
    // Text pasted by the mouse or dropped, and the menu's cut and delete, are guarded as
    // the keys that do the same: nothing before the input start changes.
    in_view->set_edit_guard([this] { input_line_.guard_cursor(nullptr); });
    connect_printed_by();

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
    gate->add_key({"a hidden reply keeps what is typed unseen",
                   [this](const QKeyEvent& key) {
                       return input_line_.reply_hidden() && !is_enter(key) && !is_ctrl_d(key);
                   },
                   [this](QKeyEvent* key) { return input_line_.hidden_reply_key(*key); }});
    gate->add_key({"Ctrl+D on an empty reply is the end of input",
                   [this](const QKeyEvent& key) {
                       return is_ctrl_d(key) && input_line_.replying() && input_line_.reply_empty();
                   },
                   [this](QKeyEvent* key) { return end_of_input(key); }});
    gate->add_while_running({"a reply takes the keys while the line waits for it", [this](QWindow*, QEvent*) {
                                 return input_line_.replying() ? WhileRunning::pass : WhileRunning::hold;
                             }});
    gate->add_while_running({"Ctrl+F opens the find bar, whose keys act at once",
                             [this](QWindow* window, QEvent* event) { return find_key(window, event); }});
    gate->add_key({"Ctrl+R searches the history", is_ctrl_r, [this](QKeyEvent*) {
                       if (history_search_) history_search_->open();
                       return true;
                   }});
    auto* popup = new CompletionPopup(console_text_, &input_line_,
                                      {[this](const QString& text) { return core_.complete(text); },
                                       [this](const QString& text) { return core_.call_tip(text); },
                                       [this] { return line_wait_.delivering_held_input(); }});
    completion_popup_ = popup;
    gate->add_key(
        {"the open completion list takes its keys",
         [popup](const QKeyEvent& key) { return popup->list_open() && CompletionPopup::is_list_key(key); },
         [popup](QKeyEvent* key) { return popup->list_key(key); }});
    gate->add_key(
        {"Escape closes the call tip",
         [popup](const QKeyEvent& key) { return popup->tip_shown() && key.key() == Qt::Key_Escape; },
         [popup](QKeyEvent*) { return popup->hide_tip(), true; }});
    gate->add_key({"Enter runs the line", is_enter, [this, popup](QKeyEvent* key) {
                       popup->hide_tip();
                       return execute_command(key);
                   }});
    gate->add_key(
        {"Up recalls the entry before", is_up, [this](QKeyEvent* key) { return prev_history(key); }});
    gate->add_key(
        {"Down recalls the entry after", is_down, [this](QKeyEvent* key) { return next_history(key); }});
    // Tab completes; with nothing to complete it types its tab, as any key that types does.
    gate->add_key({"Tab completes", is_tab, [this, popup](QKeyEvent* key) {
                       if (check_cursor(key)) return true;
                       return popup->tab();
                   }});
    // Escape gave the focus back to the console view, the match still selected in the output
    // view: with nothing selected here, Ctrl+C copies that match, as it would over there.
    gate->add_key({"Ctrl+C copies the find bar's match",
                   [this](const QKeyEvent& key) {
                       return is_ctrl_c(key) && !console_text_->has_selection() && find_bar_ &&
                              output_text_ && find_bar_->match_selected();
                   },
                   [this](QKeyEvent*) {
                       output_text_->copy();
                       return true;
                   }});
    gate->add_key({"Ctrl+F opens the find bar", is_find, [this](QKeyEvent*) {
                       if (find_bar_) find_bar_->open(console_text_);
                       return true;
                   }});
    gate->set_guard([this, popup](QKeyEvent* key) {
        popup->before_key(key);
        return check_cursor(key);
    });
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
        if (find_bar_) find_bar_->recolor(fg, bg);
    });
}

QStringList DualWindowConsole::color_names() const {
    return QColor::colorNames();
}

QColor DualWindowConsole::console_cursor_color() const {
    return console_text_ ? console_text_->cursor_color() : QColor();
}

WhileRunning DualWindowConsole::find_key(QWindow* window, QEvent* event) {
    if (!find_bar_ || !output_window_) return WhileRunning::hold;
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress && is_find(*static_cast<QKeyEvent*>(event))) {
        const bool in_console = console_window_ && window == console_window_->windowHandle();
        find_bar_->open(in_console ? static_cast<QWidget*>(console_text_.data()) : output_text_.data());
        return WhileRunning::taken;
    }
    const bool key = type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::InputMethod ||
                     type == QEvent::ShortcutOverride;
    if (key && window == output_window_->windowHandle() && find_bar_->field()->hasFocus())
        return WhileRunning::pass;
    return WhileRunning::hold;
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
