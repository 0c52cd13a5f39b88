// The built window against its layout: class, geometry, texts, hints, ranges, states, tab order.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>

#include "fakeport.h"
#include "unit1.h"

namespace {

// One expected control. The test EveryControlAsTheFormLaysItOut finds the widget by its name and
// compares the other fields with the live widget, so a deliberate layout change has to be made in
// the table too.
struct ControlRow {
    const char* name;
    // Compared with the meta-object's class name, so this is the exact class of the widget; naming
    // a base class here would fail.
    const char* kind;
    // In pixels, relative to the window's client area, because geometry() is relative to the
    // parent.
    int left, top, width, height;
    const char* text; // caption, or nullptr where the control has none to check
    const char* hint; // tooltip, "" for none
    bool enabled, visible;
};

// Every control of the window, as the form lays it out.
const ControlRow controls[] = {
    {"Bevel1", "TBevel", 10, 10, 252, 269, nullptr, "", true, true},
    {"Image1", "TImage", 16, 16, 240, 256, nullptr, "This is the SCREEN", true, true},
    {"Bevel2", "TBevel", 8, 288, 105, 73, nullptr, "", true, true},
    {"Bevel3", "TBevel", 16, 296, 89, 25, nullptr, "", true, true},
    {"Label1", "TLabel", 24, 302, 73, 13, "SCREEN", "", true, true},
    {"SpeedButton1", "TSpeedButton", 16, 328, 25, 25, nullptr, "Toggle Black/White SCREEN", true,
     true},
    {"SpeedButton2", "TSpeedButton", 48, 328, 25, 25, nullptr, "Save SCREEN as BMP", true, true},
    {"SpeedButton3", "TSpeedButton", 80, 328, 25, 25, nullptr, "Toggle on/off TEXT on SCREEN", true,
     true},
    {"Bevel4", "TBevel", 120, 288, 142, 73, nullptr, "", true, true},
    {"Bevel5", "TBevel", 128, 296, 126, 25, nullptr, "", true, true},
    {"Label2", "TLabel", 136, 302, 113, 13, "COMMUNICATION", "", true, true},
    {"ComboBox1", "QComboBox", 128, 328, 65, 21, nullptr, "", true, true},
    {"SpeedButton4", "TSpeedButton", 204, 328, 25, 25, nullptr, "Enable Serial Link", true, true},
    {"SpeedButton5", "TSpeedButton", 228, 328, 25, 25, nullptr, "Shutdown Serial Link", false,
     true},
    {"Bevel14", "TBevel", 272, 8, 153, 241, nullptr, "", true, true},
    {"Bevel13", "TBevel", 280, 16, 137, 25, nullptr, "", true, true},
    {"Label10", "TLabel", 288, 22, 121, 13, "CURSORS", "", true, true},
    {"StaticText4", "TStaticText", 280, 48, 65, 17, "Vertical", "", true, true},
    {"StaticText5", "TStaticText", 352, 48, 65, 17, "Horizontal", "", true, true},
    {"TrackBar3", "TTrackBar", 280, 64, 33, 121, nullptr, "V Cursor 1", true, true},
    {"TrackBar4", "TTrackBar", 312, 64, 33, 121, nullptr, "V Cursor 2", true, true},
    {"TrackBar5", "TTrackBar", 352, 64, 33, 121, nullptr, "H Cursor 1", true, true},
    {"TrackBar6", "TTrackBar", 384, 64, 33, 121, nullptr, "H Cursor 2", true, true},
    {"StaticText6", "TStaticText", 280, 184, 57, 17, "0", "", true, true},
    {"Label11", "TLabel", 340, 184, 17, 13, "1", "", true, true},
    {"StaticText7", "TStaticText", 360, 184, 57, 17, "0", "", true, true},
    {"StaticText8", "TStaticText", 280, 204, 57, 17, "0", "", true, true},
    {"Label9", "TLabel", 340, 204, 17, 13, "2", "", true, true},
    {"StaticText9", "TStaticText", 360, 204, 57, 17, "0", "", true, true},
    {"StaticText10", "TStaticText", 280, 224, 57, 17, "0", "", true, true},
    {"Label12", "TLabel", 340, 224, 17, 13, "\u0394", "", true, true},
    {"StaticText11", "TStaticText", 360, 224, 57, 17, "0", "", true, true},
    {"Bevel15", "TBevel", 272, 256, 153, 105, nullptr, "", true, true},
    {"Bevel16", "TBevel", 280, 264, 137, 21, nullptr, "", true, true},
    {"Label13", "TLabel", 288, 268, 121, 13, "SPECTRUM", "", true, true},
    {"Image3", "TImage", 285, 288, 64, 64, nullptr, "", true, true},
    {"Label14", "TLabel", 352, 296, 33, 13, "Gain", "", true, true},
    {"ScrollBar1", "TScrollBar", 384, 296, 33, 16, nullptr, "", true, true},
    {"Label15", "TLabel", 352, 312, 33, 13, "Cursor", "", true, true},
    {"ScrollBar2", "TScrollBar", 384, 312, 33, 16, nullptr, "", true, true},
    {"StaticText13", "TStaticText", 352, 336, 65, 17, "", "", true, true},
    {"Bevel6", "TBevel", 432, 8, 121, 73, nullptr, "", true, true},
    {"Bevel7", "TBevel", 440, 16, 105, 25, nullptr, "", true, true},
    {"Label3", "TLabel", 448, 22, 89, 13, "VERTICAL", "", true, true},
    {"TrackBar1", "TTrackBar", 440, 44, 49, 33, nullptr, "Select Vertical Amplifier", true, true},
    {"StaticText1", "TStaticText", 496, 48, 49, 17, "5 V", "", true, true},
    {"Bevel8", "TBevel", 433, 88, 121, 73, nullptr, "", true, true},
    {"Bevel9", "TBevel", 440, 96, 105, 25, nullptr, "", true, true},
    {"Label4", "TLabel", 448, 102, 89, 13, "HORIZONTAL", "", true, true},
    {"TrackBar2", "TTrackBar", 440, 124, 49, 33, nullptr, "Select Horizontal Sample Time", true,
     true},
    {"StaticText2", "TStaticText", 496, 128, 49, 17, "100 us", "", true, true},
    {"Bevel11", "TBevel", 433, 168, 121, 89, nullptr, "", true, true},
    {"Bevel10", "TBevel", 440, 176, 105, 25, nullptr, "", true, true},
    {"Label5", "TLabel", 448, 182, 89, 13, "TRIGGER", "", true, true},
    {"StaticText3", "TStaticText", 440, 208, 49, 17, "127", "", true, true},
    {"StaticText12", "TStaticText", 496, 208, 49, 17, "127", "", true, true},
    {"Label6", "TLabel", 440, 236, 57, 13, "Waiting ...", "", true, true},
    {"preLed", "TImage", 496, 232, 16, 16, nullptr, "", true, false},
    {"tgrLed", "TImage", 512, 232, 16, 16, nullptr, "", true, false},
    {"runLed", "TImage", 528, 232, 16, 16, nullptr, "", true, false},
    {"Bevel12", "TBevel", 432, 264, 121, 97, nullptr, "", true, true},
    {"Image2", "TImage", 440, 272, 32, 32, nullptr, "", true, true},
    {"Label7", "TLabel", 480, 272, 65, 13, "Quindle", "", true, true},
    {"Label8", "TLabel", 480, 288, 65, 13, nullptr, "", true, true},
    {"Memo1", "TMemo", 440, 312, 105, 41, nullptr, "", true, true},
    {"Bfft", "TImage", 248, 440, 128, 64, nullptr, "", true, false},
    {"Toff", "TImage", 152, 472, 22, 22, nullptr, "", true, false},
    {"Ton", "TImage", 192, 472, 22, 22, nullptr, "", true, false},
};

// Each test gets a freshly built and shown window on its own fake port, so a value changed in one
// test cannot reach the next.
class Layout : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>(std::make_unique<FakePort>());
        // The window has to be shown before the checks: isVisible() is false for every child of a
        // hidden window, which would fail most rows and stall the tab order walk.
        form->show();
        QApplication::processEvents();
    }
    std::unique_ptr<TForm1> form;
};

