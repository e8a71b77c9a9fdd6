// The console view's input: its insertion cursor, keys, mouse, pasting and dropping. Its
// rows on screen are in ui/console_paint.cpp, their layout in ui/console_layout.cpp.
#include "ui/console_layout.h"
#include "ui/console_log_rows.h"
#include "ui/input_line.h"
#include "ui/views.h"

#include "ui/console_view_accessible.h"
#include "ui/line_announcer.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QWheelEvent>

#include <memory>

namespace corvane {

namespace {

// Milliseconds between steps of scrolling while a drag selects past the view's edge.
constexpr int autoscroll_ms = 50;

// Keys that move the editor's cursor by its own rules (the view moves by characters and
// rows itself).
bool editor_moves(const QKeyEvent& key) {
    for (auto sequence :
         {QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord, QKeySequence::SelectNextWord,
          QKeySequence::SelectPreviousWord, QKeySequence::MoveToStartOfBlock, QKeySequence::MoveToEndOfBlock,
          QKeySequence::SelectStartOfBlock, QKeySequence::SelectEndOfBlock, QKeySequence::MoveToNextLine,
          QKeySequence::MoveToPreviousLine, QKeySequence::SelectNextLine, QKeySequence::SelectPreviousLine}) {
        if (key.matches(sequence)) return true;
    }
    return false;
}

bool is_word_char(QChar c) {
    return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_');
}

// The text a paste or a drop brings: its plain text, or nothing when it offers none.
QString pasted_text(const QMimeData* source) {
    if (!source || !source->hasText()) return {};
    return source->text();
}

}  // namespace

void TextView::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QPlainTextEdit::wheelEvent(event);
        return;
    }
    // The editor zooms a read-only view on Ctrl with the wheel (and a scroll bar pages on
    // it); here it is the plain wheel.
    QWheelEvent plain(event->position(), event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                      event->buttons(), event->modifiers() & ~Qt::ControlModifier, event->phase(),
                      event->inverted(), event->source(), event->pointingDevice());
    plain.setTimestamp(event->timestamp());
    QPlainTextEdit::wheelEvent(&plain);
    event->setAccepted(plain.isAccepted());
}

ConsoleView::ConsoleView(QWidget* parent) : TextView(parent), cursor_color_(QStringLiteral("lime")) {
    auto* doc = new QTextDocument(this);
    layout_ = new ConsoleLayout(doc);
    log_rows_ = std::make_unique<ConsoleLogRows>(&log_, &layout_->breaker());
    layout_->rebroken = [this] { log_rows_->rebreak_all(); };
    doc->setDocumentLayout(layout_);
    setDocument(doc);
    doc->setDefaultFont(font());
    layout_->rows_changed = [this] {
        update_scroll_range();
        viewport()->update();
    };
    layout_->set_width(viewport()->width() - 2 * margin());
    // The editor pages through its own layout when the scroll bar's groove is clicked; the
    // scroll bar's own paging by rows is all that is wanted.
    QObject::disconnect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, nullptr);

    // The editor's own cursor is drawn with zero width, that is not at all; paintEvent
    // draws this view's cursor instead. Its blinking would still ask for a repaint twice a
    // second, measuring the cursor on the paragraph's own layout: the editing part's timers
    // (that blinking, and its count of clicks, which the view does itself) are stopped.
    setCursorWidth(0);
    make_console_view_accessible(this);
    announcer_ = new LineAnnouncer(this);
    for (QObject* child : children()) {
        if (qstrcmp(child->metaObject()->className(), "QPlainTextEditControl") == 0) {
            editor_ = child;
            child->installEventFilter(this);
        }
    }
    QObject::connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        // The editor moved its cursor: a selection the view kept in the log is over.
        if (placing_) return;
        if (log_selection_) {
            log_selection_.reset();
            viewport()->update();
        }
        restart_blink();
        if (cursor_listener_) cursor_listener_();
    });
    QObject::connect(this, &QPlainTextEdit::selectionChanged, this, [this] { viewport()->update(); });
}

ConsoleView::~ConsoleView() = default;

