// The output view's text as an append-only log: immutable chunks of text plus a compact
// per-line index (where each line starts, its tag). No widget code: the view, the snapshot
// list and every reader of the output share it.
//
// Lines: every '\n' ends a line, so a text ending in '\n' has one more, empty, last line,
// just as a text document counts its blocks. An empty log has one empty line.
// Offsets and lengths count UTF-16 units, as QString does.
//
// Threads: the log and its versions belong to the thread that made the log (the UI thread,
// the log's thread of ConsoleCore): a version reads the chunk table that appends to the
// log may grow. Debug builds assert it where the log is written and versions are taken.
#pragma once

#include "core/span_table.h"
#include "core/terminal_text.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

namespace corvane {

// Kind of an output line, as recorded with it. A tag covers a line's text and its line break.
enum class LineTag : std::uint8_t { None = 0, Info = 1, Error = 2 };

class OutputLog {
public:
    struct Chunk;    // defined in the implementation; immutable once a version can see it
    struct Table;    // the chunks in text order, shared by the log and its versions
    struct TagRuns;  // where the closed lines' tags change, shared by the log and its versions

    // The whole text at one moment: a cheap handle that shares the log's chunks. Taking one
    // copies no text; later appends to the log never change what a version reads.
    // A version shares the log's chunk table (append-only) and records how much of it it
    // covers, so taking or copying one costs the same at 1 KB and at 100 MB.
    class Version {
    public:
        Version() = default;
        qsizetype size() const { return size_; }
        QString text() const;                              // built straight from the chunks
        QString text(qsizetype from, qsizetype to) const;  // [from, to), clamped
        // True when both read the same text because they share it (no comparison of text).
        bool same_as(const Version& other) const;
        // Characters at the start that both read from the same chunks (for the snapshot
        // bound: text shared with another version or the log costs nothing new).
        qsizetype shared_with(const Version& other) const;

        qsizetype line_count() const { return lines_; }
        // The tag its line had when it was taken.
        LineTag tag(qsizetype line) const;

    private:
        friend class OutputLog;
        std::shared_ptr<const Table> table_;
        qsizetype entries_ = 0;  // chunks of the table this version covers
        qsizetype size_ = 0;
        // Tags: the closed lines' from the log's runs (which later appends only extend), the
        // last line's, which text may still continue, kept here.
        std::shared_ptr<const TagRuns> runs_;
        qsizetype run_count_ = 0;
        qsizetype lines_ = 1;
        LineTag last_tag_ = LineTag::None;
        // The closed lines' colour spans, shared with the log (which only adds to them).
        std::shared_ptr<const SpanTable> spans_;
        SpanTable::Count span_count_;
        StyleSpans last_spans_;  // the last line's, which may still change
    };

    OutputLog();
    ~OutputLog();
    OutputLog(const OutputLog&) = delete;
    OutputLog& operator=(const OutputLog&) = delete;

    // Appends text; each line that this call begins or continues takes `tag` (the tag of a
    // line is the tag given with its line break; an unterminated last line takes the latest).
    void append(QStringView text, LineTag tag);
    // Appends the text and one line break, all with the tag (what print_output writes);
    // the spans count from the text's start.
    void append_line(QStringView text, LineTag tag, const StyleSpans& spans = {});
    // The same for a text without a line break (the caller looked, off this thread): a long
    // one is kept as this string, sharing its storage, instead of being copied.
    void append_unbroken_line(const QString& text, LineTag tag);

    // The open line: the last line's text is replaced by `text` (no line break in it) with
    // its tag and spans, and closed by a line break when `close`. Only the last line can
    // change: every line before it stays as it was.
    // `from` keeps that much of the line as it is: `text` goes after it (a line that only
    // grew is extended, not written again). `spans` are the whole line's.
    void replace_last_line(QStringView text, LineTag tag, const StyleSpans& spans, bool close,
                           qsizetype from = 0);
    // The same; a long text is kept as this string, sharing its storage, instead of copied.
    void replace_last_line_shared(const QString& text, LineTag tag, const StyleSpans& spans, bool close,
                                  qsizetype from = 0);

    qsizetype size() const;                       // characters
    qsizetype line_count() const;                 // >= 1
    qsizetype line_start(qsizetype line) const;   // offset of the line's first character
    qsizetype line_length(qsizetype line) const;  // without its line break
    qsizetype line_at(qsizetype offset) const;    // the line holding offset (size() -> last line)
    LineTag tag(qsizetype line) const;
    // The colour spans of the line, from its start (none: all in the line's own colour).
    StyleSpans spans(qsizetype line) const;
    QString line(qsizetype line) const;                // without its line break
    QString text() const;                              // the whole text
    QString text(qsizetype from, qsizetype to) const;  // [from, to), clamped
    // The stretch of text that one piece of storage holds around `offset` (0 <= offset <
    // size()), and in `start` where it begins: a reader that walks the whole text (search)
    // reads it piece by piece, without a copy. Empty for an offset outside the text.
    QStringView piece(qsizetype offset, qsizetype* start) const;

    // Bumped by every change; readers that cache per line compare it.
    std::uint64_t generation() const;

    Version version() const;
    // The log then holds exactly the version's text, its lines with the tags they had,
    // followed by `extra`, which continues the version's last line and takes its tag;
    // appends go after it and never write into chunks the version shares.
    void reset_to(const Version& version, QStringView extra = {});
    void clear();

    // Bumped whenever the last line's text was replaced (replace_last_line): a view that
    // keeps the last line laid out lays it out again. The lines before it never change.
    std::uint64_t rewrites() const;

    // Bytes the log holds (text, index and tags), for benchmarks.
    std::size_t memory_bytes() const;
    // Bumped by reset_to and clear: while it stays, the log only grew, so every version
    // taken since is a prefix of the log's text sharing its chunks.
    std::uint64_t lineage() const;

private:
    void append_line_kept(QStringView text, LineTag tag, const StyleSpans& spans, const QString* kept);
    void replace_last_line_kept(QStringView text, LineTag tag, const StyleSpans& spans, bool close,
                                qsizetype keep, const QString* kept);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvane
