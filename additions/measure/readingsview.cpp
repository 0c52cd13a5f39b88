// The readings of the Measurements window, painted cell by cell.
#include "readingsview.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace quindle {

namespace {

// Space around the text, as a text edit's document leaves.
constexpr qreal margin = 4;

// The text of the unit of the given kind that holds offset, and where it starts and ends.
QString textat(const QString& text, int offset, QAccessible::TextBoundaryType type, int* start,
               int* end) {
    // Clients may pass any offset, so it is brought into 0..n first; n itself, the place after the
    // last character, is allowed.
    const int n = int(text.size());
    offset = std::clamp(offset, 0, n);
    switch (type) {
    case QAccessible::NoBoundary:
        *start = 0;
        *end = n;
        return text;
    case QAccessible::LineBoundary:
    // A line includes the newline that ends it. In "ab\ncd", offsets 0 to 2 give "ab\n" (0 to 3)
    // and offsets 3 to 5 give "cd" (3 to 5). Offset 0 is a case of its own because lastIndexOf
    // takes a start of -1 as the last character and would find a newline further on.
    case QAccessible::ParagraphBoundary: {
        *start = offset == 0 ? 0 : int(text.lastIndexOf(QLatin1Char('\n'), offset - 1)) + 1;
        const int newline = int(text.indexOf(QLatin1Char('\n'), offset));
        *end = newline < 0 ? n : newline + 1;
        return text.mid(*start, *end - *start);
    }
    // Any other kind, single characters among them, goes by graphemes, so a base character and its
    // combining marks stay together.
    default: {
        const QTextBoundaryFinder::BoundaryType kind =
            type == QAccessible::WordBoundary       ? QTextBoundaryFinder::Word
            : type == QAccessible::SentenceBoundary ? QTextBoundaryFinder::Sentence
                                                    : QTextBoundaryFinder::Grapheme;
        QTextBoundaryFinder finder(kind, text);
        finder.setPosition(offset);
        // An offset inside a unit steps back to the unit's start; one already on a boundary stays,
        // as it starts the next unit. At the end of the text there is no next boundary, and the
        // result is empty.
        if (!finder.isAtBoundary())
            finder.toPreviousBoundary();
        *start = std::max(0, int(finder.position()));
        const qsizetype next = finder.toNextBoundary();
        *end = next < 0 ? n : int(next);
        return text.mid(*start, *end - *start);
    }
    }
}

// What assistive technology reads of the view: its text, its selection and where each
// character lies, as for a read-only text edit.
class ReadingsAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // The role is that of an edit field; state() adds that it is read-only.
    explicit ReadingsAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::EditableText) {}

    // The cast holds because accessiblefactory makes this object for a ReadingsView and nothing
    // else.
    ReadingsView* view() const { return static_cast<ReadingsView*>(widget()); }

    // Clients ask for the text interface through this call; without it the text methods below
    // would not be found.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.editable = false;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return view()->text();
        return QAccessibleWidget::text(t);
    }

    // The view has at most one selection, so only index 0 means anything. The anchor may lie after
    // the position when the selection was made backwards, hence the ordering.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || view()->anchor() == view()->position())
            return;
        *start = std::min(view()->anchor(), view()->position());
        *end = std::max(view()->anchor(), view()->position());
    }
    int selectionCount() const override { return view()->anchor() == view()->position() ? 0 : 1; }
    // There is room for one selection, so adding one replaces the one before.
    void addSelection(int start, int end) override { view()->select(start, end); }
    // The selection collapses onto its moving end, which leaves the caret where it was.
    void removeSelection(int index) override {
        if (index == 0)
            view()->select(view()->position(), view()->position());
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0)
            view()->select(start, end);
    }
    int cursorPosition() const override { return view()->position(); }
    void setCursorPosition(int position) override { view()->select(position, position); }
    // The end is clamped to no less than the start, so a reversed range gives an empty string.
    QString text(int start, int end) const override {
        const QString& all = view()->text();
        start = std::clamp(start, 0, int(all.size()));
        end = std::clamp(end, start, int(all.size()));
        return all.mid(start, end - start);
    }
    // Finds the unit that holds the offset, then the unit that holds the character just before it.
    // By lines in "ab\ncd", offset 4 lies in the unit from 3 to 5, and character 2 belongs to
    // "ab\n". A unit that starts at 0 has nothing before it.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override {
        int s = 0, e = 0;
        textat(view()->text(), offset, type, &s, &e);
        if (s == 0) {
            *start = *end = 0;
            return QString();
        }
        return textat(view()->text(), s - 1, type, start, end);
    }
    // The mirror of textBeforeOffset: the unit after starts where the current one ends. By lines
    // in "ab\ncd", offset 1 ends its unit at 3, which gives "cd"; from offset 4 the unit ends at
    // 5, the whole length, and nothing follows.
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override {
        int s = 0, e = 0;
        textat(view()->text(), offset, type, &s, &e);
        if (e >= characterCount()) {
            *start = *end = characterCount();
            return QString();
        }
        return textat(view()->text(), e, type, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override {
        return textat(view()->text(), offset, type, start, end);
    }
    int characterCount() const override { return int(view()->text().size()); }
    // The view works in its own coordinates and clients in those of the screen, so the corner is
    // mapped and the size kept.
    QRect characterRect(int offset) const override {
        const QRect r = view()->characterrect(offset).toAlignedRect();
        return QRect(view()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return view()->positionat(view()->mapFromGlobal(point));
    }
    // A scroll area puts its widget inside a viewport, so the area is the view's grandparent.
    // Outside a scroll area nothing happens. Only the start of the range is brought into sight.
    void scrollToSubstring(int start, int) override {
        QWidget* viewport = view()->parentWidget();
        if (auto* area =
                qobject_cast<QScrollArea*>(viewport ? viewport->parentWidget() : nullptr)) {
            const QPointF at = view()->characterrect(start).center();
            area->ensureVisible(int(at.x()), int(at.y()));
        }
    }
    QString attributes(int offset, int* start, int* end) const override {
        // Plain text: one run without attributes.
        *start = 0;
        *end = characterCount();
        Q_UNUSED(offset);
        return QString();
    }
};

// Qt asks with the class name including its namespace. A null result leaves the object to Qt's
// other factories.
QAccessibleInterface* accessiblefactory(const QString& classname, QObject* object) {
    if (object && object->isWidgetType() && classname == QLatin1String("quindle::ReadingsView"))
        return new ReadingsAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

ReadingsView::ReadingsView(QWidget* parent) : QWidget(parent) {
    // A static local is set up once, so the factory is installed once however many views are made.
    // installFactory returns nothing; the comma supplies the value to keep.
    static const bool installed = (QAccessible::installFactory(accessiblefactory), true);
    Q_UNUSED(installed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    setBackgroundRole(QPalette::Base);
    // Qt no longer clears the background before painting, so paintEvent must fill every part of
    // the region itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Names, digits, units and signs need no ligatures or kerning, and shaping is most of what
    // a cell costs to prepare.
    QFont plain = font();
    plain.setStyleStrategy(QFont::PreferNoShaping);
    setFont(plain);
    // Splitting an empty text still gives one line with one empty cell, so from here on there is a
    // line for the caret and the lookups.
    relayout();
}

// Lays the glyphs out ahead for the view's present font, so that painting only has to draw them.
// They are of no use with another font, which is why a font change goes through relayout.
void ReadingsView::prepare(Cell& cell, const QFontMetricsF& metrics) const {
    cell.glyphs.setText(cell.text);
    cell.glyphs.setTextFormat(Qt::PlainText);
    cell.glyphs.prepare(QTransform(), font());
    cell.width = metrics.horizontalAdvance(cell.text);
}

// Also good for the line after the last, which is how settext gets the height of the content.
qreal ReadingsView::linetop(std::size_t line) const {
    return margin + qreal(line) * lineheight_;
}

// The full width of the lines that show the selection or, with the focus, the caret; empty if
// neither shows. It reads lines_, so a caller that changes the layout must ask before and again
// after.
QRegion ReadingsView::linesbetween(int a, int b) const {
    QRegion lines;
    if (lines_.empty() || (a == b && !hasFocus()))
        return lines;
    for (std::size_t i = lineof(std::min(a, b)); i <= lineof(std::max(a, b)); ++i)
        lines += QRectF(0, linetop(i), qreal(width()), lineheight_).toAlignedRect();
    return lines;
}

// settext divides by the tab stop, so it is kept at 1 or more. Every cell after the first depends
// on it, hence the new layout.
void ReadingsView::settabstop(qreal distance) {
    tabstop_ = std::max<qreal>(1, distance);
    relayout();
}

// Splits the text into lines and cells, takes over the glyphs of cells whose text has not changed,
// and repaints only what looks different. Old and new are matched by line and cell number, so an
// inserted line makes those after it count as changed. An unchanged text is passed over unless the
// lines have been cleared, which is how relayout forces a fresh layout.
void ReadingsView::settext(const QString& text) {
    if (text == text_ && !lines_.empty())
        return;
    const qreal height = lineheight_;
    const QFontMetricsF metrics(font());
    // The highlight or the caret, before and after, is painted again whole: it may grow or
    // shrink with its text, and it shows a line's newline past the line's cells.
    QRegion dirty = linesbetween(anchor_, position_);
    const QString before = text_;
    std::vector<Line> old = std::move(lines_);
    text_ = text;
    lines_.clear();
    int start = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    lines_.reserve(std::size_t(lines.size()));
    // The cells prepared during this update, by their text; only glyphs and width are taken from
    // them, as place and offset differ.
    QHash<QString, Cell> prepared;
    qreal widest = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        Line line;
        line.start = start;
        line.end = start + int(lines[i].size());
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        Line* was = std::size_t(i) < old.size() ? &old[std::size_t(i)] : nullptr;
        int at = start;
        qreal x = margin;
        qreal changedfrom = -1;
        for (qsizetype k = 0; k < cells.size(); ++k) {
            Cell cell;
            cell.text = cells[k];
            cell.start = at;
            // A cell starts at the next tab stop strictly after the end of the one before. With a
            // margin of 4 and stops 100 apart, a cell ending at 150 puts the next at 4 + (1 + 1) x
            // 100 = 204. One ending exactly at 104 also leads to 204, so two cells never touch.
            if (k > 0)
                x = margin + (std::floor((x - margin) / tabstop_) + 1) * tabstop_;
            cell.x = x;
            Cell* same =
                was && std::size_t(k) < was->cells.size() ? &was->cells[std::size_t(k)] : nullptr;
            // The cell's glyphs as they were, or as another cell of this update prepared them:
            // every statistic's count is the same text ("n 1234"), new at every frame.
            const Cell* ready = same && same->text == cell.text ? same : nullptr;
            if (!ready) {
                const auto twin = prepared.constFind(cell.text);
                ready = twin != prepared.cend() ? &*twin : nullptr;
            }
            if (ready) {
                // QStaticText shares its data, so this copies no layout.
                cell.glyphs = ready->glyphs;
                cell.width = ready->width;
            } else {
                prepare(cell, metrics);
                prepared.insert(cell.text, cell);
            }
            // From the first cell that is new, moved or changed to the line's end, before and
            // after, is painted again; a cell whose place in the text alone moved looks the same.
            if (changedfrom < 0 && (!same || same->text != cell.text || same->x != cell.x))
                changedfrom = same ? std::min(same->x, cell.x) : cell.x;
            x = cell.x + cell.width;
            // The 1 is the tab between cells: in "ab\tc" the cells start at 0 and 3. These offsets
            // must match text_, since selection and copying work on it.
            at += int(cell.text.size()) + 1;
            line.cells.push_back(std::move(cell));
        }
        // The cells that remain are unchanged but the line got shorter, so painting starts at the
        // first cell that went.
        if (was && changedfrom < 0 && was->cells.size() > line.cells.size())
            changedfrom = was->cells[line.cells.size()].x;
        if (!was)
            changedfrom = 0;
        // The further of the old and new ends, so that what a longer old text left behind is
        // cleared.
        qreal right = x;
        if (was && !was->cells.empty())
            right = std::max(right, was->cells.back().x + was->cells.back().width);
        // One pixel more on the left and two on the right, since paintEvent lets a cell's glyphs
        // reach slightly outside its width.
        if (changedfrom >= 0)
            dirty +=
                QRectF(changedfrom - 1, linetop(std::size_t(i)), right - changedfrom + 3, height)
                    .toAlignedRect();
        widest = std::max(widest, x);
        // Steps over the newline, so lines[i] starts at its true offset in text_.
        start = line.end + 1;
        lines_.push_back(std::move(line));
    }
    // Lines that went.
    for (std::size_t i = lines_.size(); i < old.size(); ++i)
        dirty += QRectF(0, linetop(i), qreal(width()), height).toAlignedRect();
    // The selection stays at its offsets, not with its words; it is only pulled in where the text
    // became shorter.
    const int length = int(text_.size());
    anchor_ = std::min(anchor_, length);
    position_ = std::min(position_, length);
    dirty += linesbetween(anchor_, position_);
    const QSize content(int(std::ceil(widest + margin)),
                        int(std::ceil(linetop(lines_.size()) + margin)));
    if (content != content_) {
        content_ = content;
        // The scroll area keeps the view at least this size, and scrolls past it.
        setMinimumSize(content_);
    }
    if (!dirty.isEmpty())
        update(dirty);
    // Sent last, when text, lines and selection agree again, since a client may ask for them at
    // once.
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, 0, before, text_);
        QAccessible::updateAccessibility(&event);
    }
}

// Drops all cells, so none with glyphs or places from the old font or tab stop is taken over, and
// feeds the same text through settext. The copy is needed because text_ is cleared first. The
// selection survives, as the length comes out the same.
void ReadingsView::relayout() {
    lineheight_ = std::ceil(QFontMetricsF(font()).lineSpacing());
    const QString text = text_;
    text_.clear();
    lines_.clear();
    settext(text);
    // With no old lines to compare, settext marks only the extent of the new text; the rest of the
    // view may still show the old layout.
    update();
}

std::size_t ReadingsView::lineof(int position) const {
    if (lines_.empty())
        return 0;
    const auto after = std::upper_bound(lines_.begin(), lines_.end(), position,
                                        [](int p, const Line& l) { return p < l.start; });
    return after == lines_.begin() ? 0 : std::size_t(after - lines_.begin() - 1);
}

// The x of the gap before the character at the position. A tab has the offset at which its left
// cell ends, so in "ab\tc" position 2 is the right edge of "ab" and position 3 the left edge of
// "c".
qreal ReadingsView::xat(const Line& line, int position) const {
    if (line.cells.empty())
        return margin;
    const QFontMetricsF metrics(font());
    for (const Cell& c : line.cells) {
        const int end = c.start + int(c.text.size());
        if (position <= end) {
            if (position <= c.start)
                return c.x;
            return c.x + metrics.horizontalAdvance(c.text.left(position - c.start));
        }
    }
    const Cell& last = line.cells.back();
    return last.x + last.width;
}

int ReadingsView::positionat(QPointF point) const {
    if (lines_.empty())
        return 0;
    const qreal row = std::floor((point.y() - margin) / lineheight_);
    // Points above the first line or below the last count as on that line, so a drag may leave the
    // view.
    const std::size_t i = std::size_t(std::clamp<qreal>(row, 0, qreal(lines_.size() - 1)));
    const Line& line = lines_[i];
    const QFontMetricsF metrics(font());
    const qreal x = point.x();
    for (std::size_t k = 0; k < line.cells.size(); ++k) {
        const Cell& c = line.cells[k];
        if (x < c.x) {
            // In the space a tab leaves: the nearer of the two cells' edges.
            if (k == 0)
                return c.start;
            const Cell& left = line.cells[k - 1];
            return x < (left.x + left.width + c.x) / 2 ? left.start + int(left.text.size())
                                                       : c.start;
        }
        // The last cell also takes everything to its right, so a click past the text lands at the
        // line's end.
        if (x < c.x + c.width || k + 1 == line.cells.size()) {
            // Tries each gap between characters and keeps the nearest, the earlier one on a tie.
            // With characters 10 wide, a point 14 into the cell is 14, 4 and 6 away from gaps 0, 1
            // and 2, so gap 1 wins.
            int best = 0;
            qreal distance = std::abs(x - c.x);
            for (int n = 1; n <= int(c.text.size()); ++n) {
                const qreal d = std::abs(x - c.x - metrics.horizontalAdvance(c.text.left(n)));
                if (d < distance) {
                    distance = d;
                    best = n;
                }
            }
            return c.start + best;
        }
    }
    return line.end;
}

// At a tab the rectangle spans the space up to the next cell. At a line's end it gets the width of
// a space, so the newline has a visible place too.
QRectF ReadingsView::characterrect(int position) const {
    if (lines_.empty())
        return QRectF(margin, margin, 0, lineheight_);
    position = std::clamp(position, 0, int(text_.size()));
    const std::size_t i = lineof(position);
    const Line& line = lines_[i];
    const qreal left = xat(line, position);
    const qreal right = position < line.end
                            ? xat(line, position + 1)
                            : left + QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' '));
    return QRectF(left, linetop(i), std::max<qreal>(0, right - left), lineheight_);
}

