// The find bar at the foot of the output window: a field the screen reader knows as "Find"
// and the count of matches ("3 of 120"). It searches the output log as the text is typed,
// from the newest output back (core/output_search.h, a slice at a time between events, so
// that ten million lines never hold up a frame), selects the match found in the output view
// and scrolls it into view, and has the view mark the other matches it shows. Enter or F3
// goes to the next older match, Shift+Enter or Shift+F3 to the next newer one, wrapping at
// the ends; Escape closes the bar and gives the focus back, the match still selected.
//
// Threads: the UI thread only.
#pragma once

#include "core/output_search.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QTimer;

namespace corvane {

class LineAnnouncer;
class OutputView;

class FindBar : public QWidget {
public:
    // The view outlives the bar (both are the output window's).
    FindBar(OutputView* view, QWidget* parent);

    // Shows the bar with the focus in its field, its text selected; `from` (where Ctrl+F was
    // pressed; else the widget that has the focus) gets it back when the bar closes.
    void open(QWidget* from = nullptr);
    // Hides it, takes the marks away and gives the focus back; the match stays selected.
    void close_bar();
    bool is_open() const { return isVisible(); }
    // The last match shown still stands selected in the output view, the bar open or not.
    bool match_selected() const;

    // Moves to the next older match (Enter, F3) or the next newer one (Shift+Enter, Shift+F3).
    void go_older();
    void go_newer();

    void recolor(const QColor& text, const QColor& background);

    // What the bar shows, for the tests.
    QLineEdit* field() const { return field_; }
    QString count_text() const;
    const OutputSearch& search() const { return search_; }
    // What a screen reader was told last (the row of the match and the count).
    QString said() const { return said_; }
    // Works the search off at once, as the event loop would between events.
    void finish();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Want { nothing, newest, older, newer, oldest };
    void text_edited();
    void output_changed();
    void work();
    void settle();
    void show_match(qsizetype k, bool wrapped);
    void update_count();

    OutputView* view_;
    OutputSearch search_;
    QLineEdit* field_;
    QLabel* count_;
    LineAnnouncer* announcer_;
    QTimer* timer_;
    QPointer<QWidget> focus_before_;

    qsizetype current_ = -1;  // offset of the match shown, or -1
    // Where the last match shown was selected; kept when the bar closes, as the selection is.
    qsizetype shown_from_ = -1, shown_to_ = -1;
    Want want_ = Want::nothing;
    bool wrapped_ = false;
    QString said_;
};

}  // namespace corvane
