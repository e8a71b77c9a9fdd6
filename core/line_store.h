// An append-only list of texts kept compactly: the characters of all entries one after
// another in large chunks, and per entry only where it starts and how long it is (12 bytes),
// instead of a string object and a heap block each. The history of entered lines and of
// replies lives here: it is never trimmed, so a long session would otherwise pay a string's
// bookkeeping (about 80 bytes) for every line typed. Recall is by index, and an entry is
// read where it lies, without a copy.
//
// Threads: its owner's (the input line's: the UI thread); it checks nothing itself.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

namespace corvane {

class LineStore {
public:
    qsizetype size() const { return static_cast<qsizetype>(entries_.size()); }
    bool empty() const { return entries_.empty(); }
    // The entry, valid until the store is cleared or destroyed (appends never move text).
    QStringView at(qsizetype index) const;
    QStringView operator[](qsizetype index) const { return at(index); }
    QStringView back() const { return at(size() - 1); }
    void append(QStringView text);
    void clear();
    // Every entry, oldest first (for tests and the few readers that want a list).
    QStringList texts() const;
    // Bytes held: chunks and the entry table.
    std::size_t memory_bytes() const;

private:
    struct Entry {
        std::uint32_t chunk;
        std::uint32_t start;
        std::uint32_t length;
    };
    struct Chunk {
        std::unique_ptr<char16_t[]> text;
        std::uint32_t capacity = 0;
        std::uint32_t used = 0;
    };
    // Characters of an ordinary chunk; an entry longer than that has a chunk of its own.
    static constexpr std::uint32_t chunk_chars = 32 * 1024;

    std::vector<Chunk> chunks_;
    std::vector<Entry> entries_;
};

}  // namespace corvane
