/*
 * Offers completions and call tips over the view by reacting to two things: keys handed in by the
 * caller, and the view's cursorPositionChanged signal. Tab asks for candidates and keeps the full
 * set with the document position of the word's start; every later cursor move filters that set
 * again by the text now between that position and the cursor, and refreshes or drops the tip. The
 * popup's own edits are fenced off by a flag so that they don't start this update halfway through.
 * For a key other than the list's own, before_key must run before the key takes effect, since the
 * cursor move that follows consumes the request it leaves.
 */
#include "ui/completion_popup.h"

#include "ui/input_line.h"
#include "ui/line_announcer.h"
#include "ui/view_look.h"
#include "ui/views.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace corvane {

namespace {

constexpr double min_contrast = 4.5;
// Longer lists scroll: place_list gives the widget the height of at most this many rows.
constexpr int max_rows = 8;

bool types_into_word(const QKeyEvent& key) {
    if (!inserts_text(key)) return false;
    const QChar c = key.text().front();
    // Only the first UTF-16 unit is looked at, so a character outside the basic plane shows up
    // here as a surrogate and is let through as part of a word.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('/') ||
           c == QLatin1Char('-') || c == QLatin1Char('~') || c.isMark() || c.isSurrogate();
}

bool is_backspace(const QKeyEvent& key) {
    // Shift and the keypad flag are ignored, but Ctrl, Alt or Meta with Backspace doesn't count,
    // and before_key then closes the list.
    return key.key() == Qt::Key_Backspace && !(key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
}

}  // namespace

PopupColors popup_colors(const QColor& view_text, const QColor& view_background) {
    if (contrast_ratio(view_text, view_background) >= min_contrast) return {view_text, view_background};
    const QColor black(Qt::black), white(Qt::white);
    // The background is kept in either case; on a tie black wins.
    return {contrast_ratio(black, view_background) >= contrast_ratio(white, view_background) ? black : white,
            view_background};
}

QString spoken_entry(const QString& text, int index, int count) {
    // The index counts from 0 and is spoken from 1, so index 1 of 2 is said as "2 of 2".
    return QStringLiteral("%1, %2 of %3").arg(text).arg(index + 1).arg(count);
}

CompletionPopup::CompletionPopup(ConsoleView* view, InputLine* input, Sources sources)
    : QObject(view), view_(view), input_(input), sources_(std::move(sources)) {
    list_ = new QListWidget(view);
    list_->setObjectName(QStringLiteral("completion_list"));
    list_->setAccessibleName(QStringLiteral("Completions"));
    // A click on a list that took the focus would send FocusOut to the view, and the event filter
    // would close the list before the entry went in.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setUniformItemSizes(true);
    // A plain line in the text color marks the list off from the view's text under it.
    list_->setFrameStyle(QFrame::Box | QFrame::Plain);
    list_->setLineWidth(1);
    list_->hide();
    // The clicked row is made the current one first, because insert_selected takes whatever entry
    // is current.
    QObject::connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        select(list_->row(item));
        insert_selected();
    });
    tip_ = new QLabel(view);
    tip_->setObjectName(QStringLiteral("call_tip"));
    tip_->setAccessibleName(QStringLiteral("Call tip"));
    tip_->setFocusPolicy(Qt::NoFocus);
    // Rich text is needed to mark the current argument, so whatever show_tip puts in from outside
    // has to be escaped.
    tip_->setTextFormat(Qt::RichText);
    tip_->setWordWrap(true);
    tip_->setFrameStyle(QFrame::Box | QFrame::Plain);
    tip_->setLineWidth(1);
    tip_->setMargin(2);
    // Clicks on the tip go through to the view beneath it.
    tip_->setAttribute(Qt::WA_TransparentForMouseEvents);
    tip_->hide();
    QObject::connect(view, &QPlainTextEdit::cursorPositionChanged, this, [this] { input_moved(); });
    view->installEventFilter(this);
}

bool CompletionPopup::eventFilter(QObject* watched, QEvent* event) {
    // The focus going elsewhere (the history search, another window) closes the list: its
    // keys would no longer reach it.
    if (event->type() == QEvent::FocusOut) close_list();
    // The event is only watched, not consumed, so the view still handles its own loss of focus.
    return QObject::eventFilter(watched, event);
}

bool CompletionPopup::list_open() const {
    return list_->isVisible();
}

bool CompletionPopup::tip_shown() const {
    return tip_->isVisible();
}

int CompletionPopup::input_start_position() const {
    return input_->input_start_in_document();
}

