// The window's control kinds on Qt Widgets: static texts, bevels, the port box, speed buttons,
// track bars, scroll bars, images.
#pragma once

#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QWidget>
#include <functional>

#include "bitmap.h"

// Places a control at its left/top/size in the window and names it for tests and screen readers.
void place(QWidget* w, const char* name, int left, int top, int width, int height);

// A line of text in a fixed box, left-aligned unless centred. It has no accessible name of its
// own: assistive technology reads the text it shows, as its name and through its text
// interface, and its role is its description.
class TLabel : public QLabel {
    Q_OBJECT
public:
    TLabel(QWidget* parent, const QString& caption, bool centred);
    // Changes the text only when it differs, so an unchanged text costs no repaint.
    void setcaption(const QString& caption);
};

// A text box with a sunken border that takes no keyboard focus; centred unless left-aligned.
class TStaticText : public TLabel {
    Q_OBJECT
public:
    TStaticText(QWidget* parent, const QString& caption, bool centred = true);
    // For a box that shows values: numbers with signs, separators and unit letters. Their
    // glyphs are placed one after another without the text shaping engine, which gives the
    // same pixels for such texts (no pair of their glyphs kerns) and costs less at each new
    // value. Captions are words, which kern, and keep the shaping.
    void showvalues();
};

// A drawn frame without content: lowered (an etched title box), raised (a panel's frame), or a
// raised box filling its whole area.
class TBevel : public QFrame {
    Q_OBJECT
public:
    enum class Look { lowered, raisedframe, raisedbox };
    TBevel(QWidget* parent, Look look);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Look look_;
};

// An editable drop-down list that tells before its list opens, so the list can be read then.
// It adds no signal and so no meta-object of its own: to Qt and to assistive technology it is
// a QComboBox.
class TComboBox : public QComboBox {
public:
    explicit TComboBox(QWidget* parent);
    // Runs before every opening of the list, by mouse, keyboard or assistive technology.
    std::function<void()> OnDropDown;
    void showPopup() override;
    // Replaces the items after the first keep by items, leaving the text shown as it was, and
    // makes the list as wide as its longest item; nothing when they are the same already.
    void settail(int keep, const QStringList& items);
};

// Makes the completer's list as wide as its longest entry, not only of those that the text
// typed so far lets through, instead of the width of the field it completes.
void fitpopup(QCompleter& completer);

// A flat push button that shows a glyph and no caption.
class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    TSpeedButton(QWidget* parent, const QString& hint);
};

// A slider with tick marks; a vertical one has position 0 at its top end.
class TTrackBar : public QSlider {
    Q_OBJECT
public:
    TTrackBar(QWidget* parent, Qt::Orientation orientation, int maximum, int position,
              QSlider::TickPosition ticks, int tickinterval, int pagestep, const QString& hint);
};

// A small horizontal scroll bar that moves by 1. Left and Right move it the way its arrow
// buttons do; Up and Page Up towards its left end, Down and Page Down towards its right end,
// Home and End to its ends, as on any scroll bar.
class TScrollBar : public QScrollBar {
    Q_OBJECT
public:
    TScrollBar(QWidget* parent, int minimum, int maximum, int position);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A picture box: draws its picture at its top-left corner, unscaled, clipped to its box. The
// picture is either a palette bitmap (the screen and spectrum pictures, kept exactly for copying
// and saving) or a ready image (lamps, the icon).
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent);

    void setpicture(const quindle::Bitmap& picture);
    const quindle::Bitmap& picture() const { return picture_; }
    // For drawing on the picture in place; call changed() afterwards.
    quindle::Bitmap& editpicture() { return picture_; }
    void changed();

    void setimage(const QImage& image);
    const QImage& image() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    quindle::Bitmap picture_;
    mutable QImage image_;
    mutable bool stale_ = false;
    QPixmap shown_;
    QImage screenimage_;       // a palette picture as the screen shows it
    quindle::Bitmap lookedup_; // the palette picture as last looked up into screenimage_
    bool shownstale_ = false;
};

// A flat, borderless multi-line text on the window's background: read-only, and Tab moves on.
class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    TMemo(QWidget* parent, const QStringList& lines);
};