void ConsoleView::set_cursor_color(const QColor& color) {
    cursor_color_ = color;
    repaint_cursor();
}

bool ConsoleView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && event->type() == QEvent::Timer) return true;
    return TextView::eventFilter(watched, event);
}

// ---- the insertion cursor -------------------------------------------------------------

QRect ConsoleView::cursor_area() const {
    const QRect at = cursorRect();
    const int width = std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
    return {at.left(), at.top(), width, at.height()};
}

bool ConsoleView::cursor_shown() const {
    return blink_on_ && hasFocus() && isEnabled() && !isReadOnly();
}

void ConsoleView::repaint_cursor() {
    // Only the cursor's few pixels: a blink lays nothing out again.
    if (!painted_cursor_.isNull()) viewport()->update(painted_cursor_);
    viewport()->update(cursor_area());
}

void ConsoleView::restart_blink() {
    blink_on_ = true;
    // A flash time of zero or less means a steady cursor.
    const int period = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    if (period > 0 && hasFocus())
        blink_.start(period, this);
    else
        blink_.stop();
    repaint_cursor();
}

void ConsoleView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == blink_.timerId()) {
        blink_on_ = !blink_on_;
        repaint_cursor();
    } else if (event->timerId() == autoscroll_.timerId()) {
        autoscroll();
    } else {
        TextView::timerEvent(event);
    }
}

void ConsoleView::focusInEvent(QFocusEvent* event) {
    TextView::focusInEvent(event);
    restart_blink();
}

void ConsoleView::focusOutEvent(QFocusEvent* event) {
    TextView::focusOutEvent(event);
    blink_.stop();
    repaint_cursor();
}

// ---- keys and input methods -------------------------------------------------------------

template <class F>
void ConsoleView::follow_cursor(F&& action) {
    const int position = cursor_position(), anchor = anchor_position();
    const int revision = document()->revision();
    action();
    if (cursor_position() != position || anchor_position() != anchor || document()->revision() != revision)
        ensure_cursor_visible();
}

void ConsoleView::keyPressEvent(QKeyEvent* event) {
    if (whole_text_key(event) || move_by_rows(event) || move_by_characters(event) || move_by_words(event)) {
        typing_ = {};
    } else if (log_selection_ && edits_text(*event)) {
        // (The key guard brings the cursor to the input first; without it, nothing of
        // the log is edited.)
        typing_ = {};
        event->accept();
    } else if (!isReadOnly() && inserts_text(*event)) {
        type_text(event);
    } else {
        typing_ = {};
        // The editor's moves know only its document: from the log, they start at its start.
        if (log_selection_ && editor_moves(*event)) place_selection(log_chars(), log_chars());
        TextView::keyPressEvent(event);
        // As the editor does: every key it takes brings the cursor on screen, except
        // selecting all and copying.
        if (event->isAccepted() && !event->matches(QKeySequence::SelectAll) &&
            !event->matches(QKeySequence::Copy))
            ensure_cursor_visible();
    }
    restart_blink();
}

void ConsoleView::type_text(QKeyEvent* event) {
    // The character goes in here rather than through the editor's key handling, which
    // measures the cursor's new place on the paragraph's own layout (analysing the whole
    // paragraph: milliseconds a key in a line of a megabyte). Inside an edit block the
    // editor's cursor leaves that measuring until it is asked. The block joins the one of
    // the character typed just before, as the editor joins characters typed one after
    // another into one step of undo. The editor's cursor moves with the text inserted at
    // its place, as the cursor that inserts it does.
    QTextDocument* doc = document();
    QTextCursor edit = textCursor();
    // (A cursor moves with text inserted at its place: the numbers are taken now.)
    const int position = edit.position();
    const bool selected = edit.hasSelection();
    const bool joins = !selected && typing_.revision == doc->revision() && typing_.position == position &&
                       typing_.undo_steps == doc->availableUndoSteps();
    follow_cursor([&] {
        if (joins)
            edit.joinPreviousEditBlock();
        else
            edit.beginEditBlock();
        edit.insertText(event->text());
        edit.endEditBlock();
    });
    event->accept();
    const QTextCursor after = textCursor();
    // Only a plain insertion at the cursor may be joined by the next character.
    if (!selected && !after.hasSelection() && after.position() == position + event->text().size())
        typing_ = {doc->revision(), after.position(), doc->availableUndoSteps()};
    else
        typing_ = {};
}

