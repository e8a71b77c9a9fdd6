// The console view and the look it shares with the output view (ui/output_view.h).
// Neither needs signals of its own, so neither carries Q_OBJECT.
#pragma once

#include "core/output_log.h"
#include "ui/input_line.h"
#include "ui/output_view.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class LineAnnouncer;

// Shared look: word wrap, the fixed font, lime on black, the vertical scroll bar always
// shown and never one across, and a size hint of 80 columns by 24 lines of that font.
class TextView : public QPlainTextEdit {
public:
    explicit TextView(QWidget* parent);
    QSize sizeHint() const override;
    void scroll_to_end();
    void recolor(const QColor& text, const QColor& background);

protected:
    // The font is fixed: Ctrl with the wheel scrolls as the wheel alone does.
    void wheelEvent(QWheelEvent* event) override;
};

class ConsoleLayout;
class ConsoleLogRows;

// The editable console view. Everything before the input start is the program's and never
// changes, so the lines before the last line break the program wrote are kept as a log of
// rows (core/output_log.h: a few bytes a line, where a block of the editor's document costs
// near a kilobyte), and the editor underneath keeps only the rest: the prompt and the input
// line (or a reply's prompt and reply) with the cursor, the keys, the clipboard and undo.
// The view breaks both into rows itself (ui/console_log_rows.h, ui/console_layout.h),
// paints them, scrolls by rows and turns points into positions and back
// (ui/console_paint.cpp), so that a line of any length wraps at the edge and costs only
// the rows an edit touches. Positions of the view count the log's characters first, then
// the document's; its lines, the log's lines first. A selection may reach into the log;
// the editor then holds a bare cursor and the view the selection (ui/console_text.cpp).
// It draws its own insertion cursor, in a color of its own: the toolkit's cursor inverts
// the pixels under it, which on black is always white.
class ConsoleView : public TextView {
public:
    explicit ConsoleView(QWidget* parent);
    ~ConsoleView() override;
    void set_cursor_color(const QColor& color);
    QColor cursor_color() const { return cursor_color_; }
    // Reads the output of each typed line to a screen reader (ui/line_announcer.h).
    LineAnnouncer* announcer() const { return announcer_; }
    // Runs before an edit that no key brings (text from the clipboard, the primary
    // selection or a drop; the menu's cut and delete), with the text cursor and selection
    // where the edit would act; it may move the cursor or shrink the selection.
    void set_edit_guard(std::function<void()> guard) { edit_guard_ = std::move(guard); }
    // An edit that assistive technology asks for: [from, to) becomes the text, through the
    // edit guard, as a paste over that selection would.
    void edit_from_outside(int from, int to, const QString& text);

    // ---- the log: the lines before the document's ----
    const OutputLog& log() const { return log_; }
    int log_chars() const { return static_cast<int>(log_.size()); }
    int log_lines() const { return static_cast<int>(log_.line_count()) - 1; }
    // The document's text up to its last line break goes to the log (the program has just
    // written a line break at the end). The cursor and a selection stay where they were.
    void commit_lines();

    // ---- the whole text, in view positions ----
    int character_count() const;
    QString plain_text() const;
    QString text(int from, int to) const;
    int line_count() const;
    int line_of(int position) const;  // from 0
    int line_start(int line) const;
    int line_length(int line) const;  // without its line break
    // A stored position resolved against the text (line from 1; a column past its line's
    // end is that end, a line past the last is the end of the text), and back.
    int position_of(TextPosition p) const;
    TextPosition text_position(int position) const;
    TextPosition end_text_position() const;
    // The insertion cursor and the other end of the selection.
    int cursor_position() const;
    int anchor_position() const;
    bool has_selection() const { return cursor_position() != anchor_position(); }
    int selection_start() const { return std::min(cursor_position(), anchor_position()); }
    int selection_end() const { return std::max(cursor_position(), anchor_position()); }
    QString selected_text() const;
    // Selects from the anchor to the cursor (equal: a bare cursor), anywhere in the text;
    // brings the cursor on screen.
    void set_selection(int anchor, int position);
    void select_all_text();
    // Copies the selection to the clipboard.
    void copy_selection();
    // Runs after every move of the cursor or change of the selection, in the log too.
    void set_cursor_listener(std::function<void()> listener) { cursor_listener_ = std::move(listener); }

