#include "ui/output_view_clipboard.h"

#include "ui/output_view.h"

#include <QMimeData>
#include <QPointer>

namespace corvane {

namespace {

// Selections up to this size go to the clipboard as text; larger ones as a handle on the
// log that builds the text only when some program pastes it.
constexpr qsizetype eager_copy_chars = 1 << 16;
const QString plain_text_mime = QStringLiteral("text/plain");

// The selected text of a large selection, built from the log when it is asked for. While
// the view lives and the log only grew, the log itself is read (appends never change the
// selected range); otherwise the version taken at the copy, which shares the log's chunks,
// still reads the same text.
class LogSelectionData : public QMimeData {
public:
    LogSelectionData(OutputView* view, OutputLog::Version version, qsizetype from, qsizetype to)
        : view_(view),
          lineage_(view->log()->lineage()),
          rewrites_(view->log()->rewrites()),
          version_(std::move(version)),
          from_(from),
          to_(to) {}

    QStringList formats() const override { return {plain_text_mime}; }
    bool hasFormat(const QString& mime) const override { return mime == plain_text_mime; }

protected:
    QVariant retrieveData(const QString& mime, QMetaType) const override {
        if (mime != plain_text_mime) return {};
        // The open line rewritten since: the version still reads the text as it was copied.
        if (view_ && view_->log()->lineage() == lineage_ && view_->log()->rewrites() == rewrites_ &&
            view_->log()->size() >= to_)
            return view_->log()->text(from_, to_);
        return version_.text(from_, to_);
    }

private:
    QPointer<OutputView> view_;
    std::uint64_t lineage_;
    std::uint64_t rewrites_;
    OutputLog::Version version_;
    qsizetype from_, to_;
};

}  // namespace

QMimeData* selection_data(OutputView* view, qsizetype from, qsizetype to) {
    if (to - from <= eager_copy_chars) {
        auto* data = new QMimeData;
        data->setText(view->log()->text(from, to));
        return data;
    }
    return new LogSelectionData(view, view->log()->version(), from, to);
}

}  // namespace corvane
