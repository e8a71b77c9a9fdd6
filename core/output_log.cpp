#include "core/output_log.h"

#include "core/owner_thread.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

namespace corvane {

// A block of text. The log writes each position once, before any version can see it;
// after that nobody writes it again, so versions read it without copies or locks.
// A long line's text is kept as the string it came in (shared with it, never written)
// instead of being copied: a copy of a line of a hundred megabytes, most of it the page
// faults of fresh memory, held the UI thread for a tenth of a second or more.
struct OutputLog::Chunk {
    explicit Chunk(qsizetype capacity_units)
        : buffer(new char16_t[capacity_units]), data(buffer.get()), capacity(capacity_units) {}
    explicit Chunk(const QString& text)
        : kept(text),
          data(const_cast<char16_t*>(reinterpret_cast<const char16_t*>(kept.constData()))),
          capacity(kept.size()) {}
    std::unique_ptr<char16_t[]> buffer;
    QString kept;
    char16_t* data;  // buffer's, or kept's (read only)
    qsizetype capacity;
};

// The chunks in text order. The log appends entries; a version reads only the entries that
// existed when it was taken, and only up to its own length inside the last of them.
struct OutputLog::Table {
    struct Entry {
        std::shared_ptr<const Chunk> chunk;
        qsizetype start;  // offset in the text of the chunk's first character
    };
    std::vector<Entry> entries;

    // Index of the entry that holds `offset` among the first `count` (offset < text size).
    qsizetype entry_at(qsizetype count, qsizetype offset) const {
        auto first = entries.begin(), last = entries.begin() + count;
        auto it =
            std::upper_bound(first, last, offset, [](qsizetype o, const Entry& e) { return o < e.start; });
        return (it - first) - 1;
    }

    // Copies [from, to) of a text made of the first `count` entries and `size` characters.
    void copy(qsizetype count, qsizetype size, qsizetype from, qsizetype to, char16_t* out) const {
        if (from >= to) return;
        for (qsizetype i = entry_at(count, from); from < to; ++i) {
            const qsizetype start = entries[i].start;
            const qsizetype end = i + 1 < count ? entries[i + 1].start : size;
            const qsizetype piece = std::min(to, end) - from;
            std::memcpy(out, entries[i].chunk->data + (from - start), piece * sizeof(char16_t));
            out += piece;
            from += piece;
        }
    }
};

// The tags of closed lines as runs: each entry is a line whose tag differs from the line
// before it (the lines before the first entry have none). A closed line's tag never
// changes, so appends only add entries, and a version reads the entries it covers.
struct OutputLog::TagRuns {
    struct Run {
        qsizetype first_line;
        LineTag tag;
    };
    std::vector<Run> runs;

    // The tag of a closed line, among the first `count` entries.
    LineTag tag(qsizetype count, qsizetype line) const {
        auto first = runs.begin(), last = runs.begin() + count;
        auto it =
            std::upper_bound(first, last, line, [](qsizetype l, const Run& r) { return l < r.first_line; });
        return it == first ? LineTag::None : (it - 1)->tag;
    }
};

namespace {

// Chunks start small so that a short session holds little, and grow to a size at which
// the table stays short and a partly filled last chunk wastes little.
constexpr qsizetype first_chunk_units = 1 << 10;
constexpr qsizetype max_chunk_units = 1 << 17;
// A line's text at least this long is kept as its string rather than copied.
constexpr qsizetype kept_line_units = 1 << 20;

// Line starts, in blocks of this many lines: each line costs a 16-bit distance from its
// block's first line start while the block's lines start within 64K characters of it (a
// block of short lines), 32 bits otherwise; growing never moves earlier blocks. A block
// keeps a byte of tag for each line only once one of its lines has a tag.
constexpr qsizetype block_lines = 256;

struct LineBlock {
    qsizetype first_line = 0;
    qsizetype base = 0;  // start offset of the block's first line
    qsizetype count = 0;
    std::unique_ptr<std::uint16_t[]> narrow{new std::uint16_t[block_lines]};  // the arrays fill as lines come
    std::unique_ptr<std::uint32_t[]> wide;
    std::unique_ptr<std::uint8_t[]> tags;