    // Geometry in viewport coordinates, from the view's own rows. The editor's functions
    // of the same names, which know only its own layout (left empty here), are hidden: a
    // text cursor's position is one of the document's.
    QRect position_rect(int position) const;
    QRect cursorRect(const QTextCursor& cursor) const;
    QRect cursorRect() const;
    QTextCursor cursorForPosition(const QPoint& pos) const;
    // The view position under a point of the viewport.
    int position_at_point(QPoint viewport_pos) const { return position_at(viewport_pos); }

    // Rows: each line is one or more rows; rows are counted from the top of the text.
    int row_count() const;
    QStringList row_texts(int line) const;
    int first_visible_row() const;
    // Full rows the viewport shows.
    int rows_on_screen() const;
    int row_height() const;
    // Scrolls just enough for the insertion cursor's row to be on screen.
    void ensure_cursor_visible();
    // Marks the lines [first, last] (from 0) with a bar in the left margin (none when
    // first < 0), and scrolls the first of them on screen when asked.
    void set_marked_blocks(int first, int last, bool scroll_there);
    std::pair<int, int> marked_blocks() const { return marked_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    // Every setTextCursor: the cursor set is brought on screen, as the editor did.
    void doSetTextCursor(const QTextCursor& cursor) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int margin() const;
    int position_at(QPoint viewport_pos) const;
    int global_row(int position) const;
    // The view position where a row starts.
    int row_start_position(int row) const;
    // Places the cursor and selection without bringing it on screen.
    void place_selection(int anchor, int position);
    // The editor's own selection, in positions of its document, set by the view itself.
    void select_in_document(int anchor, int position);
    void selection_moved();
    // Keys the view answers itself because they reach into the log: select all, copy, the
    // start and end of the text.
    bool whole_text_key(QKeyEvent* event);
    void update_scroll_range();
    void type_text(QKeyEvent* event);
    // Home, End, Page Up and Page Down (with Shift or not) move by the view's rows.
    bool move_by_rows(QKeyEvent* event);
    // Left and Right (with Shift or not) move by characters with their marks.
    bool move_by_characters(QKeyEvent* event);
    int step_character(int position, bool forward) const;
    // Ctrl+Left and Ctrl+Right where the editor cannot take them (a place in the log).
    bool move_by_words(QKeyEvent* event);
    int step_word(int position, bool forward) const;
    const QString& line_text_at(int position, int& line_position) const;
    void move_cursor_to(int position, bool keep_anchor);
    // Runs an edit or move of the editor and scrolls to the cursor when it moved or the
    // text changed.
    template <class F>
    void follow_cursor(F&& action);
    void drag_to(QPoint viewport_pos);
    void autoscroll();
    void select_word_at(int position);
    void set_primary_selection() const;
    void paint_rows(QPainter& painter, const QRect& area);

    QRect cursor_area() const;
    bool cursor_shown() const;
    // Shows the cursor at once and starts its blinking over, as after every edit or move.
    void restart_blink();
    void repaint_cursor();

    ConsoleLayout* layout_ = nullptr;
    OutputLog log_;
    std::unique_ptr<ConsoleLogRows> log_rows_;
    // (anchor, cursor) while either lies in the log; the editor then holds a bare cursor at
    // the document's start.
    std::optional<std::pair<int, int>> log_selection_;
    bool placing_ = false;  // the view itself moves the editor's cursor
    std::function<void()> cursor_listener_;
    QObject* editor_ = nullptr;  // the editor's editing part, whose timers are not wanted
    std::function<void()> edit_guard_;
    QColor cursor_color_;
    QBasicTimer blink_;
    bool blink_on_ = true;
    QRect painted_cursor_;  // where the cursor was last drawn, to clear it when it moves
    LineAnnouncer* announcer_ = nullptr;
    std::pair<int, int> marked_{-1, -1};

    bool dragging_ = false;
    QPoint last_drag_pos_;
    QBasicTimer autoscroll_;
    QElapsedTimer since_double_click_;  // a third click soon after selects the line
    QPoint double_click_pos_;
    // The document as a typed character left it, so that the next one joins its undo step.
    struct Typing {
        int revision = -1;
        int position = -1;
        int undo_steps = -1;
    } typing_;
};

}  // namespace corvane