void ConsoleView::move_cursor_to(int position, bool keep_anchor) {
    set_selection(keep_anchor ? anchor_position() : position, position);
}

void ConsoleView::doSetTextCursor(const QTextCursor& cursor) {
    // A text cursor is the document's: a selection kept in the log gives way to it.
    if (log_selection_ && !placing_) {
        log_selection_.reset();
        viewport()->update();
    }
    TextView::doSetTextCursor(cursor);
    ensure_cursor_visible();
}

bool ConsoleView::move_by_rows(QKeyEvent* event) {
    const bool home = event->matches(QKeySequence::MoveToStartOfLine);
    const bool end = event->matches(QKeySequence::MoveToEndOfLine);
    const bool select_home = event->matches(QKeySequence::SelectStartOfLine);
    const bool select_end = event->matches(QKeySequence::SelectEndOfLine);
    const bool page_up = event->matches(QKeySequence::MoveToPreviousPage);
    const bool page_down = event->matches(QKeySequence::MoveToNextPage);
    const bool select_page_up = event->matches(QKeySequence::SelectPreviousPage);
    const bool select_page_down = event->matches(QKeySequence::SelectNextPage);
    const bool keep = select_home || select_end || select_page_up || select_page_down;
    const int position = cursor_position();
    if (home || select_home || end || select_end) {
        // The row's start and end, in the log or in the document.
        int line_position = 0, row_start = 0, row_end = 0;
        bool wraps = false;
        if (position < log_chars()) {
            const int line = static_cast<int>(log_.line_at(position));
            line_position = static_cast<int>(log_.line_start(line));
            const int row = log_rows_->row_of(line, position - line_position);
            row_start = log_rows_->row_start(line, row);
            row_end = log_rows_->row_end(line, row);
            wraps = row + 1 < log_rows_->rows_in(line);
        } else {
            const QTextBlock block = document()->findBlock(position - log_chars());
            line_position = log_chars() + block.position();
            const int row = layout_->row_of(block, position - line_position);
            row_start = layout_->row_start(block, row);
            row_end = layout_->row_end(block, row);
            wraps = row + 1 < layout_->row_count(block);
        }
        if (home || select_home) {
            move_cursor_to(line_position + row_start, keep);
            return true;
        }
        // The end of the row. A row that wraps ends where the next one starts, and the
        // cursor there shows on the next row: it stops before the row's last character
        // (the blank the row broke at, as the editor does it).
        if (wraps && row_end > row_start) --row_end;
        move_cursor_to(line_position + row_end, keep);
        return true;
    }
    if (page_up || page_down || select_page_up || select_page_down) {
        // A page of rows, keeping the cursor's place across and on screen.
        const int page = std::max(1, rows_on_screen() - 1) * (page_up || select_page_up ? -1 : 1);
        const QRect at = cursorRect();
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() + page);
        const int target = std::clamp(global_row(position) + page, 0, row_count() - 1);
        const int y = margin() + (target - first_visible_row()) * row_height() + row_height() / 2;
        move_cursor_to(position_at(QPoint(at.left(), y)), keep);
        return true;
    }
    return false;
}

// The text of the line that holds a position, in the log or in the document, and where
// that line starts.
const QString& ConsoleView::line_text_at(int position, int& line_position) const {
    const int chars = log_chars();
    if (position < chars) {
        const int line = static_cast<int>(log_.line_at(position));
        line_position = static_cast<int>(log_.line_start(line));
        return log_rows_->text(line);
    }
    const QTextBlock block = document()->findBlock(position - chars);
    line_position = chars + block.position();
    return layout_->text(block);
}