    qsizetype delta(qsizetype i) const { return narrow ? narrow[i] : wide[i]; }
    void set_delta(qsizetype i, qsizetype d) {
        if (narrow && d <= 0xffff) {
            narrow[i] = static_cast<std::uint16_t>(d);
            return;
        }
        if (narrow) {
            wide.reset(new std::uint32_t[block_lines]);
            std::copy(narrow.get(), narrow.get() + i, wide.get());
            narrow.reset();
        }
        wide[i] = static_cast<std::uint32_t>(d);
    }
    LineTag tag(qsizetype i) const { return tags ? static_cast<LineTag>(tags[i]) : LineTag::None; }
    void set_tag(qsizetype i, LineTag tag) {
        if (!tags) {
            if (tag == LineTag::None) return;
            tags = std::make_unique<std::uint8_t[]>(block_lines);  // zero: no tag
        }
        tags[i] = static_cast<std::uint8_t>(tag);
    }
    // The last line of the block that starts at or before `rel` from its base.
    qsizetype last_at_or_before(std::uint64_t rel) const {
        auto find = [&](const auto* d) {
            using D = std::remove_cv_t<std::remove_pointer_t<decltype(d)>>;
            const D* it = std::upper_bound(d, d + count, rel, [](std::uint64_t o, D x) { return o < x; });
            return (it - d) - 1;
        };
        return narrow ? find(narrow.get()) : find(wide.get());
    }
    std::size_t memory_bytes() const {
        return sizeof(LineBlock) + (narrow ? block_lines * sizeof(std::uint16_t) : 0) +
               (wide ? block_lines * sizeof(std::uint32_t) : 0) + (tags ? block_lines : 0);
    }
};

QString build(const std::shared_ptr<const OutputLog::Table>& table, qsizetype count, qsizetype size,
              qsizetype from, qsizetype to) {
    from = std::clamp<qsizetype>(from, 0, size);
    to = std::clamp<qsizetype>(to, from, size);
    if (from == to || !table) return {};
    QString out(to - from, Qt::Uninitialized);
    table->copy(count, size, from, to, reinterpret_cast<char16_t*>(out.data()));
    return out;
}

}  // namespace

struct OutputLog::Impl {
    std::shared_ptr<Table> table = std::make_shared<Table>();
    qsizetype size = 0;
    // Whether the last chunk may take more text: not when a version of another table
    // (the one a reset came from) may read that chunk past our end.
    bool tail_writable = false;
    qsizetype next_chunk_units = first_chunk_units;

    std::vector<std::unique_ptr<LineBlock>> blocks;
    qsizetype lines = 0;
    qsizetype last_start = 0;  // where the last line starts
    std::shared_ptr<TagRuns> runs = std::make_shared<TagRuns>();

    std::uint64_t generation = 0;
    std::uint64_t lineage = 0;
    std::uint64_t rewrites = 0;
    OwnerThread owner;  // the thread that writes the log and takes its versions

    std::shared_ptr<SpanTable> spans = std::make_shared<SpanTable>();
    // The last line's spans, from its start: it may still be replaced, so they join the
    // shared runs only when a line break closes it.
    StyleSpans last_spans;
    // How far any version has read: text past it may be written again in place.
    mutable qsizetype seen = 0;

    Impl() { start_index(); }

    void start_index() {
        blocks.clear();
        lines = 0;
        runs = std::make_shared<TagRuns>();
        push_line(0, LineTag::None);
    }

    // The last line closes with its line break at `end`: its spans become the closed
    // lines' own. One that begins at the line's end colours nothing (the reset that ends
    // most coloured lines) and is not kept.
    void close_last_spans(qsizetype end) {
        if (last_spans.empty()) return;
        const qsizetype from = start_of(lines - 1);
        for (const StyleSpan& span : last_spans)
            if (from + span.start < end) spans->add(from + span.start, span.style);
        last_spans.clear();
    }

    void push_line(qsizetype start, LineTag tag) {
        if (lines > 0) close_last_spans(start - 1);
        LineBlock* block = blocks.empty() ? nullptr : blocks.back().get();
        // The line before closes here with the tag it has now.
        if (block) {
            const LineTag closed = block->tag(block->count - 1);
            if (closed != (runs->runs.empty() ? LineTag::None : runs->runs.back().tag))
                runs->runs.push_back({lines - 1, closed});
        }
        // A block is full at block_lines lines, or when a start lies too far from its base
        // for 32 bits (only with gigabytes of text in a thousand lines).
        if (!block || block->count == block_lines ||
            start - block->base > static_cast<qsizetype>(std::numeric_limits<std::uint32_t>::max())) {
            std::unique_ptr<LineBlock> fresh(new LineBlock);  // the arrays fill as lines come
            fresh->first_line = lines;
            fresh->base = start;
            block = fresh.get();
            blocks.push_back(std::move(fresh));
        }
        block->set_delta(block->count, start - block->base);
        block->set_tag(block->count, tag);
        ++block->count;
        ++lines;
        last_start = start;
    }