// A cursor exactly at the input start gives an empty string, not nullopt.
std::optional<QString> CompletionPopup::text_before_cursor() const {
    if (!view_) return std::nullopt;
    const QTextCursor cursor = view_->textCursor();
    const int start = input_start_position();
    if (cursor.hasSelection() || cursor.position() < start) return std::nullopt;
    QTextCursor region(view_->document());
    region.setPosition(start);
    region.setPosition(cursor.position(), QTextCursor::KeepAnchor);
    // selectedText() separates blocks with U+2029. Swapping it for a newline is one character for
    // one, so an offset in this text plus the input start is still a document position.
    return region.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

void CompletionPopup::replace_word(int from, const QString& text) {
    QTextCursor cursor = view_->textCursor();
    const int to = cursor.position();
    // The edit and setTextCursor both move the cursor, which signals input_moved; with the flag up
    // it returns at once and doesn't filter on a half-made change.
    editing_ = true;
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    view_->setTextCursor(cursor);
    editing_ = false;
}

bool CompletionPopup::tab() {
    if (!view_) return false;
    const std::optional<QString> text = text_before_cursor();
    if (!text) return false;
    const Completion found = sources_.complete(*text);
    const QString word = text->mid(found.start);
    const bool longer = std::any_of(found.candidates.begin(), found.candidates.end(),
                                    [&](const QString& c) { return c.size() > word.size(); });
    if (!longer) return false;  // nothing to complete: Tab types its tab
    // The source counts from the start of the input, the document from its own start: with the
    // input at 120 and a word at offset 6, the word starts at 126. Replacing the word leaves this
    // position valid, as the edit lies after it.
    const int word_start = input_start_position() + static_cast<int>(found.start);
    if (found.candidates.size() == 1) {
        close_list();
        replace_word(word_start, found.candidates.front());
        return true;
    }
    const QString prefix = common_prefix(found.candidates);
    // With "du" typed and "dump" and "dumps" found, the word becomes "dump" and the list opens
    // with both. A common prefix no longer than the word is not inserted, so Tab never shortens
    // what was typed.
    if (prefix.size() > word.size()) replace_word(word_start, prefix);
    open_list(found.candidates, word_start);
    return true;
}

void CompletionPopup::open_list(const QStringList& candidates, int word_start) {
    candidates_ = candidates;
    word_start_ = word_start;
    hide_tip();
    // Called by hand, because the signals from replace_word were ignored. The candidates and the
    // word start must be set before this, as the filter reads both.
    input_moved();  // shows the candidates that the word in the input now begins
}

void CompletionPopup::fill_list(const QStringList& shown) {
    // If the rows are unchanged the list isn't rebuilt, so the selection stays where it was and
    // nothing is read out again.
    bool same = list_->count() == shown.size();
    for (int i = 0; same && i < list_->count(); ++i) same = list_->item(i)->text() == shown[i];
    if (!same) {
        list_->clear();
        list_->addItems(shown);
    }
    apply_colors(list_);
    list_->setFont(view_->font());
    place_list();
    const bool was_open = list_->isVisible();
    list_->show();
    list_->raise();
    if (!same || !was_open) select(0);
}

void CompletionPopup::select(int row) {
    const int count = list_->count();
    if (count == 0) return;
    // Callers may pass a row out of range: Up on row 0 asks for -1 and stays on 0, and a page past
    // the end lands on the last row.
    row = std::clamp(row, 0, count - 1);
    list_->setCurrentRow(row);
    list_->scrollToItem(list_->item(row));
    // The focus stays in the console view, so the entry is said the way a recalled line is.
    announce(spoken_entry(list_->item(row)->text(), row, count));
}

void CompletionPopup::insert_selected() {
    QListWidgetItem* item = list_->currentItem();
    // The start and the text are copied before close_list, which resets word_start_ to -1. The
    // edit then replaces everything from the word's start to the cursor, including letters typed
    // since the list opened.
    const int from = word_start_;
    const QString text = item ? item->text() : QString();
    close_list();
    if (item && view_ && from >= 0) replace_word(from, text);
}

// These are the keys that list_key acts on; the two switches have to be kept in step.
bool CompletionPopup::is_list_key(const QKeyEvent& key) {
    switch (key.key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Escape:
            return true;
        default:
            return false;
    }
}

bool CompletionPopup::list_key(QKeyEvent* key) {
    const int row = list_->currentRow();
    // A page is one row less than fits, so one row stays in sight: a height of 164 with rows of 20
    // gives 8 - 1 = 7. The inner max guards the division, as the size hint is -1 for an empty
    // list.
    const int page = std::max(1, list_->height() / std::max(1, list_->sizeHintForRow(0)) - 1);
    switch (key->key()) {
        case Qt::Key_Up:
            select(row - 1);
            return true;
        case Qt::Key_Down:
            select(row + 1);
            return true;
        case Qt::Key_PageUp:
            select(row - page);
            return true;
        case Qt::Key_PageDown:
            select(row + page);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
            insert_selected();
            return true;
        case Qt::Key_Escape:
            close_list();
            return true;
        default:
            return false;
    }
}

void CompletionPopup::before_key(const QKeyEvent* key) {
    // A null key closes the list like any other key that doesn't type into a word.
    if (list_open() && !(key && (types_into_word(*key) || is_backspace(*key)))) close_list();
    // The bracket isn't in the text yet, so only the wish is noted here; the cursor move it causes
    // makes input_moved ask for the tip.
    if (key && key->text() == QLatin1String("(")) tip_wanted_ = true;
    if (key && key->key() == Qt::Key_Escape) hide_tip();
}

void CompletionPopup::close_list() {
    list_->hide();
    // Hiding alone would not be enough: input_moved fills and shows the list again for as long as
    // candidates are kept.
    candidates_.clear();
    word_start_ = -1;
}

void CompletionPopup::hide_tip() {
    tip_->hide();
    tip_bracket_ = -1;
    tip_wanted_ = false;
}

void CompletionPopup::input_moved() {
    if (editing_ || !view_) return;
    const std::optional<QString> text = text_before_cursor();
    if (!candidates_.isEmpty()) {
        const int cursor = view_->textCursor().position();
        const int input = input_start_position();
        // The word is lost when a selection is made, the cursor goes before its start, or the
        // input now begins after it.
        if (!text || cursor < word_start_ || word_start_ < input) {
            close_list();
        } else {
            const QString word = text->mid(word_start_ - input);
            QStringList shown;
            // Filtering starts from the full set each time, not from the rows on show, so
            // Backspace brings back entries that a longer word had ruled out.
            for (const QString& c : candidates_)
                if (c.startsWith(word, Qt::CaseInsensitive)) shown << c;
            if (shown.isEmpty() || std::any_of(word.begin(), word.end(), [](QChar c) { return c.isSpace(); }))
                close_list();
            else
                fill_list(shown);
        }
    }
    if (tip_shown() || tip_wanted_) {
        // The wish is used up by this one move, whether or not a tip comes of it.
        const bool wanted = std::exchange(tip_wanted_, false);
        const std::optional<CallTip> tip = text ? sources_.call_tip(*text) : std::nullopt;
        // A tip already up follows the cursor only within the same call. Moving to a call with
        // another open bracket hides it, while a typed `(` lets the new call take it over.
        if (!tip || (!wanted && tip->open_bracket != tip_bracket_))
            hide_tip();
        else if (wanted || tip->open_bracket == tip_bracket_)
            show_tip(*tip);
    }
}

void CompletionPopup::show_tip(const CallTip& tip) {
    // Worked out before tip_bracket_ is overwritten, or a tip for a new call would look like the
    // old one and not be read out.
    const bool fresh = !tip_shown() || tip.open_bracket != tip_bracket_;
    tip_bracket_ = tip.open_bracket;
    QString html;
    if (tip.argument_start >= 0 && tip.argument_end > tip.argument_start) {
        // The offsets count in the unescaped signature, so it is cut first and each piece escaped
        // after. For "f(a, b)" with the argument at 5 to 6, the pieces are "f(a, ", "b" and ")".
        html = tip.signature.left(tip.argument_start).toHtmlEscaped() + QStringLiteral("<b><u>") +
               tip.signature.mid(tip.argument_start, tip.argument_end - tip.argument_start).toHtmlEscaped() +
               QStringLiteral("</u></b>") + tip.signature.mid(tip.argument_end).toHtmlEscaped();
    } else {
        html = tip.signature.toHtmlEscaped();
    }
    if (!tip.doc.isEmpty()) html += QStringLiteral("<br>") + tip.doc.toHtmlEscaped();
    tip_->setText(html);
    const QString plain = tip.doc.isEmpty() ? tip.signature : tip.signature + QStringLiteral("\n") + tip.doc;
    tip_->setAccessibleDescription(plain);
    tip_->setFont(view_->font());
    apply_colors(tip_);
    // Placed after the text and font are set, since both decide the height.
    place_tip();
    tip_->show();
    tip_->raise();
    // Read out once, as a line's output is; moving through the arguments is not.
    if (fresh) announce(plain);
}

// Text held back by quiet is dropped, not queued. An unset quiet function counts as not quiet.
void CompletionPopup::announce(const QString& text) const {
    // Said once, as a recalled line is, so that the status bar command still reads the
    // line's output. A screen reader asks for the text when it comes to it, so one said
    // while a line's read-out is fresh would take its place.
    if (view_ && view_->announcer() && !(sources_.quiet && sources_.quiet())) view_->announcer()->say(text);
}

void CompletionPopup::apply_colors(QWidget* widget) const {
    const QPalette view_palette = view_->palette();
    const PopupColors colors =
        popup_colors(view_palette.color(QPalette::Text), view_palette.color(QPalette::Base));
    QPalette pal = widget->palette();
    // The list and tip don't take the focus, and the palette group in use changes with the
    // window's state, so the colors are set alike in all three.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Text, colors.text);
        pal.setColor(group, QPalette::WindowText, colors.text);
        pal.setColor(group, QPalette::Base, colors.background);
        pal.setColor(group, QPalette::Window, colors.background);
        // The selected entry reversed: the same two colors, so the same contrast.
        pal.setColor(group, QPalette::Highlight, colors.text);
        pal.setColor(group, QPalette::HighlightedText, colors.background);
    }
    widget->setPalette(pal);
    // Without this the label would leave its background unpainted and the view's text would show
    // through.
    widget->setAutoFillBackground(true);
}