// Checks in both directions: every row must have its control, and the count at the end must leave
// no control without a row.
TEST_F(Layout, EveryControlAsTheFormLaysItOut) {
    int checked = 0;
    for (const ControlRow& row : controls) {
        SCOPED_TRACE(row.name);
        // Direct children only, so that a widget nested inside another control cannot be taken for
        // the one in the table.
        auto* w =
            form->findChild<QWidget*>(QString::fromLatin1(row.name), Qt::FindDirectChildrenOnly);
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), row.kind);
        EXPECT_EQ(w->geometry(), QRect(row.left, row.top, row.width, row.height));
        // A null text skips the check, while "" is a real expectation: StaticText13 must be a
        // label and must be empty. A row with a text therefore also requires the control to derive
        // from QLabel.
        if (row.text) {
            auto* label = qobject_cast<QLabel*>(w);
            ASSERT_NE(label, nullptr);
            // Decoded as UTF-8 because of Label12, whose delta sign takes more than one byte.
            EXPECT_EQ(label->text(), QString::fromUtf8(row.text));
        }
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(row.hint));
        EXPECT_EQ(w->isEnabled(), row.enabled);
        // False here means the control itself is hidden, as the three Led images are, since the
        // window has been shown by now.
        EXPECT_EQ(w->isVisible(), row.visible);
        // Assistive technology has something to read for every control: a name, or for an
        // empty readout its description.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        // Fails when both strings are empty; either one alone is enough.
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty() &&
                     a->text(QAccessible::Description).isEmpty());
        ++checked;
    }
    // The table covers every direct child control of the window.
    int children = 0;
    // Non-widget children such as actions are passed over, and so are child widgets that are
    // windows of their own, such as popup menus.
    for (QObject* o : form->children())
        if (o->isWidgetType() && !qobject_cast<QWidget*>(o)->isWindow())
            ++children;
    // A control added to the window without a row makes children the larger number; a row entered
    // twice makes checked the larger.
    EXPECT_EQ(children, checked);
}

