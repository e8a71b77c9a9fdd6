// The console view and the look it shares with the output view (ui/output_view.h).
// Neither needs signals of its own, so neither carries Q_OBJECT.
#pragma once

#include "ui/output_view.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <functional>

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

// The editable console view. The editor underneath keeps the text, the cursor, the keys,
// the clipboard and undo; the view breaks the text into rows itself (ui/console_layout.h),
// paints them, scrolls by rows and turns points into positions and back
// (ui/console_paint.cpp), so that a line of any length wraps at the edge and costs only
// the rows an edit touches. It draws its own insertion cursor, in a color of its own: the
// toolkit's cursor inverts the pixels under it, which on black is always white.
class ConsoleView : public TextView {
public:
    explicit ConsoleView(QWidget* parent);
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

    // Geometry in viewport coordinates, from the view's own rows. These hide the editor's
    // functions of the same names, which know only its own layout, left empty here.
    QRect cursorRect(const QTextCursor& cursor) const;
    QRect cursorRect() const;
    QTextCursor cursorForPosition(const QPoint& pos) const;

    // Rows: each block of the document is one or more rows; rows are counted from the top
    // of the document.
    int row_count() const;
    QStringList row_texts(int block_number) const;
    int first_visible_row() const;
    // Full rows the viewport shows.
    int rows_on_screen() const;
    int row_height() const;
    // Scrolls just enough for the insertion cursor's row to be on screen.
    void ensure_cursor_visible();
    // Marks the blocks [first, last] with a bar in the left margin (none when first < 0),
    // and scrolls the first of them on screen when asked.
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
    // Every setTextCursor: the cursor set is brought on screen, as the editor did.
    void doSetTextCursor(const QTextCursor& cursor) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int margin() const;
    int position_at(QPoint viewport_pos) const;
    int global_row(int position) const;
    void update_scroll_range();
    void type_text(QKeyEvent* event);
    // Home, End, Page Up and Page Down (with Shift or not) move by the view's rows.
    bool move_by_rows(QKeyEvent* event);
    // Left and Right (with Shift or not) move by characters with their marks.
    bool move_by_characters(QKeyEvent* event);
    int step_character(int position, bool forward) const;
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
