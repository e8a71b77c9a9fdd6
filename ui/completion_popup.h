// Tab completion and call tips in the console view: the list of candidates that opens
// under the cursor, and the tip that shows what a call takes under the input line. Both are
// children of the view that never take the focus; the keys reach them through the key gate
// (ui/key_gate.h), whose rows call the operations below. What is offered comes from the
// interpreter (ConsoleCore::complete, ConsoleCore::call_tip), asked only while no line runs.
// Threads: the UI thread only.
#pragma once

#include "core/completion.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;
class QListWidget;

namespace corvane {

class ConsoleView;
class InputLine;

// The text and background of the list and the tip, from the view's colors: the view's own
// where they stand out from each other by at least 4.5:1, else black or white text, the one
// that stands out more from the view's background.
struct PopupColors {
    QColor text;
    QColor background;
};
PopupColors popup_colors(const QColor& view_text, const QColor& view_background);

// What a screen reader hears of the selected entry: "dumps, 2 of 2".
QString spoken_entry(const QString& text, int index, int count);

class CompletionPopup : public QObject {
public:
    struct Sources {
        std::function<Completion(const QString& text_before_cursor)> complete;
        std::function<std::optional<CallTip>(const QString& text_before_cursor)> call_tip;
        // True while nothing is to be read out: keys typed ahead during a line are being
        // handed on, and the line's own read-out, just made, must not be talked over.
        std::function<bool()> quiet;
    };
    CompletionPopup(ConsoleView* view, InputLine* input, Sources sources);

    // Tab: completes the word before the cursor. False when there is nothing to complete,
    // and Tab takes its usual effect.
    bool tab();
    bool list_open() const;
    bool tip_shown() const;
    // While the list is open: Up, Down, Page Up, Page Down move; Enter and Tab insert the
    // selected entry; Escape closes. True for those keys.
    bool list_key(QKeyEvent* key);
    static bool is_list_key(const QKeyEvent& key);
    // Before any other key takes effect: a key that types a word's character or Backspace
    // keeps the list open (it narrows or widens as the input changes); any other closes
    // it. `(` asks for the call tip once it has gone in.
    void before_key(const QKeyEvent* key);
    void close_list();
    void hide_tip();

    QListWidget* list() const { return list_; }
    QLabel* tip() const { return tip_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Text from the input start to the cursor; nullopt when the cursor is before it or a
    // selection is made.
    std::optional<QString> text_before_cursor() const;
    int input_start_position() const;
    void replace_word(int from, const QString& text);
    void open_list(const QStringList& candidates, int word_start);
    void fill_list(const QStringList& shown);
    void select(int row);
    void insert_selected();
    void input_moved();
    void place_list();
    void show_tip(const CallTip& tip);
    void place_tip();
    void apply_colors(QWidget* widget) const;
    void announce(const QString& text) const;

    QPointer<ConsoleView> view_;
    InputLine* input_;
    Sources sources_;
    QListWidget* list_ = nullptr;
    QLabel* tip_ = nullptr;
    QStringList candidates_;
    int word_start_ = -1;   // where the completed word starts in the view's text
    bool editing_ = false;  // the popup's own edits are under way
    bool tip_wanted_ = false;
    qsizetype tip_bracket_ = -1;  // the open bracket of the call the tip is for
};

}  // namespace corvane
