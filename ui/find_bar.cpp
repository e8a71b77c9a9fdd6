/*
 * Searches the output log piece by piece and steps through the matches, with one pending request,
 * `want_`, joining keys, typing and timer. Typing resets the search and runs a first slice at
 * once; `work()` then repeats on a zero timer while matches remain to be found. After each slice
 * `settle()` tries the pending move and leaves it in `want_` if the matches it needs are not known
 * yet. Match 0 is the newest. The current match is kept as a text offset and looked up again for
 * its index, because indexes shift when newer matches appear.
 */
#include "ui/find_bar.h"

#include "ui/line_announcer.h"
#include "ui/output_view.h"
#include "ui/view_look.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace corvane {

namespace {

// How long the search may go on in one pass of the event loop: well inside a frame.
constexpr qint64 work_budget_ms = 8;

}  // namespace

FindBar::FindBar(OutputView* view, QWidget* parent) : QWidget(parent), view_(view), search_(view->log()) {
    setObjectName(QStringLiteral("find_bar"));
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("find_field"));
    field_->setAccessibleName(QStringLiteral("Find"));
    field_->setPlaceholderText(QStringLiteral("Find"));
    field_->setFrame(false);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("find_count"));
    for (QWidget* part : {static_cast<QWidget*>(field_), static_cast<QWidget*>(count_)})
        part->setFont(console_font());
    layout->addWidget(field_, 1);
    layout->addWidget(count_);
    announcer_ = new LineAnnouncer(this);
    timer_ = new QTimer(this);
    // A zero interval fires once per pass of the event loop, so input and painting get their turn
    // between slices. The timer repeats until `work()` stops it.
    timer_->setInterval(0);
    QObject::connect(timer_, &QTimer::timeout, this, [this] { work(); });
    QObject::connect(field_, &QLineEdit::textChanged, this, [this] { text_edited(); });
    field_->installEventFilter(this);
    view_->set_text_listener([this] { output_changed(); });
    recolor(QColor(QStringLiteral("lime")), QColor(QStringLiteral("black")));
    hide();
}

void FindBar::recolor(const QColor& text, const QColor& background) {
    QPalette pal = palette();
    // All three groups get the same colours, so the bar looks the same when its window is
    // inactive. Highlight swaps the two colours to keep selected text readable.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Window, background);
        pal.setColor(group, QPalette::WindowText, text);
        pal.setColor(group, QPalette::Base, background);
        pal.setColor(group, QPalette::Text, text);
        pal.setColor(group, QPalette::Highlight, text);
        pal.setColor(group, QPalette::HighlightedText, background);
        pal.setColor(group, QPalette::PlaceholderText, blend(text, background, 0.5));
    }
    setPalette(pal);
}

// ---- opening and closing ------------------------------------------------------------------

