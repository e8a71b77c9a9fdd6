#include "core/line_store.h"

#include <algorithm>

namespace corvane {

QStringView LineStore::at(qsizetype index) const {
    if (index < 0 || index >= size()) return {};
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    return {chunks_[e.chunk].text.get() + e.start, static_cast<qsizetype>(e.length)};
}

void LineStore::append(QStringView text) {
    const auto length = static_cast<std::uint32_t>(text.size());
    if (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < length) {
        // A long entry gets a chunk of exactly its size; what the chunk before leaves
        // unused is at most as much as that entry itself.
        Chunk chunk;
        chunk.capacity = std::max(length, chunk_chars);
        chunk.text = std::make_unique_for_overwrite<char16_t[]>(chunk.capacity);
        chunks_.push_back(std::move(chunk));
    }
    Chunk& last = chunks_.back();
    std::copy(text.utf16(), text.utf16() + text.size(), last.text.get() + last.used);
    entries_.push_back({static_cast<std::uint32_t>(chunks_.size() - 1), last.used, length});
    last.used += length;
}

void LineStore::clear() {
    chunks_.clear();
    entries_.clear();
}

QStringList LineStore::texts() const {
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i) out.append(at(i).toString());
    return out;
}

std::size_t LineStore::memory_bytes() const {
    std::size_t bytes = entries_.capacity() * sizeof(Entry) + chunks_.capacity() * sizeof(Chunk);
    for (const Chunk& c : chunks_) bytes += c.capacity * sizeof(char16_t);
    return bytes;
}

}  // namespace corvane