TEST_F(Layout, TheWindowItselfAndItsCaption) {
    EXPECT_EQ(form->windowTitle(), "Quindle");
    EXPECT_EQ(form->size(), QSize(562, 371));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    // pixelSize() is -1 for a font set in points, so this also requires the size to be given in
    // pixels.
    EXPECT_EQ(form->font().pixelSize(), 11);
}

TEST_F(Layout, RangesTicksAndStartPositions) {
    // Expected settings of one track bar. The minimum of 0 and the single step of 1 are common to
    // all six and are checked as constants in the loop.
    struct Bar {
        QSlider* bar;
        Qt::Orientation orientation;
        int maximum, position, tickinterval, pagestep;
        // TrackBar3 and TrackBar4 stand side by side with ticks right and left, so their scales
        // face each other; TrackBar5 and TrackBar6 do the same.
        QSlider::TickPosition ticks;
    } bars[] = {
        {form->TrackBar1, Qt::Horizontal, 3, 1, 1, 2, QSlider::TicksBelow},
        {form->TrackBar2, Qt::Horizontal, 6, 3, 1, 2, QSlider::TicksBelow},
        {form->TrackBar3, Qt::Vertical, 255, 255, 16, 1, QSlider::TicksRight},
        {form->TrackBar4, Qt::Vertical, 255, 255, 16, 1, QSlider::TicksLeft},
        {form->TrackBar5, Qt::Vertical, 240, 240, 16, 1, QSlider::TicksRight},
        {form->TrackBar6, Qt::Vertical, 240, 240, 16, 1, QSlider::TicksLeft},
    };
    for (const Bar& b : bars) {
        SCOPED_TRACE(b.bar->objectName().toStdString());
        EXPECT_EQ(b.bar->orientation(), b.orientation);
        EXPECT_EQ(b.bar->minimum(), 0);
        EXPECT_EQ(b.bar->maximum(), b.maximum);
        EXPECT_EQ(b.bar->value(), b.position);
        EXPECT_EQ(b.bar->tickInterval(), b.tickinterval);
        EXPECT_EQ(b.bar->pageStep(), b.pagestep);
        EXPECT_EQ(b.bar->singleStep(), 1);
        EXPECT_EQ(b.bar->tickPosition(), b.ticks);
        // Vertical bars have position 0 at the top end.
        EXPECT_EQ(b.bar->invertedAppearance(), b.orientation == Qt::Vertical);
    }
    // Both scroll bars count from 1, unlike the track bars, and start at that lower end.
    EXPECT_EQ(form->ScrollBar1->minimum(), 1);
    EXPECT_EQ(form->ScrollBar1->maximum(), 100);
    EXPECT_EQ(form->ScrollBar1->value(), 1);
    EXPECT_EQ(form->ScrollBar2->minimum(), 1);
    EXPECT_EQ(form->ScrollBar2->maximum(), 64);
    EXPECT_EQ(form->ScrollBar2->value(), 1);
    QStringList items;
    for (int i = 0; i < form->ComboBox1->count(); ++i)
        items << form->ComboBox1->itemText(i);
    // Compares the whole list, so the order and the number of entries count as well as the names.
    EXPECT_EQ(items, QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"}));
    EXPECT_TRUE(form->ComboBox1->isEditable());
    EXPECT_EQ(form->Memo1->toPlainText(), "Vers: 200206011810\nSee Readme.txt");
}

// Follows Qt's focus chain from the port list for as many stops as are expected, then checks that
// the walk has come full circle.
TEST_F(Layout, TabOrderStartsAtThePortListAndSkipsTheTexts) {
    const QStringList expected{"ComboBox1", "TrackBar1", "TrackBar2", "TrackBar3",  "TrackBar4",
                               "Memo1",     "TrackBar5", "TrackBar6", "ScrollBar1", "ScrollBar2"};
    QStringList order;
    QWidget* w = form->ComboBox1;
    for (int i = 0; i < expected.size(); ++i) {
        order << w->objectName();
        // The chain is a ring of all the window's widgets, including hidden ones, ones without
        // focus and inner parts of controls, so those are stepped over. The step comes before the
        // test, or the walk would stay on the current control. It ends at the latest on ComboBox1,
        // which passes all three conditions.
        do
            w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus || !w->isVisible() || w->parent() != form.get());
    }
    EXPECT_EQ(order, expected);
    // Rules out an extra stop at the end: with an eleventh control in the chain the first ten
    // names would still match, but w would rest on the eleventh.
    EXPECT_EQ(w, form->ComboBox1);
    for (auto* text : form->findChildren<TStaticText*>())
        EXPECT_EQ(text->focusPolicy(), Qt::NoFocus);
}

// No signal is counted here. The test reads the state left after building and showing the window:
// both captions, the empty hint and the zero reading must still be the initial ones.
TEST_F(Layout, BuildingTheWindowRaisedNoChangeEvent) {
    EXPECT_EQ(form->Label14->text(), "Gain");
    EXPECT_EQ(form->Label15->text(), "Cursor");
    EXPECT_TRUE(form->ScrollBar1->toolTip().isEmpty());
    EXPECT_EQ(form->StaticText6->text(), "0");
}

} // namespace
