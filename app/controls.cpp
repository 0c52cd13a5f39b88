// The window's control kinds on Qt Widgets.
#include "controls.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionFrame>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "pictures.h"

void place(QWidget* w, const char* name, int left, int top, int width, int height) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
    // A label of a size of its own would ask the window to lay out again with every new text,
    // through an event posted for each; the window has no layout, and its boxes keep their size.
    if (qobject_cast<TLabel*>(w))
        w->setFixedSize(width, height);
}

namespace {

// What assistive technology reads of a label: its text, as its name (unless a name is set) and
// through the text interface, so that a screen reader can read a readout and spell it.
class TLabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TLabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return label()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The text can be neither selected nor edited; the caret stays at its start.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void scrollToSubstring(int, int) override {}

    QString text(int start, int end) const override {
        return label()->text().mid(start, end - start);
    }
    int characterCount() const override { return int(label()->text().size()); }
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return QString();
    }
    // The character's box on the screen, as the one line of text is laid out in the box.
    QRect characterRect(int offset) const override {
        const QString t = label()->text();
        if (offset < 0 || offset >= t.size())
            return QRect();
        const QFontMetrics fm(label()->font());
        const QPoint origin = textorigin(fm);
        const QRect box(origin.x() + fm.horizontalAdvance(t.left(offset)), origin.y(),
                        fm.horizontalAdvance(t.mid(offset, 1)), fm.height());
        return QRect(label()->mapToGlobal(box.topLeft()), box.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        for (int i = 0; i < characterCount(); ++i)
            if (characterRect(i).contains(point))
                return i;
        return -1;
    }

private:
    QLabel* label() const { return static_cast<QLabel*>(widget()); }
    QPoint textorigin(const QFontMetrics& fm) const {
        const QRect r = label()->contentsRect();
        const int width = fm.horizontalAdvance(label()->text());
        const Qt::Alignment a = label()->alignment();
        const int x = a & Qt::AlignHCenter ? r.x() + (r.width() - width) / 2 : r.x();
        const int y = a & Qt::AlignVCenter ? r.y() + (r.height() - fm.height()) / 2 : r.y();
        return QPoint(x, y);
    }
};

QAccessibleInterface* labelaccessible(const QString& key, QObject* object) {
    if (key != QLatin1String("TLabel") && key != QLatin1String("TStaticText"))
        return nullptr;
    auto* label = qobject_cast<TLabel*>(object);
    return label ? new TLabelAccessible(label) : nullptr;
}

} // namespace

TLabel::TLabel(QWidget* parent, const QString& caption, bool centred) : QLabel(caption, parent) {
    static const bool readable = (QAccessible::installFactory(labelaccessible), true);
    (void)readable;
    setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::NoFocus);
}

void TLabel::setcaption(const QString& caption) {
    if (text() == caption)
        return;
    const QString old = text();
    setText(caption);
    // A screen reader that holds the text hears of the change.
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, 0, old, caption);
        QAccessible::updateAccessibility(&event);
    }
}

TStaticText::TStaticText(QWidget* parent, const QString& caption, bool centred)
    : TLabel(parent, caption, centred) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    // The box fills its own background, the window's colour, so that a new readout repaints the
    // box alone rather than the window and the panel under it as well.
    setAutoFillBackground(true);
}

void TStaticText::showvalues() {
    // A font with only its strategy set: the box still takes every other property from the
    // window's font.
    QFont unshaped;
    unshaped.setStyleStrategy(QFont::PreferNoShaping);
    setFont(unshaped);
}

TBevel::TBevel(QWidget* parent, Look look) : QFrame(parent), look_(look) {
    setFocusPolicy(Qt::NoFocus);
    // Bevels are drawn under the controls that they frame and take no clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    const QColor light = pal.color(QPalette::Light), dark = pal.color(QPalette::Dark);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    if (look_ == Look::lowered) {
        // An etched frame: a dark line with a light line one pixel inside and to the right.
        p.setPen(dark);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(light);
        p.drawRect(r.adjusted(1, 1, 0, 0));
        return;
    }
    if (look_ == Look::raisedbox)
        p.fillRect(rect(), pal.color(QPalette::Button));
    p.setPen(light);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(dark);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

namespace {

// The width at which a list shows its longest item whole, with its frame and, when it has more
// rows than it shows at once, its scroll bar; no wider than the screen.
int fullwidth(const QAbstractItemView& list, bool scrolls) {
    int width = list.sizeHintForColumn(0) + 2 * list.frameWidth();
    if (scrolls)
        width += list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list);
    const QScreen* screen = list.screen();
    return screen ? std::min(width, screen->availableGeometry().width()) : width;
}

} // namespace

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {}

void TComboBox::showPopup() {
    if (OnDropDown)
        OnDropDown();
    QComboBox::showPopup();
}

void TComboBox::settail(int keep, const QStringList& items) {
    QStringList tail;
    for (int i = keep; i < count(); ++i)
        tail << itemText(i);
    if (tail == items)
        return;
    const QString shown = currentText();
    while (count() > keep)
        removeItem(keep);
    addItems(items);
    // Removing the current item chose another; the text goes back as it was.
    if (currentText() != shown) {
        const int at = findText(shown, Qt::MatchExactly);
        if (at >= 0)
            setCurrentIndex(at);
        else
            setEditText(shown);
    }
    view()->setMinimumWidth(fullwidth(*view(), count() > maxVisibleItems()));
}

void fitpopup(QCompleter& completer) {
    QAbstractItemView* popup = completer.popup();
    const QString prefix = completer.completionPrefix();
    completer.setCompletionPrefix(QString());
    const int rows = completer.completionModel()->rowCount();
    const int width = fullwidth(*popup, rows > completer.maxVisibleItems());
    completer.setCompletionPrefix(prefix);
    popup->setMinimumWidth(width);
}

