// History search (Ctrl+R in the console view): a bar at the foot of the console window
// takes the text typed, and the input line shows the newest entered line that holds it;
// Ctrl+R again goes to the next older one. Enter runs the entry shown as if typed, Escape
// gives the input line back as it was, and Left, Right, Home or End take the entry into the
// input line to edit it; each closes the bar. A screen reader hears each entry found.
// Threads: the UI thread only, like the views.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace corvane {

class LineStore;

class HistorySearch : public QWidget {
public:
    // What the bar works on: the entered lines (oldest first), the input line, the line's
    // run, the screen reader's ear; the view gets the focus back and the keys that take the
    // entry into it.
    struct Hooks {
        std::function<const LineStore&()> history;
        std::function<QString()> input;
        std::function<void(const QString&)> show;
        std::function<void()> run;
        std::function<void(const QString&)> announce;
        QPointer<QWidget> view;
    };
    HistorySearch(Hooks hooks, QWidget* parent);

    // Ctrl+R: opens the bar, or, open, goes to the next older entry that holds the text.
    void open();
    bool is_open() const { return isVisible(); }
    // The entry shown (an index into the history), -1 before one is found.
    qsizetype found() const { return found_; }
    QLineEdit* field() const { return field_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Finds the newest entry before `before` that holds the text and shows it.
    void search(qsizetype before);
    void close_bar();

    Hooks hooks_;
    QLabel* label_ = nullptr;
    QLineEdit* field_ = nullptr;
    QString saved_input_;
    qsizetype found_ = -1;
};

}  // namespace corvane
