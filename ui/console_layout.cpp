#include "ui/console_layout.h"

#include <QFontMetrics>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace corvane {

// The blocks that hold row layouts, and how many, shared between the layout and the
// blocks' rows: whichever goes first, the other still finds it.
struct ConsoleLayout::Held {
    std::unordered_set<Rows*> blocks;
    std::size_t layouts = 0;
};

// What the layout keeps of one block, as the block's user data: it goes with the block
// when the document deletes it.
struct ConsoleLayout::Rows : QTextBlockUserData {
    QString text;                                       // the text the rows were made for
    std::vector<int> starts{0};                         // where each row starts; the first is 0
    std::vector<std::unique_ptr<QTextLayout>> layouts;  // per row, made when painted
    std::uint64_t used = 0;                             // paint pass that last used a layout
    bool broken = false;                                // rows made at the current width and font
    std::shared_ptr<Held> held;

    ~Rows() override { release(0); }

    void release(std::size_t from_row) {
        for (std::size_t i = from_row; i < layouts.size(); ++i) {
            if (layouts[i]) {
                layouts[i].reset();
                --held->layouts;
            }
        }
        if (from_row == 0 ||
            std::none_of(layouts.begin(), layouts.end(), [](auto& l) { return l != nullptr; })) {
            layouts.clear();
            held->blocks.erase(this);
        }
    }
};

namespace {

// Edits up to this many characters are taken into a block's kept text character by
// character; larger ones read the block again.
constexpr int splice_limit = 4096;

std::vector<int> to_int(const std::vector<qsizetype>& starts) {
    return {starts.begin(), starts.end()};
}

}  // namespace

ConsoleLayout::ConsoleLayout(QTextDocument* document)
    : QPlainTextDocumentLayout(document), held_(std::make_shared<Held>()) {
    breaker_.set_font(document->defaultFont());
    row_height_ = std::max(1, QFontMetrics(breaker_.font()).lineSpacing());
}

ConsoleLayout::~ConsoleLayout() = default;

ConsoleLayout::Rows& ConsoleLayout::rows_of(const QTextBlock& block) {
    Rows& rows = stored_rows_of(block);
    // Not broken yet at this width, or asked for in the middle of an edit of the block.
    if (!rows.broken || rows.text.size() != block.length() - 1) update_block(block);
    return rows;
}

ConsoleLayout::Rows& ConsoleLayout::stored_rows_of(QTextBlock block) {
    auto* rows = static_cast<Rows*>(block.userData());
    if (!rows) {
        rows = new Rows;
        rows->held = held_;
        block.setUserData(rows);
    }
    return *rows;
}

void ConsoleLayout::update_block(const QTextBlock& block) {
    Rows& rows = stored_rows_of(block);
    QString now = block.text();
    if (!rows.broken) {
        rows.starts = to_int(breaker_.rows(now));
        rows.broken = true;
        rows.release(0);
        rows.text = std::move(now);
    } else if (now != rows.text) {
        const QString& old = rows.text;
        const qsizetype shorter = std::min(old.size(), now.size());
        qsizetype prefix = 0;
        while (prefix < shorter && old[prefix] == now[prefix]) ++prefix;
        qsizetype suffix = 0;
        while (suffix < shorter - prefix && old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix])
            ++suffix;
        const qsizetype delta = now.size() - old.size();
        rows.text = std::move(now);
        rebreak(rows, prefix, rows.text.size() - suffix, delta);
    }
    set_line_count(block, rows);
}

// An edit at `from` of one block's text, already applied to rows.text, that left the text
// the same again from `new_end` on, `delta` characters longer. Only the rows from the one
// before the edit on are broken again, until a row starts where a row started before the
// edit: from there on, all is as it was, shifted.
void ConsoleLayout::rebreak(Rows& rows, qsizetype from, qsizetype new_end, qsizetype delta) {
    std::vector<int>& starts = rows.starts;
    const auto edited = std::upper_bound(starts.begin(), starts.end(), static_cast<int>(from)) - 1;
    const std::size_t first = std::max<std::ptrdiff_t>(0, edited - starts.begin() - 1);
    std::vector<int> fresh(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(first) + 1);
    std::size_t old_row = first + 1;
    bool rejoined = false;
    breaker_.rows_after(rows.text, starts[first], [&](qsizetype start) {
        if (start >= new_end) {
            const qsizetype before = start - delta;
            while (old_row < starts.size() && starts[old_row] < before) ++old_row;
            if (old_row < starts.size() && starts[old_row] == before) {
                rejoined = true;
                return false;
            }
        }
        fresh.push_back(static_cast<int>(start));
        return true;
    });
    if (rejoined) {
        for (; old_row < starts.size(); ++old_row) fresh.push_back(starts[old_row] + static_cast<int>(delta));
    }
    rows.release(first);
    starts = std::move(fresh);
}

