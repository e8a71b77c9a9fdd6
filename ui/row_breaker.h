// Breaking a line of text into rows that fit a width, for the views that paint their own
// rows (the output view and the console view).
//
// Rows break at the last break opportunity (a word boundary) that fits; a word wider than
// the width breaks at the edge; blanks at the end of a row may run past it, as in any text
// view. A character that ends a line for the layout engine (a line or paragraph separator
// and their kin) ends its row: laid out whole, the rest of the row after it would be cut
// off. One pass over the text, so a line of a million characters takes milliseconds, and a
// pass may start at any row start, so that an edit re-breaks only the rows it touches.
#pragma once

#include <QFont>
#include <QString>
#include <QStringView>
#include <QTextLayout>

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace corvane {

class RowBreaker {
public:
    RowBreaker();

    // The font rows are measured in; what was measured in another is forgotten.
    void set_font(const QFont& font);
    const QFont& font() const { return font_; }
    // Width of a row, in pixels.
    void set_width(int width) { width_ = std::max(1, width); }
    int width() const { return width_; }
    // Distance between tab stops, in pixels (that of a layout's default text option).
    qreal tab_width() const { return tab_width_; }
    // Measures a cluster (a character with its marks, or a surrogate pair) instead of the
    // font; null goes back to the font. Lets the breaking rules be tested with plain numbers.
    using Measure = std::function<qreal(QStringView cluster)>;
    void set_measure(Measure measure);

    // Where each row of the text starts; the first is 0.
    std::vector<qsizetype> rows(QStringView text);
    // The row starts after `from` (itself a row start), handed to `next` in order until it
    // returns false or the text ends. The text past what decides a row is not looked at.
    // With `text_ends` false the text is a piece of a longer line: only rows that the rest of
    // the line could not change are handed on, the same as for the whole line, and the
    // start of the row it stopped in is returned (a piece from there goes on).
    qsizetype rows_after(QStringView text, qsizetype from, const std::function<bool(qsizetype)>& next,
                         bool text_ends = true);

    // Characters after which a row always ends. A layout engine ends its line at some of
    // them, hiding the rest of the row; all of them end a line wherever lines are counted.
    static bool ends_row(QChar c);
    // A row's text as it is laid out for painting: a character that ended it shows as a
    // blank (the break itself shows it), so that nothing after it could be cut off and a
    // selection of it is seen.
    static QString display_text(QStringView row);
    // A row laid out for painting: its display text on one line of the width, in the font,
    // with the tab stops the rows were broken at, and the given formats (bold text must be
    // shaped bold: a format handed to drawing alone changes colours, not glyphs).
    std::unique_ptr<QTextLayout> lay_out(QStringView row,
                                         const QList<QTextLayout::FormatRange>& formats = {}) const;

private:
    qreal advance(QStringView text, qsizetype at, qsizetype length, qreal x);
    static qsizetype cluster_length(QStringView text, qsizetype at);
    bool fits_one_row(QStringView text);

    qreal measure(QStringView cluster) const;

    QFont font_;
    Measure measure_;
    int width_ = 1;
    qreal tab_width_ = 80;
    // Advances per UTF-16 unit of the font, < 0 while not measured, in pages of 256 units
    // made as text of their block comes: most text needs one or two of the 256.
    static constexpr std::size_t advance_page_size = 256;
    float& known_advance(char16_t unit);
    void forget_advances();
    std::array<std::unique_ptr<float[]>, 0x10000 / advance_page_size> advance_pages_;
    std::unordered_map<char32_t, float> wide_advances_;
};

}  // namespace corvane
