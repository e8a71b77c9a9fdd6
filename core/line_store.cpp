/*
 * Packs texts into shared byte chunks and rebuilds them on demand. An append picks the entry's
 * width, finds or adds a chunk with room, copies the characters in and records where they lie.
 * Readers go from index to entry to chunk, and the entry's top length bit tells them which width
 * to decode. Only the last chunk is written to, so earlier entries stay put until a clear.
 */
#include "core/line_store.h"

#include <algorithm>
#include <cstring>

namespace corvane {

namespace {

// Empty text passes, so it is stored as a one-byte entry of length 0.
bool fits_latin1(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

}  // namespace

QString LineStore::at(qsizetype index) const {
    if (index < 0 || index >= size()) return {};
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    const char* bytes = chunks_[e.chunk].bytes.get() + e.start;
    const auto length = static_cast<qsizetype>(e.length & ~wide_bit);
    if (!(e.length & wide_bit)) return QLatin1String(bytes, length);
    QString text(length, Qt::Uninitialized);
    std::memcpy(text.data(), bytes, static_cast<std::size_t>(length) * sizeof(char16_t));
    return text;
}

bool LineStore::contains(qsizetype index, QStringView text) const {
    if (index < 0 || index >= size()) return false;
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    const char* bytes = chunks_[e.chunk].bytes.get() + e.start;
    const auto length = static_cast<qsizetype>(e.length & ~wide_bit);
    if (!(e.length & wide_bit)) return QLatin1String(bytes, length).contains(text);
    // Wide entries start at an even offset of a chunk that new[] aligned for any type.
    return QStringView(reinterpret_cast<const char16_t*>(bytes), length).contains(text);
}

void LineStore::append(QStringView text) {
    const bool wide = !fits_latin1(text);
    // The length shares its 32 bits with wide_bit, so it must stay below 2^31.
    const auto length = static_cast<std::uint32_t>(text.size());
    const std::uint32_t need = wide ? 2 * length : length;
    auto free_in_last = [&] {
        if (chunks_.empty()) return std::uint32_t{0};
        const Chunk& last = chunks_.back();
        const std::uint32_t start = wide ? (last.used + 1) & ~1u : last.used;
        // After a 70001-byte Latin-1 entry fills its own chunk, a wide start rounds up to 70002,
        // past the capacity; unguarded, the unsigned subtraction would wrap to a huge value.
        return start <= last.capacity ? last.capacity - start : 0;
    };
    // An empty first text needs 0 bytes, so only the empty() test gives back() a chunk to return.
    if (chunks_.empty() || free_in_last() < need) {
        // A long entry gets a chunk of exactly its size; what the chunk before leaves
        // unused is at most as much as that entry itself.
        Chunk chunk;
        chunk.capacity = std::max(need, chunk_bytes);
        chunk.bytes = std::make_unique_for_overwrite<char[]>(chunk.capacity);
        chunks_.push_back(std::move(chunk));
    }
    Chunk& last = chunks_.back();
    // With 5 bytes used, a wide entry starts at 6 and byte 5 stays unused.
    const std::uint32_t start = wide ? (last.used + 1) & ~1u : last.used;
    char* out = last.bytes.get() + start;
    if (wide) {
        std::memcpy(out, text.utf16(), static_cast<std::size_t>(need));
    } else {
        for (QChar c : text) *out++ = static_cast<char>(c.unicode());
    }
    entries_.push_back(
        {static_cast<std::uint32_t>(chunks_.size() - 1), start, length | (wide ? wide_bit : 0u)});
    last.used = start + need;
}

void LineStore::clear() {
    chunks_.clear();
    entries_.clear();
}

QStringList LineStore::texts() const {
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i) out.append(at(i));
    return out;
}

// Counts capacities, not bytes used: one short entry already costs a 65536-byte chunk.
std::size_t LineStore::memory_bytes() const {
    std::size_t bytes = entries_.capacity() * sizeof(Entry) + chunks_.capacity() * sizeof(Chunk);
    for (const Chunk& c : chunks_) bytes += c.capacity;
    return bytes;
}

}  // namespace corvane