    // The block holding `line` (0 <= line < lines).
    const LineBlock& block_of(qsizetype line) const {
        const qsizetype guess = line / block_lines;
        if (guess < static_cast<qsizetype>(blocks.size())) {
            const LineBlock& b = *blocks[guess];
            if (b.first_line <= line && line < b.first_line + b.count) return b;
        }
        auto it = std::upper_bound(
            blocks.begin(), blocks.end(), line,
            [](qsizetype l, const std::unique_ptr<LineBlock>& b) { return l < b->first_line; });
        return **(it - 1);
    }
    LineBlock& block_of(qsizetype line) {
        return const_cast<LineBlock&>(static_cast<const Impl*>(this)->block_of(line));
    }

    qsizetype start_of(qsizetype line) const {
        if (line == lines - 1) return last_start;  // every append asks for it
        const LineBlock& b = block_of(line);
        return b.base + b.delta(line - b.first_line);
    }

    void set_last_tag(LineTag tag) {
        LineBlock& b = *blocks.back();
        b.set_tag(b.count - 1, tag);
    }

    LineTag last_tag() const {
        const LineBlock& b = *blocks.back();
        return b.tag(b.count - 1);
    }

    // Room for at least one more character at the end of the text.
    Chunk* writable_tail(qsizetype& room) {
        if (tail_writable && !table->entries.empty()) {
            const Table::Entry& last = table->entries.back();
            const qsizetype used = size - last.start;
            if (used < last.chunk->capacity && last.chunk->buffer) {  // (never a kept string)
                room = last.chunk->capacity - used;
                // Writing past every version's end in a chunk they share: nobody reads there.
                return const_cast<Chunk*>(last.chunk.get());
            }
        }
        auto chunk = std::make_shared<Chunk>(next_chunk_units);
        next_chunk_units = std::min(next_chunk_units * 2, max_chunk_units);
        table->entries.push_back({chunk, size});
        tail_writable = true;
        room = chunk->capacity;
        return chunk.get();
    }

    // The text ends at `end` (at or after the last line's start) from now on. Text that no
    // version has read is written again in place; otherwise the text after `end` goes to a
    // table and chunks of the log's own, and the versions keep reading theirs.
    void truncate_text(qsizetype end) {
        if (end >= size) return;
        auto& entries = table->entries;
        const auto keep = static_cast<qsizetype>(
            std::lower_bound(entries.begin(), entries.end(), end,
                             [](const Table::Entry& e, qsizetype o) { return e.start < o; }) -
            entries.begin());
        const bool same_tail = keep == static_cast<qsizetype>(entries.size());
        if (seen <= end) {
            entries.resize(keep);
            tail_writable = tail_writable && same_tail;
        } else {
            auto fresh = std::make_shared<Table>();
            fresh->entries.assign(entries.begin(), entries.begin() + keep);
            table = std::move(fresh);
            tail_writable = false;
        }
        size = end;
    }

    void write(QStringView text) {
        const char16_t* from = text.utf16();
        qsizetype left = text.size();
        while (left > 0) {
            qsizetype room = 0;
            Chunk* chunk = writable_tail(room);
            const qsizetype piece = std::min(room, left);
            const qsizetype at = size - table->entries.back().start;
            std::memcpy(chunk->data + at, from, piece * sizeof(char16_t));
            size += piece;
            from += piece;
            left -= piece;
        }
    }

    // The text's string becomes a chunk of its own, full, so nothing is written into it.
    void keep(const QString& text) {
        table->entries.push_back({std::make_shared<Chunk>(text), size});
        size += text.size();
        tail_writable = false;
    }

    void index(QStringView text, qsizetype offset, LineTag tag) {
        // The line this text continues takes its tag; every line it ends keeps it.
        set_last_tag(tag);
        const char16_t* p = text.utf16();
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            if (p[i] != u'\n') continue;
            // The new line takes the tag only if this text writes into it.
            push_line(offset + i + 1, i + 1 < n ? tag : LineTag::None);
        }
    }

    void append(QStringView text, LineTag tag) {
        if (text.isEmpty()) return;
        const qsizetype offset = size;
        write(text);
        index(text, offset, tag);
        ++generation;
    }

