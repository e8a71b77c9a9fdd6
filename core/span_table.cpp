/*
 * Records where styles begin in a growing text and finds them again for any range. An addition
 * goes to one of two stores: packed 32-bit entries reached through a page index, or, for large
 * style numbers, 64-bit entries carrying the whole offset. A lookup searches both and merges the
 * results by position. The binary searches depend on offsets arriving in non-decreasing order,
 * which callers must keep.
 */
#include "core/span_table.h"

#include <algorithm>
#include <cstring>

namespace corvane {

void SpanTable::push_narrow(std::uint32_t e) {
    // A block is added only on a block boundary: entry 1024 is slot 0 of block 1. Filled blocks
    // are never moved.
    if ((narrow_ & (block_entries - 1)) == 0 &&
        narrow_ >> block_bits == static_cast<qsizetype>(blocks_.size()))
        blocks_.emplace_back(new std::uint32_t[block_entries]);
    blocks_[narrow_ >> block_bits][narrow_ & (block_entries - 1)] = e;
    ++narrow_;
}

void SpanTable::add(qsizetype offset, StyleId style) {
    if (style >= narrow_styles) {
        // Without the clamp, a style above 24 bits would spill into the offset bits and break the
        // sort order.
        const std::uint64_t clamped =
            std::min<std::uint64_t>(style, (std::uint64_t{1} << wide_style_bits) - 1);
        push_wide(static_cast<std::uint64_t>(offset) << wide_style_bits | clamped);
        return;
    }
    // Offset 70000 is page 1, position 4464. Skipped pages get the same index, so an empty page
    // points at the next entry.
    const qsizetype page = offset >> page_bits;
    while (static_cast<qsizetype>(pages_.size()) <= page) pages_.push_back(narrow_);
    const auto within = static_cast<std::uint32_t>(offset & ((qsizetype{1} << page_bits) - 1));
    push_narrow(within << 16 | style);
}

void SpanTable::spans(Count count, qsizetype from, qsizetype to, StyleSpans& out) const {
    const std::size_t first_out = out.size();
    const auto page_count = static_cast<qsizetype>(pages_.size());
    qsizetype page = from >> page_bits;
    if (page < page_count && count.narrow > 0) {
        auto page_end = [&](qsizetype p) {
            return std::min(count.narrow, p + 1 < page_count ? pages_[p + 1] : narrow_);
        };
        // The first entry at or after `from`: in its page, or the next page's first.
        const auto within = static_cast<std::uint32_t>(from & ((qsizetype{1} << page_bits) - 1));
        // Positions ascend only inside one page, so the search must not cross its end.
        qsizetype lo = std::min(pages_[page], count.narrow), hi = page_end(page);
        while (lo < hi) {
            const qsizetype mid = lo + (hi - lo) / 2;
            if ((entry(mid) >> 16) < within)
                lo = mid + 1;
            else
                hi = mid;
        }
        // An entry does not hold its page, so the page advances with the index, past empty ones
        // too.
        for (qsizetype i = lo; i < count.narrow; ++i) {
            while (page + 1 < page_count && pages_[page + 1] <= i) ++page;
            const std::uint32_t e = entry(i);
            const qsizetype offset = page << page_bits | static_cast<qsizetype>(e >> 16);
            if (offset >= to) break;
            out.push_back({offset - from, static_cast<StyleId>(e & 0xffff)});
        }
    }
    if (count.wide > 0) {
        const auto first = wide_.begin(), last = wide_.begin() + count.wide;
        const std::size_t narrow_end = out.size();
        // Style bits of zero make the key sort at or before every entry at `from`.
        for (auto it = std::lower_bound(first, last, static_cast<std::uint64_t>(from) << wide_style_bits);
             it != last; ++it) {
            const auto offset = static_cast<qsizetype>(*it >> wide_style_bits);
            if (offset >= to) break;
            out.push_back(
                {offset - from, static_cast<StyleId>(*it & ((std::uint64_t{1} << wide_style_bits) - 1))});
        }
        // Only what this call appended is merged; at equal starts the narrow span comes first.
        if (out.size() != narrow_end)
            std::inplace_merge(out.begin() + static_cast<std::ptrdiff_t>(first_out),
                               out.begin() + static_cast<std::ptrdiff_t>(narrow_end), out.end(),
                               [](const StyleSpan& a, const StyleSpan& b) { return a.start < b.start; });
    }
}

std::shared_ptr<SpanTable> SpanTable::prefix(Count count) const {
    auto copy = std::make_shared<SpanTable>();
    count.narrow = std::clamp<qsizetype>(count.narrow, 0, narrow_);
    count.wide = std::clamp<qsizetype>(count.wide, 0, static_cast<qsizetype>(wide_.size()));
    // 1500 entries copy as 1024 and 476, into full-sized blocks that leave room for later
    // additions.
    for (qsizetype done = 0; done < count.narrow; done += block_entries) {
        copy->blocks_.emplace_back(new std::uint32_t[block_entries]);
        std::memcpy(
            copy->blocks_.back().get(), blocks_[done >> block_bits].get(),
            static_cast<std::size_t>(std::min(block_entries, count.narrow - done)) * sizeof(std::uint32_t));
    }
    copy->narrow_ = count.narrow;
    // The pages whose first entry is kept; the last of them holds every kept entry after it.
    for (qsizetype p = 0; p < static_cast<qsizetype>(pages_.size()) && pages_[p] < count.narrow; ++p)
        copy->pages_.push_back(pages_[p]);
    copy->wide_.assign(wide_.begin(), wide_.begin() + count.wide);
    return copy;
}

std::size_t SpanTable::memory_bytes() const {
    return blocks_.capacity() * sizeof(blocks_[0]) + blocks_.size() * block_entries * sizeof(std::uint32_t) +
           pages_.capacity() * sizeof(qsizetype) + wide_.capacity() * sizeof(std::uint64_t);
}

}  // namespace corvane
