// The colour spans of the output log's closed lines, in text order, each where a style
// begins. A listing in colour has a span or two on almost every line, so a span costs 4
// bytes: its offset within a 64K-unit page of the text (16 bits) and its style number (16
// bits); the pages' first entries are kept apart, a word for every page that holds spans.
// A style numbered beyond 16 bits (only after tens of thousands of distinct styles) takes
// 8 bytes in a table of its own. Storage grows in fixed blocks, so a table never holds
// twice the room it uses, as a doubling vector would.
//
// Append-only: the log adds spans in text order and shares the table with its versions,
// which read the entries they cover (a Count taken with them). No locks: the log's thread
// only, like the log.
#pragma once

#include "core/terminal_text.h"

#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <vector>

namespace corvane {

class SpanTable {
public:
    // How many entries a reader covers: later additions never show there.
    struct Count {
        qsizetype narrow = 0;
        qsizetype wide = 0;
    };

    // A span at `offset` in the text, at or after every offset added before.
    void add(qsizetype offset, StyleId style);
    Count count() const { return {narrow_, static_cast<qsizetype>(wide_.size())}; }
    bool empty() const { return narrow_ == 0 && wide_.empty(); }

    // The spans among the first `count` entries that begin in [from, to), appended to
    // `out` in text order with their offsets counted from `from`.
    void spans(Count count, qsizetype from, qsizetype to, StyleSpans& out) const;

    // A table of its own holding the first `count` entries of this one.
    std::shared_ptr<SpanTable> prefix(Count count) const;

    std::size_t memory_bytes() const;

private:
    static constexpr int page_bits = 16;
    static constexpr int block_bits = 10;
    static constexpr qsizetype block_entries = qsizetype{1} << block_bits;
    static constexpr std::uint32_t narrow_styles = 1u << 16;  // styles below it fit an entry
    static constexpr int wide_style_bits = 24;

    std::uint32_t entry(qsizetype i) const { return blocks_[i >> block_bits][i & (block_entries - 1)]; }
    void push_narrow(std::uint32_t e);
    void push_wide(std::uint64_t e) { wide_.push_back(e); }

    // Narrow entries: offset within its page << 16 | style, in blocks of block_entries.
    std::vector<std::unique_ptr<std::uint32_t[]>> blocks_;
    qsizetype narrow_ = 0;
    // pages_[p]: the first narrow entry at or after the text offset p << page_bits; pages
    // after the last entry's are not kept.
    std::vector<qsizetype> pages_;
    // Wide entries: offset << wide_style_bits | style, the style clamped to its bits.
    std::vector<std::uint64_t> wide_;
};

}  // namespace corvane