    // Keeps only the lines that start at or before `end`, the length of a prefix of the text.
    void truncate_index(qsizetype end) {
        while (blocks.size() > 1 && blocks.back()->base > end) {
            lines -= blocks.back()->count;
            blocks.pop_back();
        }
        LineBlock& b = *blocks.back();
        while (b.count > 1 && b.base + b.delta(b.count - 1) > end) {
            --b.count;
            --lines;
        }
        last_start = b.base + b.delta(b.count - 1);
    }

    qsizetype line_at(qsizetype offset) const {
        offset = std::clamp<qsizetype>(offset, 0, size);
        auto bit =
            std::upper_bound(blocks.begin(), blocks.end(), offset,
                             [](qsizetype o, const std::unique_ptr<LineBlock>& b) { return o < b->base; });
        const LineBlock& b = **(bit - 1);
        const std::uint64_t rel = static_cast<std::uint64_t>(offset - b.base);
        return b.first_line + b.last_at_or_before(rel);
    }
};

// ---- versions ---------------------------------------------------------------------------

QString OutputLog::Version::text() const {
    return build(table_, entries_, size_, 0, size_);
}

QString OutputLog::Version::text(qsizetype from, qsizetype to) const {
    return build(table_, entries_, size_, from, to);
}

qsizetype OutputLog::Version::shared_with(const Version& other) const {
    if (!table_ || !other.table_) return 0;
    if (table_ == other.table_) return std::min(size_, other.size_);
    // A table made by a reset starts with a copy of the entries it kept, so the entries two
    // tables have in common are a prefix of both: find where that prefix ends.
    const auto& a = table_->entries;
    const auto& b = other.table_->entries;
    auto same = [&](qsizetype i) { return a[i].chunk == b[i].chunk && a[i].start == b[i].start; };
    qsizetype lo = 0, hi = std::min(entries_, other.entries_);  // entries [0, lo) are shared
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo + 1) / 2;
        if (same(mid - 1))
            lo = mid;
        else
            hi = mid - 1;
    }
    if (lo == 0) return 0;
    const qsizetype end_a = lo < entries_ ? a[lo].start : size_;
    const qsizetype end_b = lo < other.entries_ ? b[lo].start : other.size_;
    return std::min(end_a, end_b);
}

LineTag OutputLog::Version::tag(qsizetype line) const {
    if (line < 0 || line >= lines_) return LineTag::None;
    if (line == lines_ - 1) return last_tag_;
    return runs_ ? runs_->tag(run_count_, line) : LineTag::None;
}

bool OutputLog::Version::same_as(const Version& other) const {
    if (size_ != other.size_) return false;
    return size_ == 0 || shared_with(other) == size_;
}

// ---- the log ----------------------------------------------------------------------------

OutputLog::OutputLog() : impl_(std::make_unique<Impl>()) {}
OutputLog::~OutputLog() = default;

void OutputLog::append(QStringView text, LineTag tag) {
    impl_->owner.check();
    impl_->append(text, tag);
}

void OutputLog::append_line(QStringView text, LineTag tag, const StyleSpans& spans) {
    append_line_kept(text, tag, spans, nullptr);
}

void OutputLog::append_unbroken_line(const QString& text, LineTag tag) {
    Q_ASSERT(!text.contains(u'\n'));
    append_line_kept(text, tag, {}, text.size() >= kept_line_units ? &text : nullptr);
}

void OutputLog::append_line_kept(QStringView text, LineTag tag, const StyleSpans& spans,
                                 const QString* kept) {
    Impl& d = *impl_;
    d.owner.check();
    // One change: text and line break land together, as one line.
    const qsizetype offset = d.size;
    const qsizetype line_from = d.start_of(d.lines - 1);
    // The spans join the last line's, counted from its start; a colour that the line's text
    // so far ends in stops where this text begins.
    if (!d.last_spans.empty() && d.last_spans.back().style != plain_style && offset > line_from &&
        (spans.empty() || spans.front().start > 0))
        d.last_spans.push_back({offset - line_from, plain_style});
    for (const StyleSpan& span : spans) d.last_spans.push_back({offset - line_from + span.start, span.style});
    if (kept)
        d.keep(*kept);
    else
        d.write(text);
    d.write(u"\n");
    d.set_last_tag(tag);
    if (!kept) {  // (a kept text has none)
        for (qsizetype i = text.indexOf(u'\n'); i >= 0; i = text.indexOf(u'\n', i + 1))
            d.push_line(offset + i + 1, tag);
    }
    d.push_line(offset + text.size() + 1, LineTag::None);
    ++d.generation;
}