void FindBar::open(QWidget* from) {
    // When the bar is already open, the remembered focus stays as it was and only the field is
    // focused and selected again.
    if (!isVisible()) {
        QWidget* focus = from ? from : QApplication::focusWidget();
        // A widget inside the bar is not remembered, since it will be hidden on closing; with null
        // here, `close_bar()` falls back to the view.
        focus_before_ = focus && !isAncestorOf(focus) ? focus : nullptr;
        show();
        // What was searched for before is searched afresh: the output has changed since.
        if (!field_->text().isEmpty()) text_edited();
    }
    window()->activateWindow();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

void FindBar::close_bar() {
    if (!isVisible()) return;
    timer_->stop();
    want_ = Want::nothing;
    view_->set_search(nullptr);
    // The matches' positions go with the bar (opened again, it searches afresh).
    search_.set_needle(QString());
    current_ = -1;
    // Must be read before `hide()`, which moves the focus. The second test covers another window
    // being active while the field is still this window's focus widget.
    const bool had_focus = isAncestorOf(QApplication::focusWidget()) || window()->focusWidget() == field_;
    // The output window's own focus goes to the view, so that it never comes back to the
    // hidden field.
    if (had_focus) view_->setFocus(Qt::OtherFocusReason);
    hide();
    if (!had_focus) return;
    QWidget* back = focus_before_ ? focus_before_.data() : view_;
    back->window()->activateWindow();
    back->setFocus(Qt::OtherFocusReason);
}

// A key can arrive twice: first as ShortcutOverride, where accepting it makes Qt deliver it as an
// ordinary key press instead of firing a shortcut, then as the KeyPress acted on further down.
bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // The bar's own keys, before any shortcut of the window.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_F3 || key->matches(QKeySequence::Find)) {
            event->accept();
            return true;
        }
    }
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F3:
            shift ? go_newer() : go_older();
            return true;
        case Qt::Key_Escape:
            close_bar();
            return true;
        default:
            break;
    }
    if (key->matches(QKeySequence::Find)) {
        field_->selectAll();
        return true;
    }
    // With nothing selected in the field, Ctrl+C copies the match.
    if (key->matches(QKeySequence::Copy) && !field_->hasSelectedText()) {
        view_->copy();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- searching ------------------------------------------------------------------------------

void FindBar::text_edited() {
    search_.set_needle(field_->text());
    current_ = -1;
    wrapped_ = false;
    want_ = field_->text().isEmpty() ? Want::nothing : Want::newest;
    // The view is handed the search only while there is something to mark. `open()` therefore
    // shows the bar before it calls this.
    view_->set_search(isVisible() && !field_->text().isEmpty() ? &search_ : nullptr);
    work();
}

void FindBar::output_changed() {
    if (!isVisible() || field_->text().isEmpty()) return;
    if (search_.stale()) {
        // Another text altogether: found afresh from its newest match.
        current_ = -1;
        wrapped_ = false;
        want_ = Want::newest;
    }
    // Only the timer is started here, so a burst of output costs one slice per pass of the event
    // loop rather than one per change.
    if (!timer_->isActive()) timer_->start();
}

void FindBar::work() {
    const qsizetype before = search_.count();
    const bool more = search_.work(work_budget_ms);
    settle();
    update_count();
    if (search_.count() != before) view_->viewport()->update();  // marks of new matches
    if (more && isVisible())
        timer_->start();
    else
        timer_->stop();
}

void FindBar::finish() {
    // Calls the search directly, since `work()` does a single short slice; the closing `work()`
    // then carries out the pending move and updates the label.
    while (search_.work(1000)) {
    }
    work();
}

void FindBar::go_older() {
    if (search_.needle().isEmpty()) return;
    // With no current match there is nothing to step from, so the newest is taken. A second press
    // while a move is still waiting replaces it and does not add a step.
    want_ = current_ < 0 ? Want::newest : Want::older;
    settle();
    update_count();
    if (want_ != Want::nothing) timer_->start();
}

void FindBar::go_newer() {
    if (search_.needle().isEmpty()) return;
    want_ = current_ < 0 ? Want::newest : Want::newer;
    settle();
    update_count();
    if (want_ != Want::nothing) timer_->start();
}

// Carries out the move asked for as far as the matches found so far allow; what needs
// matches not found yet waits for the next pass.
void FindBar::settle() {
    const qsizetype count = search_.count();
    const std::optional<qsizetype> at = current_ >= 0 ? search_.index_of(current_) : std::nullopt;
    // The current match may no longer be among those found; falling back to the newest also
    // guarantees that `at` holds a value in the two cases that dereference it. With 5 matches,
    // older from index 4 fails 5 < 5 and wraps to 0, but only once the search is done; until then
    // the move stays pending.
    if ((want_ == Want::older || want_ == Want::newer) && !at) want_ = Want::newest;
    switch (want_) {
        case Want::nothing:
            return;
        case Want::newest:
            if (count > 0) {
                show_match(0, false);
            } else if (search_.done()) {
                want_ = Want::nothing;
                said_ = count_text();
                announcer_->say(said_);
            }
            return;
        case Want::older:
            // Past the oldest: round to the newest, once every match is known.
            if (*at + 1 < count)
                show_match(*at + 1, false);
            else if (search_.done())
                show_match(0, true);
            return;
        case Want::newer:
            if (*at > 0) {
                show_match(*at - 1, false);
                return;
            }
            want_ = Want::oldest;  // past the newest: round to the oldest
            [[fallthrough]];
        case Want::oldest:
            // The search runs from the newest back, so the last index is the oldest match only
            // when the search has finished.
            if (search_.done()) show_match(count - 1, true);
            return;
    }
}

bool FindBar::match_selected() const {
    // Compares with the remembered range and not with `current_`, which closing the bar resets.
    // Any other selection made in the view since gives false.
    return shown_from_ >= 0 && view_->has_selection() && view_->selection_start() == shown_from_ &&
           view_->selection_end() == shown_to_;
}

void FindBar::show_match(qsizetype k, bool wrapped) {
    want_ = Want::nothing;
    const qsizetype start = search_.match(k);
    if (start < 0) return;
    // Set before `count_text()` is used below, which reads `current_` and `wrapped_`. A match at
    // 100 of length 4 is selected from 100 to 104.
    current_ = start;
    shown_from_ = start;
    shown_to_ = start + search_.length();
    wrapped_ = wrapped;
    view_->select(shown_from_, shown_to_);
    view_->ensure_visible(start + search_.length());
    // Where a screen reader reads: the row of the match, read out with the count.
    view_->set_reading_position(start);
    update_count();
    OutputView::RowSpan row;
    QString text;
    if (view_->row_span(start, 0, &row)) text = view_->log()->text(row.start, row.end);
    said_ = cut_at_word(text.trimmed(), announced_line_chars) + QStringLiteral(", ") + count_text();
    announcer_->say(said_);
}

QString FindBar::count_text() const {
    if (search_.needle().isEmpty()) return {};
    const qsizetype count = search_.count();
    const bool done = search_.done();
    if (count == 0) return done ? QStringLiteral("No matches") : QStringLiteral("Searching");
    // A plus sign marks a total that may still grow: index 2 with 120 found so far reads "3 of
    // 120+", and "3 of 120" once the search is done.
    const QString total = QString::number(count) + (done ? QString() : QStringLiteral("+"));
    const std::optional<qsizetype> at = current_ >= 0 ? search_.index_of(current_) : std::nullopt;
    if (!at) return QStringLiteral("%1 matches").arg(total);
    QString text = QStringLiteral("%1 of %2").arg(*at + 1).arg(total);
    if (wrapped_)
        text +=
            *at == 0 ? QStringLiteral(", wrapped to the newest") : QStringLiteral(", wrapped to the oldest");
    return text;
}

void FindBar::update_count() {
    const QString text = count_text();
    if (count_->text() != text) count_->setText(text);
}

}  // namespace corvane
