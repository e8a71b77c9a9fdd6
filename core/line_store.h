// An append-only list of texts kept compactly: the characters of all entries one after
// another in large chunks, one byte a character where every character of the entry fits
// in Latin-1 (two where one does not), and per entry only where it starts and how long it
// is (12 bytes), instead of a string object and a heap block each. The history of entered
// lines and of replies lives here: it is never trimmed, so a long session would otherwise
// pay a string's bookkeeping (about 80 bytes) for every line typed. Recall is by index.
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
    // The entry (empty for an index out of range).
    QString at(qsizetype index) const;
    QString back() const { return at(size() - 1); }
    // Whether the entry holds the text, read where it lies.
    bool contains(qsizetype index, QStringView text) const;
    void append(QStringView text);
    void clear();
    // Every entry, oldest first (for tests and the few readers that want a list).
    QStringList texts() const;
    // Bytes held: chunks and the entry table.
    std::size_t memory_bytes() const;

private:
    struct Entry {
        std::uint32_t chunk;
        std::uint32_t start;   // byte offset in the chunk
        std::uint32_t length;  // characters; the top bit: two bytes a character
    };
    static constexpr std::uint32_t wide_bit = 0x8000'0000u;
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        std::uint32_t capacity = 0;
        std::uint32_t used = 0;
    };
    // Bytes of an ordinary chunk; an entry longer than that has a chunk of its own.
    static constexpr std::uint32_t chunk_bytes = 64 * 1024;

    std::vector<Chunk> chunks_;
    std::vector<Entry> entries_;
};

}  // namespace corvane