TSpeedButton::TSpeedButton(QWidget* parent, const QString& hint) : QToolButton(parent) {
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(hint);
    setAccessibleName(hint);
}

TTrackBar::TTrackBar(QWidget* parent, Qt::Orientation orientation, int maximum, int position,
                     QSlider::TickPosition ticks, int tickinterval, int pagestep,
                     const QString& hint)
    : QSlider(orientation, parent) {
    setRange(0, maximum);
    setValue(position);
    setSingleStep(1);
    setPageStep(pagestep);
    setTickPosition(ticks);
    setTickInterval(tickinterval);
    setFocusPolicy(Qt::StrongFocus);
    if (orientation == Qt::Vertical) {
        // Position 0 at the top end, and the down key moves the thumb down.
        setInvertedAppearance(true);
        setInvertedControls(true);
    }
    setToolTip(hint);
    setAccessibleName(hint);
}

TScrollBar::TScrollBar(QWidget* parent, int minimum, int maximum, int position)
    : QScrollBar(Qt::Horizontal, parent) {
    setRange(minimum, maximum);
    setValue(position);
    setSingleStep(1);
    setPageStep(1);
    setFocusPolicy(Qt::StrongFocus);
}

void TScrollBar::keyPressEvent(QKeyEvent* event) {
    // A scroll bar inverts its controls so that Page Down scrolls a page down, towards the
    // maximum; Qt's sliders then also take Left for a step up, against the arrow buttons of a
    // horizontal bar. Only Left and Right are turned round; the mouse and the other keys stay.
    const int key = event->key();
    if (orientation() == Qt::Horizontal && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        // Mirrored in a right-to-left layout, the maximum lies at the left end.
        const bool up = (key == Qt::Key_Right) != isRightToLeft();
        triggerAction(up ? SliderSingleStepAdd : SliderSingleStepSub);
        event->accept();
        return;
    }
    QScrollBar::keyPressEvent(event);
}

namespace {

// The palette picture as 32-bit pixels, into an image kept by the caller. looked is the picture
// as it was last looked up there: only the pixels that differ from it are looked up again, eight
// at a time, so a new frame writes where its trace moved rather than the whole image. A new size
// or palette looks the whole picture up. looked becomes the picture.
void toscreenimage(const quindle::Bitmap& picture, quindle::Bitmap& looked, QImage& image) {
    const int width = picture.width(), height = picture.height();
    bool whole = looked.width() != width || looked.height() != height ||
                 looked.palette() != picture.palette();
    if (image.size() != QSize(width, height) || image.format() != QImage::Format_RGB32) {
        image = QImage(width, height, QImage::Format_RGB32);
        whole = true;
    }
    if (whole)
        looked = picture;
    std::array<QRgb, 256> table{};
    const std::vector<quindle::Rgb>& palette = picture.palette();
    for (std::size_t i = 0; i < palette.size() && i < table.size(); ++i)
        table[i] = qRgb(palette[i].r, palette[i].g, palette[i].b);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = picture.row(y);
        std::uint8_t* was = looked.row(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        int x = 0;
        for (; x + 8 <= width; x += 8) {
            std::uint64_t now = 0, before = 0;
            std::memcpy(&now, in + x, 8);
            std::memcpy(&before, was + x, 8);
            if (now == before && !whole)
                continue;
            std::memcpy(was + x, &now, 8);
            for (int k = x; k < x + 8; ++k)
                out[k] = table[in[k]];
        }
        for (; x < width; ++x)
            if (in[x] != was[x] || whole) {
                was[x] = in[x];
                out[x] = table[in[x]];
            }
    }
}

} // namespace

TImage::TImage(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TImage::setpicture(const quindle::Bitmap& picture) {
    picture_ = picture;
    changed();
}

void TImage::changed() {
    stale_ = true;
    shownstale_ = true;
    // A palette picture has no transparency; where it covers the box, nothing behind it shows.
    setAttribute(Qt::WA_OpaquePaintEvent,
                 picture_.width() >= width() && picture_.height() >= height());
    update();
}

void TImage::setimage(const QImage& image) {
    picture_ = quindle::Bitmap();
    lookedup_ = quindle::Bitmap();
    image_ = image;
    stale_ = false;
    shownstale_ = true;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    update();
}

const QImage& TImage::image() const {
    if (stale_) {
        image_ = quindle::toqimage(picture_);
        stale_ = false;
    }
    return image_;
}

void TImage::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.setClipRect(e->rect());
    if (!picture_.empty()) {
        // A palette picture changes with every frame: it is looked up straight into an image of
        // the screen's format, kept from paint to paint, rather than through an indexed image
        // and a pixmap made anew each time.
        if (shownstale_) {
            toscreenimage(picture_, lookedup_, screenimage_);
            shownstale_ = false;
        }
        p.drawImage(0, 0, screenimage_);
        return;
    }
    // The picture is converted to the screen's format once per change, not at every paint.
    if (shownstale_) {
        shown_ = QPixmap::fromImage(image());
        shownstale_ = false;
    }
    if (!shown_.isNull())
        p.drawPixmap(0, 0, shown_);
}

TMemo::TMemo(QWidget* parent, const QStringList& lines) : QPlainTextEdit(parent) {
    setFrameStyle(QFrame::NoFrame);
    setPlainText(lines.join(QLatin1Char('\n')));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    setPalette(pal);
    // Text of the window, not an editor: keys never change it, and Tab leaves it for the next
    // control. The keyboard can still move through the text, so a screen reader can read it.
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTabChangesFocus(true);
    setFocusPolicy(Qt::StrongFocus);
    document()->setDocumentMargin(0);
}