void OutputLog::replace_last_line(QStringView text, LineTag tag, const StyleSpans& spans, bool close,
                                  qsizetype keep) {
    replace_last_line_kept(text, tag, spans, close, keep, nullptr);
}

void OutputLog::replace_last_line_shared(const QString& text, LineTag tag, const StyleSpans& spans,
                                         bool close, qsizetype keep) {
    replace_last_line_kept(text, tag, spans, close, keep, text.size() >= kept_line_units ? &text : nullptr);
}

void OutputLog::replace_last_line_kept(QStringView text, LineTag tag, const StyleSpans& spans, bool close,
                                       qsizetype keep, const QString* kept) {
    Impl& d = *impl_;
    d.owner.check();
    const qsizetype line_start = d.start_of(d.lines - 1);
    const qsizetype from = line_start + std::clamp<qsizetype>(keep, 0, d.size - line_start);
    const bool rewritten = from < d.size;
    d.truncate_text(from);
    d.last_spans = spans;
    if (kept) {
        Q_ASSERT(!text.contains(u'\n'));
        d.keep(*kept);
    } else {
        d.write(text);
    }
    d.set_last_tag(tag);
    if (!kept) {  // (a kept text has none)
        const char16_t* p = text.utf16();
        for (qsizetype i = 0, n = text.size(); i < n; ++i)
            if (p[i] == u'\n') d.push_line(from + i + 1, tag);
    }
    if (close) {
        d.write(u"\n");
        d.push_line(from + text.size() + 1, LineTag::None);
    }
    ++d.generation;
    if (rewritten) ++d.rewrites;  // else it only grew, as an append does
}

StyleSpans OutputLog::spans(qsizetype line) const {
    const Impl& d = *impl_;
    if (line < 0 || line >= d.lines) return {};
    if (line == d.lines - 1) return d.last_spans;
    StyleSpans out;
    if (!d.spans->empty()) d.spans->spans(d.spans->count(), d.start_of(line), d.start_of(line + 1), out);
    return out;
}

std::uint64_t OutputLog::rewrites() const {
    return impl_->rewrites;
}

qsizetype OutputLog::size() const {
    return impl_->size;
}
qsizetype OutputLog::line_count() const {
    return impl_->lines;
}

qsizetype OutputLog::line_start(qsizetype line) const {
    if (line <= 0) return 0;
    if (line >= impl_->lines) return impl_->size;
    return impl_->start_of(line);
}

qsizetype OutputLog::line_length(qsizetype line) const {
    if (line < 0 || line >= impl_->lines) return 0;
    const qsizetype start = impl_->start_of(line);
    const qsizetype end = line + 1 < impl_->lines ? impl_->start_of(line + 1) - 1 : impl_->size;
    return end - start;
}

qsizetype OutputLog::line_at(qsizetype offset) const {
    return impl_->line_at(offset);
}

LineTag OutputLog::tag(qsizetype line) const {
    if (line < 0 || line >= impl_->lines) return LineTag::None;
    const LineBlock& b = impl_->block_of(line);
    return b.tag(line - b.first_line);
}

QString OutputLog::line(qsizetype line) const {
    if (line < 0 || line >= impl_->lines) return {};
    const qsizetype start = line_start(line);
    return text(start, start + line_length(line));
}

QString OutputLog::text() const {
    return text(0, impl_->size);
}

QString OutputLog::text(qsizetype from, qsizetype to) const {
    return build(impl_->table, static_cast<qsizetype>(impl_->table->entries.size()), impl_->size, from, to);
}

QStringView OutputLog::piece(qsizetype offset, qsizetype* start) const {
    const Impl& d = *impl_;
    *start = offset;
    if (offset < 0 || offset >= d.size) return {};
    const auto& entries = d.table->entries;
    const qsizetype count = static_cast<qsizetype>(entries.size());
    const qsizetype i = d.table->entry_at(count, offset);
    const qsizetype from = entries[i].start;
    const qsizetype to = i + 1 < count ? entries[i + 1].start : d.size;
    *start = from;
    return QStringView(entries[i].chunk->data, to - from);
}

std::uint64_t OutputLog::generation() const {
    return impl_->generation;
}
std::uint64_t OutputLog::lineage() const {
    return impl_->lineage;
}

