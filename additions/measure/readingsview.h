// The readings of the Measurements window: lines of tab-separated cells, painted cell by cell,
// selectable and copied as text, and read by assistive technology as that text.
#pragma once

#include <QFontMetricsF>
#include <QRegion>
#include <QStaticText>
#include <QString>
#include <QWidget>
#include <vector>

namespace quindle {

// A text edit lays out and paints every line in which a character changed, shaping it twice,
// and the statistics change a dozen lines at every frame. Here each cell keeps its prepared
// glyphs, so a frame costs the shaping of the cells that changed and the paint of those alone.
class ReadingsView : public QWidget {
    Q_OBJECT
public:
    explicit ReadingsView(QWidget* parent);

    // Shows the text: lines split at '\n', cells at '\t', each cell starting at the next tab
    // stop after the one before it. A selection keeps its place, cut to the new text's length.
    void settext(const QString& text);
    const QString& text() const { return text_; }

    // The selection as positions between characters of the text, as a text cursor counts them.
    int anchor() const { return anchor_; }
    int position() const { return position_; }
    void select(int anchor, int position);
    QString selectedtext() const;
    // Puts the selection on the clipboard.
    void copy() const;

    // The distance between tab stops, wide enough for the widest name and statistic.
    void settabstop(qreal distance);

    // The position nearest a point, and the rectangle of the character at a position.
    int positionat(QPointF point) const;
    QRectF characterrect(int position) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Cell {
        QString text;
        int start = 0; // its first character's position in the whole text
        qreal x = 0;   // its left edge
        qreal width = 0;
        QStaticText glyphs;
    };
    struct Line {
        int start = 0; // position of the line's first character
        int end = 0;   // position of its '\n', or the text's end
        std::vector<Cell> cells;
    };

    // Where a cell's glyphs start and how wide they are, with the view's font.
    void prepare(Cell& cell, const QFontMetricsF& metrics) const;
    // Lays every line out again (a new font or tab stop).
    void relayout();
    qreal linetop(std::size_t line) const;
    // The rows, the whole width, of the lines from position a's to position b's: where a
    // selection between them is highlighted, or where the caret (a == b) shows while the view
    // has the focus.
    QRegion linesbetween(int a, int b) const;
    std::size_t lineof(int position) const;
    qreal xat(const Line& line, int position) const;
    // The highlight of the selection on a line, empty where it has none.
    QRectF selectionrect(std::size_t line) const;
    void updateselection(int anchor, int position);

    QString text_;
    std::vector<Line> lines_;
    qreal tabstop_ = 80;
    qreal lineheight_ = 0; // whole pixels, from the font
    int anchor_ = 0;
    int position_ = 0;
    QSize content_;
};

} // namespace quindle