// The part of the selection on line i, or an empty rectangle if it has none there. An empty line
// inside a selection still shows, through the width added for its newline.
QRectF ReadingsView::selectionrect(std::size_t i) const {
    const int from = std::min(anchor_, position_), to = std::max(anchor_, position_);
    const Line& line = lines_[i];
    if (from == to || to < line.start || from > line.end)
        return QRectF();
    const qreal left = xat(line, std::max(from, line.start));
    qreal right = xat(line, std::min(to, line.end));
    // A selection that goes on past the line's end shows its newline.
    if (to > line.end)
        right += QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' '));
    if (right <= left)
        return QRectF();
    return QRectF(left, linetop(i), right - left, lineheight_);
}

// For offsets from outside, which are clamped here because updateselection takes them as given.
void ReadingsView::select(int anchor, int position) {
    const int length = int(text_.size());
    updateselection(std::clamp(anchor, 0, length), std::clamp(position, 0, length));
}

// The one place where the user's input and select() change the selection, so repainting and the
// notice to assistive technology cannot be forgotten. Both offsets must lie in 0..length.
void ReadingsView::updateselection(int anchor, int position) {
    if (anchor == anchor_ && position == position_)
        return;
    // The lines of the old highlight and of the new one are painted again.
    QRegion dirty = linesbetween(anchor_, position_);
    anchor_ = anchor;
    position_ = position;
    dirty += linesbetween(anchor_, position_);
    if (!dirty.isEmpty())
        update(dirty);
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent event(this, std::min(anchor_, position_),
                                            std::max(anchor_, position_));
        event.setCursorPosition(position_);
        QAccessible::updateAccessibility(&event);
    }
}