OutputLog::Version OutputLog::version() const {
    impl_->owner.check();
    Version v;
    v.table_ = impl_->table;
    v.entries_ = static_cast<qsizetype>(impl_->table->entries.size());
    v.size_ = impl_->size;
    v.runs_ = impl_->runs;
    v.run_count_ = static_cast<qsizetype>(impl_->runs->runs.size());
    v.lines_ = impl_->lines;
    v.last_tag_ = impl_->last_tag();
    v.spans_ = impl_->spans;
    v.span_count_ = impl_->spans->count();
    v.last_spans_ = impl_->last_spans;
    impl_->seen = std::max(impl_->seen, impl_->size);
    return v;
}

void OutputLog::reset_to(const Version& version, QStringView extra) {
    Impl& d = *impl_;
    d.owner.check();
    const bool prefix_of_log = version.shared_with(this->version()) == version.size();
    d.last_spans.clear();  // the version's come back below
    // A table of our own that starts with the version's chunks. Its last chunk may hold
    // text of other versions past this version's end, so new text goes to a fresh chunk.
    auto table = std::make_shared<Table>();
    if (version.table_)
        table->entries.assign(version.table_->entries.begin(),
                              version.table_->entries.begin() + version.entries_);
    d.table = std::move(table);
    d.size = version.size();
    d.tail_writable = false;
    d.next_chunk_units = first_chunk_units;
    if (prefix_of_log) {
        d.truncate_index(d.size);
    } else {
        // Text of another lineage: index it chunk by chunk, without a copy of the whole.
        d.start_index();
        const auto& entries = d.table->entries;
        for (qsizetype i = 0, n = static_cast<qsizetype>(entries.size()); i < n; ++i) {
            const qsizetype start = entries[i].start;
            const qsizetype end = i + 1 < n ? entries[i + 1].start : d.size;
            d.index(QStringView(entries[i].chunk->data, end - start), start, LineTag::None);
        }
    }
    // The lines take the version's tags back: the closed ones from its runs, the last one
    // its own, which `extra` continues.
    if (!prefix_of_log) {
        // Indexed without tags above; the kept lines of a prefix have the version's already.
        const std::vector<TagRuns::Run>* kept = version.runs_ ? &version.runs_->runs : nullptr;
        for (qsizetype i = 0; kept && i < version.run_count_; ++i) {
            const auto& runs = *kept;
            const qsizetype end = i + 1 < version.run_count_ ? runs[i + 1].first_line : d.lines - 1;
            for (qsizetype line = runs[i].first_line; line < end; ++line) {
                LineBlock& b = d.block_of(line);
                b.set_tag(line - b.first_line, runs[i].tag);
            }
        }
    }
    auto runs = std::make_shared<TagRuns>();
    if (version.runs_)
        runs->runs.assign(version.runs_->runs.begin(), version.runs_->runs.begin() + version.run_count_);
    d.runs = std::move(runs);
    d.spans = version.spans_ ? version.spans_->prefix(version.span_count_) : std::make_shared<SpanTable>();
    d.last_spans = version.last_spans_;
    d.seen = d.size;
    d.set_last_tag(version.last_tag_);
    d.append(extra, version.last_tag_);
    ++d.generation;
    ++d.lineage;
}

void OutputLog::clear() {
    Impl& d = *impl_;
    d.owner.check();
    d.table = std::make_shared<Table>();
    d.size = 0;
    d.tail_writable = false;
    d.next_chunk_units = first_chunk_units;
    d.start_index();
    d.spans = std::make_shared<SpanTable>();
    d.last_spans.clear();
    d.seen = 0;
    ++d.generation;
    ++d.lineage;
}

std::size_t OutputLog::memory_bytes() const {
    const Impl& d = *impl_;
    std::size_t bytes = sizeof(Impl) + d.table->entries.capacity() * sizeof(Table::Entry);
    for (const Table::Entry& e : d.table->entries)
        bytes += sizeof(Chunk) + static_cast<std::size_t>(e.chunk->capacity) * sizeof(char16_t);
    bytes += d.blocks.capacity() * sizeof(std::unique_ptr<LineBlock>);
    for (const auto& b : d.blocks) bytes += b->memory_bytes();
    bytes += d.runs->runs.capacity() * sizeof(TagRuns::Run);
    bytes += d.spans->memory_bytes() + d.last_spans.capacity() * sizeof(StyleSpan);
    return bytes;
}

}  // namespace corvane