// The next place for the cursor from a position, one character (with its marks) on or
// back, across the end of a line to the next; found in the text around the position, not
// by analysing the whole paragraph as the editor's cursor does after every edit.
int ConsoleView::step_character(int position, bool forward) const {
    int line_position = 0;
    const QString* text = &line_text_at(position, line_position);
    const int at = position - line_position;
    if (forward && at >= text->size()) return std::min(position + 1, character_count());
    if (!forward && at <= 0) return std::max(0, position - 1);
    // The ends of a window of text count as boundaries: a boundary found there is checked
    // again in a wider window.
    for (qsizetype window = 64;; window *= 4) {
        const qsizetype from = forward ? at : std::max<qsizetype>(0, at - window);
        const qsizetype to = forward ? std::min<qsizetype>(text->size(), at + window) : at;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(*text).mid(from, to - from));
        finder.setPosition(at - from);
        const qsizetype found = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
        const bool at_window_end = forward ? from + found == to && to < text->size() : found == 0 && from > 0;
        if (found >= 0 && !at_window_end) return line_position + static_cast<int>(from + found);
    }
}

bool ConsoleView::move_by_characters(QKeyEvent* event) {
    const bool right = event->matches(QKeySequence::MoveToNextChar);
    const bool left = event->matches(QKeySequence::MoveToPreviousChar);
    const bool select_right = event->matches(QKeySequence::SelectNextChar);
    const bool select_left = event->matches(QKeySequence::SelectPreviousChar);
    if (!right && !left && !select_right && !select_left) return false;
    // As the editor moves: to the right is on in a left-to-right paragraph and back in a
    // right-to-left one; without Shift, a selection first shrinks to its end that way.
    const bool rtl = !log_selection_ && textCursor().block().textDirection() == Qt::RightToLeft;
    const bool forward = (right || select_right) != rtl;
    const bool keep = select_right || select_left;
    const int position = cursor_position();
    const int anchor = anchor_position();
    int to = step_character(position, forward);
    if (!keep && position != anchor) to = forward ? std::max(position, anchor) : std::min(position, anchor);
    set_selection(keep ? anchor : to, to);
    if (keep) set_primary_selection();
    return true;
}

// Ctrl+Left and Ctrl+Right (with Shift or not) where the editor cannot take them: from a
// place in the log, back from the start of the document into the log, or with a selection
// held in the log. Elsewhere the editor's own word moves stay, as the input has always had.
bool ConsoleView::move_by_words(QKeyEvent* event) {
    const bool right = event->matches(QKeySequence::MoveToNextWord);
    const bool left = event->matches(QKeySequence::MoveToPreviousWord);
    const bool select_right = event->matches(QKeySequence::SelectNextWord);
    const bool select_left = event->matches(QKeySequence::SelectPreviousWord);
    if (!right && !left && !select_right && !select_left) return false;
    const bool forward = right || select_right;
    const int position = cursor_position();
    const int chars = log_chars();
    if (!log_selection_ && position > chars) return false;
    if (!log_selection_ && position == chars && forward) return false;
    const bool keep = select_right || select_left;
    const int to = step_word(position, forward);
    set_selection(keep ? anchor_position() : to, to);
    if (keep) set_primary_selection();
    return true;
}

int ConsoleView::step_word(int position, bool forward) const {
    int line_position = 0;
    const QString& text = line_text_at(position, line_position);
    const auto in_view = [&](qsizetype at) { return line_position + static_cast<int>(at); };
    qsizetype at = position - line_position;
    const auto kind = [&](qsizetype i) { return text[i].isSpace() ? 0 : is_word_char(text[i]) ? 1 : 2; };
    if (forward) {
        // Over the word (or the run of other signs) the cursor is in, then the blanks after it;
        // at a line's end, to the start of the next line.
        if (at >= text.size()) return std::min(position + 1, character_count());
        const int k = kind(at);
        if (k != 0)
            while (at < text.size() && kind(at) == k) ++at;
        while (at < text.size() && kind(at) == 0) ++at;
        return in_view(at);
    }
    // Back over the blanks before the cursor, then to the start of the word before them; at
    // a line's start, to the end of the line before.
    if (at <= 0) return std::max(0, position - 1);
    while (at > 0 && kind(at - 1) == 0) --at;
    if (at > 0) {
        const int k = kind(at - 1);
        while (at > 0 && kind(at - 1) == k) --at;
    }
    return in_view(at);
}