QString ReadingsView::selectedtext() const {
    const int from = std::min(anchor_, position_), to = std::max(anchor_, position_);
    return text_.mid(from, to - from);
}

void ReadingsView::copy() const {
    // Without a selection the clipboard keeps what it had.
    if (anchor_ != position_)
        QGuiApplication::clipboard()->setText(selectedtext());
}

QSize ReadingsView::sizeHint() const {
    return content_;
}

void ReadingsView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRegion& region = event->region();
    for (const QRect& r : region)
        painter.fillRect(r, palette().base());
    painter.setFont(font());
    const qreal height = lineheight_;
    const QRect bounds = region.boundingRect();
    // Cells outside the given region are skipped, so a changed value costs little more than its
    // own cells.
    const auto drawline = [&](const Line& line, qreal top, const QRegion& within) {
        for (const Cell& c : line.cells) {
            const QRect cell = QRectF(c.x - 1, top, c.width + 2, height).toAlignedRect();
            if (within.intersects(cell))
                painter.drawStaticText(QPointF(c.x, top), c.glyphs);
        }
    };
    painter.setPen(palette().text().color());
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const qreal top = linetop(i);
        // Lines run downwards, so the first one below the region ends the loop. The 1 is there
        // because QRect's bottom() is its last row, not the edge after it.
        if (top > bounds.bottom() + 1)
            break;
        if (top + height < bounds.top())
            continue;
        drawline(lines_[i], top, region);
    }
    if (hasFocus() && !lines_.empty()) {
        // The caret, where the keys move the selection's end from.
        const std::size_t i = lineof(position_);
        // Rounded to a whole pixel, so that the caret stays sharp.
        const qreal x = std::round(xat(lines_[i], position_));
        painter.fillRect(QRectF(x, linetop(i), 1, height), palette().text());
    }
    if (anchor_ == position_)
        return;
    // The selection: its highlight with the text over it in the highlight's colour.
    for (std::size_t i = lineof(std::min(anchor_, position_));
         i < lines_.size() && i <= lineof(std::max(anchor_, position_)); ++i) {
        const QRectF r = selectionrect(i);
        if (r.isEmpty() || !region.intersects(r.toAlignedRect()))
            continue;
        // The selected cells are drawn a second time in the highlight's colour, clipped to the
        // selection, so a half-selected cell changes colour exactly at the edge. restore() takes
        // back both the clip and the pen before the next line.
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
        painter.fillRect(r, palette().highlight());
        painter.setPen(palette().highlightedText().color());
        drawline(lines_[i], linetop(i), QRegion(r.toAlignedRect()));
        painter.restore();
    }
}

