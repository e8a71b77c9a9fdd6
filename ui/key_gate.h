// The one gate every key of the console passes, in three stages, whatever the state:
//
//  1. The screen reader hears the key first (ScreenReaderKeys, asked from the application's
//     notify before any event filter, app/entry.cpp); a key it consumes goes no further.
//  2. While a line runs, the rows of `while_running` say what may act at once; every other
//     key and click is held with its window until the line has ended (LineWait, which asks
//     this stage before it holds anything).
//  3. The console view's key table: a row a key with its action (Enter, Up, Down, Tab),
//     tried in order, and last the guard that every other key passes before the view's own
//     handling.
//
// To make a key act while a line runs, add a row to the second stage; to give a key an
// action in the console view, add a row to the key table (app/console_windows.cpp fills
// both). Threads: the UI thread only.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QEvent;
class QKeyEvent;
class QWindow;

namespace corvane {

// What the second stage does with an input event that comes while a line runs.
enum class WhileRunning {
    hold,  // kept, and delivered once the line has ended (what no row takes)
    pass,  // goes on now, to its window and then the third stage
    taken  // the row has acted on it; it goes no further
};

struct WhileRunningRow {
    const char* what;  // what the row lets through, for the reader of the table
    // Asked for every key and click that comes while a line runs, with the window-system
    // window it was meant for; the first row that does not say `hold` decides.
    std::function<WhileRunning(QWindow* window, QEvent* event)> verdict;
};

struct KeyRow {
    const char* what;
    std::function<bool(const QKeyEvent& key)> matches;
    // True when the key is done with, false when it goes on to the view's own handling.
    std::function<bool(QKeyEvent* key)> action;
};

// Matchers for the key table: the key itself, whatever modifiers are held (as Enter, Up
// and Down have always been taken).
bool is_enter(const QKeyEvent& key);
bool is_up(const QKeyEvent& key);
bool is_down(const QKeyEvent& key);
bool is_tab(const QKeyEvent& key);
// Ctrl+C exactly (no Shift, no Alt), on the main keys or the keypad.
bool is_ctrl_c(const QKeyEvent& key);
bool is_ctrl_r(const QKeyEvent& key);
bool is_ctrl_d(const QKeyEvent& key);
// Ctrl+F, the find bar's key (QKeySequence::Find).
bool is_find(const QKeyEvent& key);

// Stages 2 and 3 (stage 1 is application-wide, see above). Installed on the console view,
// whose keys it sees before the view does.
class KeyGate : public QObject {
public:
    explicit KeyGate(QObject* parent) : QObject(parent) {}

    // ---- stage 2: while a line runs ----
    void add_while_running(WhileRunningRow row) { while_running_.push_back(std::move(row)); }
    WhileRunning while_running(QWindow* window, QEvent* event) const;

    // ---- stage 3: the console view's keys ----
    void add_key(KeyRow row) { keys_.push_back(std::move(row)); }
    // Every key no row takes, and text an input method commits (null then).
    void set_guard(std::function<bool(QKeyEvent* key)> guard) { guard_ = std::move(guard); }
    // Writes a failure that escaped an action where the user sees it.
    void set_report_error(std::function<void(const QString&)> report) { report_error_ = std::move(report); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool dispatch(QKeyEvent* key);

    std::vector<WhileRunningRow> while_running_;
    std::vector<KeyRow> keys_;
    std::function<bool(QKeyEvent*)> guard_;
    std::function<void(const QString&)> report_error_;
};

}  // namespace corvane