void ConsoleView::inputMethodEvent(QInputMethodEvent* event) {
    follow_cursor([&] { TextView::inputMethodEvent(event); });
}

QVariant ConsoleView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImCursorRectangle:
            return QRectF(cursorRect());
        case Qt::ImAnchorRectangle:
            return QRectF(position_rect(anchor_position()));
        default:
            return TextView::inputMethodQuery(query);
    }
}

// ---- pasting and dropping --------------------------------------------------------------

bool ConsoleView::canInsertFromMimeData(const QMimeData* source) const {
    return !pasted_text(source).isEmpty();
}

void ConsoleView::insertFromMimeData(const QMimeData* source) {
    // Every way text comes in from outside (the paste key, the menu, the middle button, a
    // drop) passes here, with the cursor where it would go. Only plain text goes in, handed
    // to the editor in a mime data of its own: the editor reads the first of the formats an
    // owner offers without looking whether there is one, so an empty clipboard (nothing owns
    // it, or its owner offers no target) would crash it, and an owner that offers markdown
    // or HTML first would have its text rewritten. Nothing to paste changes nothing.
    const QString text = pasted_text(source);
    if (text.isEmpty() || isReadOnly()) return;
    if (edit_guard_) edit_guard_();
    if (log_selection_) return;  // nothing of the log is edited
    QMimeData plain;
    plain.setText(text);
    TextView::insertFromMimeData(&plain);
    ensure_cursor_visible();
}

void ConsoleView::edit_from_outside(int from, int to, const QString& text) {
    if (isReadOnly()) return;
    place_selection(from, to);
    if (edit_guard_) edit_guard_();
    // Nothing of the log is edited (the guard brings the selection to the input).
    if (log_selection_) return;
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    ensure_cursor_visible();
}

void ConsoleView::dropEvent(QDropEvent* event) {
    // Ends the editor's drag state (its scrolling near the edges) without its drop, which
    // finds the place by its own layout.
    QDragLeaveEvent leave;
    TextView::dragLeaveEvent(&leave);
    if (isReadOnly() || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    move_cursor_to(position_at(event->position().toPoint()), false);
    insertFromMimeData(event->mimeData());
    event->acceptProposedAction();
    setFocus(Qt::MouseFocusReason);
}

void ConsoleView::contextMenuEvent(QContextMenuEvent* event) {
    // The editor's menu, shown here so that what its actions do is followed on screen.
    const std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    if (!menu) return;
    // Its cut and delete remove the selection: they go through the guard first, as the
    // keys that do the same do. (Its paste passes insertFromMimeData and the guard there.)
    for (QAction* action : menu->actions()) {
        // Its copy and select-all know only the document: here they take the whole text.
        if (action->objectName() == QLatin1String("edit-copy") ||
            action->objectName() == QLatin1String("select-all")) {
            const bool copy = action->objectName() == QLatin1String("edit-copy");
            if (copy) action->setEnabled(has_selection());
            QObject::disconnect(action, &QAction::triggered, editor_, nullptr);
            QObject::connect(action, &QAction::triggered, this, [this, copy] {
                if (copy)
                    copy_selection();
                else
                    select_all_text();
            });
            continue;
        }
        const bool cut = action->objectName() == QLatin1String("edit-cut");
        if (!cut && action->objectName() != QLatin1String("edit-delete")) continue;
        // (A selection in the log is the view's: the editor's cursor holds none.)
        if (log_selection_) action->setEnabled(has_selection() && !isReadOnly());
        QObject::disconnect(action, &QAction::triggered, editor_, nullptr);
        QObject::connect(action, &QAction::triggered, this, [this, cut] {
            if (edit_guard_) edit_guard_();
            if (cut) {
                this->cut();
            } else {
                QTextCursor selection = textCursor();
                selection.removeSelectedText();
                setTextCursor(selection);
            }
        });
    }
    follow_cursor([&] { menu->exec(event->globalPos()); });
}

// ---- the mouse --------------------------------------------------------------------------

void ConsoleView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint();
    const int position = position_at(pos);
    if (since_double_click_.isValid() &&
        since_double_click_.elapsed() < QApplication::doubleClickInterval() &&
        (pos - double_click_pos_).manhattanLength() < QApplication::startDragDistance()) {
        // A third click: the whole line, with its line break.
        since_double_click_.invalidate();
        const int line = line_of(position);
        const int start = line_start(line);
        set_selection(start, start + line_length(line) + (line + 1 < line_count() ? 1 : 0));
        set_primary_selection();
        return;
    }
    set_selection(event->modifiers() & Qt::ShiftModifier ? anchor_position() : position, position);
    dragging_ = true;
    last_drag_pos_ = pos;
}

