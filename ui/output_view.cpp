#include "ui/views.h"

#include <QEvent>
#include <QFontDatabase>
#include <QMetaObject>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace corvane {

namespace {

// Output is flushed at the latest once this much is pending, so a line that prints
// millions of lines never holds its whole output twice.
constexpr qsizetype flush_threshold = 1 << 20;

QFont console_font() {
    QFont font(QStringLiteral("Consolas"), 11);
    if (!QFontDatabase::hasFamily(QStringLiteral("Consolas"))) {
        // Same size, any monospace face the system has.
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(11);
    }
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

}  // namespace

TextView::TextView(QWidget* parent) : QPlainTextEdit(parent) {
    setFont(console_font());
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Word boundaries only: the break-anywhere fallback lays out a long unbroken line in
    // quadratic time (a 1 MB word takes most of a minute), while this takes under a second.
    setWordWrapMode(QTextOption::WordWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    set_colours(QColor(QStringLiteral("lime")), QColor(QStringLiteral("black")));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TextView::set_colours(const QColor& text, const QColor& background) {
    // Every colour group, so the view looks the same with or without the focus.
    QPalette pal = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Text, text);
        pal.setColor(group, QPalette::Base, background);
    }
    setPalette(pal);
}

QSize TextView::sizeHint() const {
    const QFontMetrics fm(font());
    const int margin = static_cast<int>(document()->documentMargin()) * 2 + frameWidth() * 2;
    const int width =
        80 * fm.horizontalAdvance(QLatin1Char('0')) + margin + verticalScrollBar()->sizeHint().width();
    const int height = 24 * fm.lineSpacing() + margin;
    return {width, height};
}

void TextView::scroll_to_end() {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

OutputView::OutputView(QWidget* parent) : TextView(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);  // the view is read-only; an undo stack would only cost memory
    // Read-only views select by mouse alone by default; the keyboard should select and copy too.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

OutputView::~OutputView() = default;

void OutputView::append_line(const QString& text, LineTag tag) {
    pending_ += text;
    pending_ += QLatin1Char('\n');
    if (!runs_.isEmpty() && runs_.back().tag == tag)
        runs_.back().end = pending_.size();
    else
        runs_.push_back({tag, pending_.size()});
    if (pending_.size() >= flush_threshold) {
        flush();
        return;
    }
    if (!flush_posted_) {
        flush_posted_ = true;
        QMetaObject::invokeMethod(
            this, [this] { flush(); }, Qt::QueuedConnection);
    }
}

void OutputView::flush() {
    flush_posted_ = false;
    if (pending_.isEmpty()) return;
    QTextDocument* doc = document();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    qsizetype offset = 0;
    for (const Run& run : runs_) {
        const int first = cursor.blockNumber();
        cursor.insertText(pending_.mid(offset, run.end - offset));
        offset = run.end;
        const int last = cursor.blockNumber();  // the new empty line after the run
        QTextBlock block = doc->findBlockByNumber(first);
        const int state = run.tag == LineTag::None ? -1 : static_cast<int>(run.tag);
        for (int n = first; n < last && block.isValid(); ++n, block = block.next()) block.setUserState(state);
        cursor.block().setUserState(-1);
    }
    cursor.endEditBlock();
    pending_.clear();
    runs_.clear();
    ++generation_;
    scroll_to_end();
}

void OutputView::replace_all(const QString& text) {
    // Lines still pending would be replaced the moment they landed.
    pending_.clear();
    runs_.clear();
    setPlainText(text);  // plain text: every line loses its tag
    ++generation_;
}

LineTag OutputView::tag_of_block(int block) const {
    const int state = document()->findBlockByNumber(block).userState();
    return state == 1 ? LineTag::Info : state == 2 ? LineTag::Error : LineTag::None;
}

bool OutputView::viewportEvent(QEvent* event) {
    // What is painted is always the flushed text.
    if (event->type() == QEvent::Paint && has_pending()) flush();
    return TextView::viewportEvent(event);
}

// ---- console operations that write the output view ----------------------------------

void DualWindowConsole::print_output(const QString& text, const QString& type) {
    if (closed_ || !output_text) return;
    const LineTag tag = type == QLatin1String("error")  ? LineTag::Error
                        : type == QLatin1String("info") ? LineTag::Info
                                                        : LineTag::None;
    output_text->append_line(text, tag);
}

void DualWindowConsole::flush_output() const {
    if (output_text) output_text->flush();
}

QString DualWindowConsole::output_plain_text() const {
    if (!output_text) return {};
    output_text->flush();
    return output_text->toPlainText();
}

QStringList DualWindowConsole::output_lines() const {
    QStringList lines = output_plain_text().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

QList<LineTag> DualWindowConsole::output_tags() const {
    QList<LineTag> tags;
    if (!output_text) return tags;
    output_text->flush();
    const int blocks = output_text->document()->blockCount();
    for (int n = 0; n < blocks; ++n) tags.append(output_text->tag_of_block(n));
    if (!tags.isEmpty() && output_text->document()->lastBlock().text().isEmpty()) tags.removeLast();
    return tags;
}

}  // namespace corvane