namespace {

// The rows of the input line in view coordinates: from the top of its first row to the
// bottom of the cursor's row and of its last row.
struct InputRows {
    int top;
    int bottom;
};

}  // namespace

void CompletionPopup::place_list() {
    const QRect area = view_->viewport()->geometry();  // the view's coordinates
    // cursorRect() answers in viewport coordinates, but the list is a child of the view, so each
    // rectangle is shifted by the viewport's origin.
    const QPoint offset = area.topLeft();
    QTextCursor start(view_->document());
    start.setPosition(input_start_position());
    QTextCursor end(view_->document());
    end.movePosition(QTextCursor::End);
    const QRect cursor = view_->cursorRect().translated(offset);
    const InputRows input{view_->cursorRect(start).translated(offset).top(),
                          std::max(view_->cursorRect(end).translated(offset).bottom(), cursor.bottom())};
    const int row = std::max(1, list_->sizeHintForRow(0));
    const int frame = 2 * list_->frameWidth() + 2;
    const int wanted_rows = std::min<int>(max_rows, list_->count());
    const int width = std::min(
        area.width(), list_->sizeHintForColumn(0) + frame + list_->verticalScrollBar()->sizeHint().width());
    // Below the input line where the rows fit, else above it: it never covers the line.
    const int below = area.bottom() - input.bottom;
    const int above = input.top - area.top();
    // Below is also taken when neither side fits but it has at least as much room. With rows of
    // 20, a frame of 4 and 8 rows wanted, 164 are needed: 100 below and 300 above puts the list
    // above with 8 rows, while 100 below and 60 above keeps it below with 4.
    const bool go_below = below >= wanted_rows * row + frame || below >= above;
    const int room = go_below ? below : above;
    // At least one row is shown, even where the room is smaller than that.
    const int rows = std::clamp((room - frame) / row, 1, std::max(1, wanted_rows));
    const int height = rows * row + frame;
    QTextCursor word(view_->document());
    word.setPosition(std::max(word_start_, input_start_position()));
    int x = view_->cursorRect(word).translated(offset).left();
    // The inner max keeps the bounds in order, as std::clamp requires: with an area from 0 to 599
    // and a list 600 wide, the upper bound would otherwise be -1.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() - width));
    const int y = go_below ? input.bottom + 1 : input.top - height;
    list_->setGeometry(x, y, width, height);
}

void CompletionPopup::place_tip() {
    const QRect area = view_->viewport()->geometry();
    const QPoint offset = area.topLeft();
    QTextCursor start(view_->document());
    start.setPosition(input_start_position());
    QTextCursor end(view_->document());
    end.movePosition(QTextCursor::End);
    const int top = view_->cursorRect(start).translated(offset).top();
    const int bottom = view_->cursorRect(end).translated(offset).bottom();
    const int width = area.width();
    const int height =
        tip_->heightForWidth(width) > 0 ? tip_->heightForWidth(width) : tip_->sizeHint().height();
    // The same choice of side as in place_list, measured from the first input row to the end of
    // the document.
    const bool go_below = area.bottom() - bottom >= height || area.bottom() - bottom >= top - area.top();
    const int y = go_below ? bottom + 1 : top - height;
    tip_->setGeometry(area.left(), y, width, height);
}

}  // namespace corvane