void ReadingsView::mousePressEvent(QMouseEvent* event) {
    // Other buttons leave the selection alone, so a right click can open the menu on it.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int at = positionat(event->position());
    // Shift keeps the anchor and moves only the other end; a plain click puts both at the same
    // place, which clears the selection and sets the caret.
    if (event->modifiers() & Qt::ShiftModifier)
        updateselection(anchor_, at);
    else
        updateselection(at, at);
}

void ReadingsView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        updateselection(anchor_, positionat(event->position()));
}

void ReadingsView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || lines_.empty())
        return;
    // A double click takes the cell: a name, a value or one statistic.
    const int at = positionat(event->position());
    // A cell's end counts as its own and the next cell starts one further, so no offset fits two
    // cells.
    for (const Cell& c : lines_[lineof(at)].cells)
        if (at >= c.start && at <= c.start + int(c.text.size())) {
            updateselection(c.start, c.start + int(c.text.size()));
            return;
        }
}

void ReadingsView::keyPressEvent(QKeyEvent* event) {
    // Tested before the switch, whose default would hand these keys to the base class.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        select(0, int(text_.size()));
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool whole = event->modifiers() & Qt::ControlModifier;
    int to = position_;
    const Line* line = lines_.empty() ? nullptr : &lines_[lineof(position_)];
    switch (event->key()) {
    case Qt::Key_Left:
        // May become -1, or with the right key pass the end; the clamp after the switch puts that
        // right.
        to = position_ - 1;
        break;
    case Qt::Key_Right:
        to = position_ + 1;
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (line) {
            const std::size_t i = lineof(position_);
            // On the first or last line the target is the line itself, so the caret stays there;
            // this also keeps i - 1 from wrapping below 0.
            const std::size_t next = event->key() == Qt::Key_Up
                                         ? (i == 0 ? 0 : i - 1)
                                         : std::min(i + 1, lines_.size() - 1);
            // Aims at the middle of the target line at the caret's present x, as a click there
            // would, so the caret keeps its place on the screen rather than its character count.
            to = positionat(QPointF(xat(*line, position_), linetop(next) + lineheight_ / 2));
        }
        break;
    case Qt::Key_Home:
        to = whole || !line ? 0 : line->start;
        break;
    case Qt::Key_End:
        to = whole || !line ? int(text_.size()) : line->end;
        break;
    default:
        // Keys without a use here are ignored by the base class and so go on to the parent, where
        // the scroll area can act on them.
        QWidget::keyPressEvent(event);
        return;
    }
    to = std::clamp(to, 0, int(text_.size()));
    // Without Shift the anchor follows, so moving the caret also drops the selection.
    updateselection(extend ? anchor_ : to, to);
}

void ReadingsView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copying = menu.addAction(QStringLiteral("&Copy"), this, &ReadingsView::copy);
    // exec() runs until the menu closes, so the state is set beforehand.
    copying->setEnabled(anchor_ != position_);
    menu.addAction(QStringLiteral("Select &All"), this, [this] { select(0, int(text_.size())); });
    menu.exec(event->globalPos());
}

void ReadingsView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The caret shows only with the focus, so gaining or losing it changes the picture.
    update();
}

void ReadingsView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void ReadingsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new font changes every width and the line height, so the layout is made again. Colours are
    // read while painting, so a new palette needs only a repaint.
    if (event->type() == QEvent::FontChange)
        relayout();
    else if (event->type() == QEvent::PaletteChange)
        update();
}

} // namespace quindle
