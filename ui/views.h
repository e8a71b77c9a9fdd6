// The two text views. Neither needs signals of its own, so neither carries Q_OBJECT.
#pragma once

#include "app/dual_window_console.h"

#include <QPlainTextEdit>
#include <QString>
#include <QVector>

namespace corvane {

// Shared look: word wrap, the fixed font, lime on black, the scroll bar always shown, and
// a size hint of 80 columns by 24 lines of that font.
class TextView : public QPlainTextEdit {
public:
    explicit TextView(QWidget* parent);
    QSize sizeHint() const override;
    void scroll_to_end();
    void set_colours(const QColor& text, const QColor& background);
};

// The read-only output view. Appends are buffered and flushed in one edit: before anything
// reads the text, before painting, and when the event loop gets to it.
class OutputView : public TextView {
public:
    explicit OutputView(QWidget* parent);
    ~OutputView() override;

    void append_line(const QString& text, LineTag tag);
    void flush();
    bool has_pending() const { return !pending_.isEmpty(); }
    // Replaces the whole text, without tags.
    void replace_all(const QString& text);
    // The console's output log was replaced. Stand-in until this view paints the log: the
    // console's readers take the text from the log itself.
    void text_replaced() {}
    // Bumped by every change of the text; snapshots compare it.
    quint64 generation() const { return generation_; }
    LineTag tag_of_block(int block) const;

protected:
    bool viewportEvent(QEvent* event) override;

private:
    struct Run {
        LineTag tag;
        qsizetype end;  // offset in pending_ just past the run's text
    };
    QString pending_;
    QVector<Run> runs_;
    bool flush_posted_ = false;
    quint64 generation_ = 0;
};

// The editable console view.
class ConsoleView : public TextView {
public:
    explicit ConsoleView(QWidget* parent);
};

// Key handlers of the console view, run before the view's own key handling.
class ConsoleKeyFilter : public QObject {
public:
    explicit ConsoleKeyFilter(DualWindowConsole* console, QObject* parent)
        : QObject(parent), console_(console) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DualWindowConsole* console_;
};

}  // namespace corvane