void ConsoleLayout::set_line_count(QTextBlock block, Rows& rows) {
    if (rows.layouts.size() > rows.starts.size()) rows.release(rows.starts.size());
    const int count = static_cast<int>(rows.starts.size());
    if (block.lineCount() != count) block.setLineCount(count);
}

void ConsoleLayout::rebreak_all() {
    row_height_ = std::max(1, QFontMetrics(breaker_.font()).lineSpacing());
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        if (auto* rows = static_cast<Rows*>(block.userData())) rows->broken = false;
        update_block(block);
    }
    if (rebroken) rebroken();
}

void ConsoleLayout::set_width(int width) {
    if (std::max(1, width) != breaker_.width()) {
        breaker_.set_width(width);
        rebreak_all();
    } else {
        for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
            const int count = row_count(block);
            if (block.lineCount() != count) block.setLineCount(count);
        }
    }
    if (rows_changed) rows_changed();
}

void ConsoleLayout::documentChanged(int from, int removed, int added) {
    QTextDocument* doc = document();
    if (doc->defaultFont() != breaker_.font()) {
        breaker_.set_font(doc->defaultFont());
        rebreak_all();
    } else {
        QTextBlock block = doc->findBlock(from);
        const QTextBlock last = doc->findBlock(std::min(from + added, doc->characterCount() - 1));
        if (block == last && splice(block, from - block.position(), removed, added)) {
            if (rows_changed) rows_changed();
            return;
        }
        while (block.isValid()) {
            update_block(block);
            if (block == last) break;
            block = block.next();
        }
    }
    if (rows_changed) rows_changed();
}

// A small edit inside one block (a typed key, a short paste): the block's kept text takes
// it in place, without reading the whole block from the document.
bool ConsoleLayout::splice(const QTextBlock& block, int at, int removed, int added) {
    Rows& rows = stored_rows_of(block);
    if (!rows.broken || added > splice_limit || at < 0 || at + removed > rows.text.size() ||
        rows.text.size() - removed + added != block.length() - 1)
        return false;
    QString inserted;
    inserted.reserve(added);
    QTextDocument* doc = document();
    const int position = block.position() + at;
    for (int i = 0; i < added; ++i) inserted += doc->characterAt(position + i);
    rows.text.replace(at, removed, inserted);
    rebreak(rows, at, at + added, added - removed);
    set_line_count(block, rows);
    return true;
}

QRectF ConsoleLayout::blockBoundingRect(const QTextBlock& block) const {
    if (!block.isValid()) return {};
    auto* self = const_cast<ConsoleLayout*>(this);
    return {0, 0, 0, static_cast<qreal>(self->row_count(block) * row_height_)};
}

int ConsoleLayout::row_count(const QTextBlock& block) {
    return static_cast<int>(rows_of(block).starts.size());
}

int ConsoleLayout::row_start(const QTextBlock& block, int row) {
    const Rows& r = rows_of(block);
    return r.starts[std::clamp(row, 0, static_cast<int>(r.starts.size()) - 1)];
}

int ConsoleLayout::row_end(const QTextBlock& block, int row) {
    const Rows& r = rows_of(block);
    const std::size_t next = static_cast<std::size_t>(std::max(0, row)) + 1;
    return next < r.starts.size() ? r.starts[next] : static_cast<int>(r.text.size());
}

int ConsoleLayout::row_of(const QTextBlock& block, int position) {
    const Rows& r = rows_of(block);
    return static_cast<int>(std::upper_bound(r.starts.begin(), r.starts.end(), position) - r.starts.begin()) -
           1;
}

QString ConsoleLayout::row_text(const QTextBlock& block, int row) {
    const int start = row_start(block, row);
    return rows_of(block).text.mid(start, row_end(block, row) - start);
}

const QString& ConsoleLayout::text(const QTextBlock& block) {
    return rows_of(block).text;
}

QTextLayout& ConsoleLayout::row_layout(const QTextBlock& block, int row) {
    Rows& r = rows_of(block);
    row = std::clamp(row, 0, static_cast<int>(r.starts.size()) - 1);
    if (r.layouts.size() != r.starts.size()) r.layouts.resize(r.starts.size());
    std::unique_ptr<QTextLayout>& slot = r.layouts[row];
    if (!slot) {
        const int start = r.starts[row];
        const int end = row_end(block, row);
        slot = breaker_.lay_out(QStringView(r.text).mid(start, end - start));
        ++held_->layouts;
        held_->blocks.insert(&r);
    }
    r.used = paint_pass_;
    return *slot;
}

void ConsoleLayout::trim_layouts(std::size_t keep) {
    if (held_->layouts <= keep) return;
    const std::vector<Rows*> blocks(held_->blocks.begin(), held_->blocks.end());
    for (Rows* rows : blocks) {
        if (rows->used != paint_pass_) rows->release(0);
    }
}

}  // namespace corvane
