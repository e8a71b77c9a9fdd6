// Standard input as the console view: a line that reads it (input(), pdb, help(), a
// script's line too) waits while the user types the reply behind its prompt.
#include "app/dual_window_console.h"

#include "ui/views.h"

#include <QCoreApplication>

#include <utility>

namespace corvane {

std::function<void()> DualWindowConsole::ask_reply(const QString& prompt, bool hidden, ReplyAnswer answer) {
    // On the interpreter thread: the windows are the UI thread's, which opens the reply line
    // in its next pass (it is serving events while the line runs).
    const std::uint64_t id = ++reply_ids_;
    auto cell = self_;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [cell, id, prompt, hidden, answer = std::move(answer)]() mutable {
            if (*cell)
                (*cell)->open_reply(id, prompt, hidden, std::move(answer));
            else
                answer(std::nullopt);
        },
        Qt::QueuedConnection);
    return [cell, id] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [cell, id] {
                if (*cell) (*cell)->withdraw_reply(id);
            },
            Qt::QueuedConnection);
    };
}

void DualWindowConsole::open_reply(std::uint64_t id, const QString& prompt, bool hidden, ReplyAnswer answer) {
    ui_thread_.check();
    // Asked by a line that has ended since: nobody waits for it any more.
    if (id <= ended_reply_ids_) return;
    // No window left to answer in: input is at its end.
    if (closed() || !console_text_ || !console_window_ || !console_window_->isVisible() || reply_) {
        answer(std::nullopt);
        return;
    }
    reply_ = PendingReply{id, std::move(answer)};
    input_line_.begin_reply(prompt, hidden);
    // What was typed ahead goes to the reply first; a close request meanwhile ends input.
    line_wait_.begin_reply([this] { answer_reply(std::nullopt); });
}

void DualWindowConsole::answer_reply(std::optional<QString> reply) {
    ui_thread_.check();
    if (!reply_) return;
    ReplyAnswer answer = std::move(reply_->answer);
    reply_.reset();
    input_line_.end_reply();
    line_wait_.end_reply();
    answer(std::move(reply));
}

void DualWindowConsole::withdraw_reply(std::uint64_t id) {
    ui_thread_.check();
    if (!reply_ || reply_->id != id) return;
    reply_.reset();
    input_line_.end_reply();
    line_wait_.end_reply();
}

void DualWindowConsole::end_replies_of_ended_line() {
    ui_thread_.check();
    ended_reply_ids_ = reply_ids_.load();
    if (reply_) withdraw_reply(reply_->id);
}

bool DualWindowConsole::end_of_input(QKeyEvent*) {
    answer_reply(std::nullopt);
    return true;
}

}  // namespace corvane