void ConsoleView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    drag_to(event->position().toPoint());
}

void ConsoleView::drag_to(QPoint pos) {
    last_drag_pos_ = pos;
    const bool outside = pos.y() < 0 || pos.y() >= viewport()->height();
    if (outside && !autoscroll_.isActive())
        autoscroll_.start(autoscroll_ms, this);
    else if (!outside)
        autoscroll_.stop();
    const QPoint inside(pos.x(), std::clamp(pos.y(), 0, viewport()->height() - 1));
    set_selection(anchor_position(), position_at(inside));
}

void ConsoleView::autoscroll() {
    const int y = last_drag_pos_.y();
    const int beyond = y < 0 ? -y : y - viewport()->height() + 1;
    if (!dragging_ || beyond <= 0) {
        autoscroll_.stop();
        return;
    }
    const int rows = 1 + beyond / row_height();
    verticalScrollBar()->setValue(verticalScrollBar()->value() + (y < 0 ? -rows : rows));
    drag_to(last_drag_pos_);
}

void ConsoleView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) {
        if (dragging_) {
            dragging_ = false;
            autoscroll_.stop();
            set_primary_selection();
        }
        return;
    }
    if (event->button() == Qt::MiddleButton && !isReadOnly()) {
        // The primary selection goes in where the middle button was released, as the
        // clipboard does at the cursor: through insertFromMimeData and its guard.
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard->supportsSelection()) return;
        const QMimeData* data = clipboard->mimeData(QClipboard::Selection);
        if (!data || !canInsertFromMimeData(data)) return;
        move_cursor_to(position_at(event->position().toPoint()), false);
        insertFromMimeData(data);
    }
}

void ConsoleView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    select_word_at(position_at(event->position().toPoint()));
    // A jitter of the hand after the double click must not shrink the word.
    dragging_ = false;
    since_double_click_.start();
    double_click_pos_ = event->position().toPoint();
    set_primary_selection();
}

void ConsoleView::select_word_at(int position) {
    // A run of letters, digits and underscores; on anything else, a run of blanks or the
    // one character.
    const int line = line_of(position);
    const int line_position = line_start(line);
    const QString& text = line < log_lines()
                              ? log_rows_->text(line)
                              : layout_->text(document()->findBlockByNumber(line - log_lines()));
    int at = position - line_position;
    if (text.isEmpty()) return;
    if (at >= text.size()) at = static_cast<int>(text.size()) - 1;
    auto same_kind = [](QChar a, QChar b) {
        if (is_word_char(a)) return is_word_char(b);
        if (a.isSpace()) return b.isSpace();
        return false;
    };
    const QChar c = text[at];
    int from = at, to = at + 1;
    while (from > 0 && same_kind(c, text[from - 1])) --from;
    while (to < text.size() && same_kind(c, text[to])) ++to;
    set_selection(line_position + from, line_position + to);
}

void ConsoleView::set_primary_selection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!has_selection() || !clipboard->supportsSelection()) return;
    clipboard->setMimeData(createMimeDataFromSelection(), QClipboard::Selection);
}

}  // namespace corvane
