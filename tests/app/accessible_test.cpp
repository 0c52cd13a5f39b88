// What assistive technology reads: the labels, readouts and the window by what they show,
// following every change; buttons and track bars by their hints.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>

#include "fakewindow.h"
#include "openlink.h"
#include "qtprint.h"
#include "unit1.h"

namespace {

// Each test drives a form on a fake port, by feeding it report bytes or by setting its controls,
// and then asks Qt's accessibility layer what a reader would get. The two helpers here fetch one
// text of one object; the fixture compares the names with literals and with what the widgets show.
// Steps within a test build on one another: later expectations rest on values set or bytes
// received earlier, so their order matters.
QString accessibletext(QObject* o, QAccessible::Text kind) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(o);
    // The placeholder makes a control without an interface fail its comparison with a readable
    // text instead of crashing the run.
    return i ? i->text(kind) : QStringLiteral("(no interface)");
}
QString name(QObject* o) {
    return accessibletext(o, QAccessible::Name);
}

// GoogleTest builds a new fixture for each test, so every test starts from a fresh window and
// port.
class Accessible : public ::testing::Test, protected FakeWindow<> {
protected:
    // The name of each watched control, and whether it still equals what the control shows.
    void expectnames(const std::vector<std::pair<QWidget*, QString>>& rows) {
        for (const auto& [w, expected] : rows) {
            SCOPED_TRACE(w->objectName().toStdString());
            EXPECT_EQ(name(w), expected);
            // The literal pins the value and this second comparison pins the source. A widget that
            // is neither a label nor the form is held to the literal alone.
            if (auto* label = qobject_cast<QLabel*>(w)) {
                EXPECT_EQ(name(w), label->text());
                // The same text through the text interface, character by character.
                QAccessibleTextInterface* text =
                    QAccessible::queryAccessibleInterface(w)->textInterface();
                // A failed ASSERT leaves only this helper: the remaining rows are skipped, but the
                // calling test goes on.
                ASSERT_NE(text, nullptr);
                EXPECT_EQ(text->characterCount(), label->text().size());
                EXPECT_EQ(text->text(0, text->characterCount()), expected);
                QString spelt;
                // Ranges are half-open, so i to i + 1 is one character. An empty label skips the
                // loop and still matches "".
                for (int i = 0; i < text->characterCount(); ++i)
                    spelt += text->text(i, i + 1);
                EXPECT_EQ(spelt, expected);
            } else if (w == form.get()) {
                EXPECT_EQ(name(w), form->windowTitle());
            }
        }
    }
    // Nothing is asserted here, so the same call serves for opens that are meant to fail.
    void open() { testsupport::clickopen(*form); }
};

TEST_F(Accessible, ReadoutsAndLabelsAreReadByWhatTheyShowAfterEveryChange) {
    TForm1& f = *form;
    expectnames({{f.StaticText1, "5 V"},
                 {f.StaticText3, "127"},
                 {f.StaticText12, "127"},
                 {f.Label6, "Waiting ..."},
                 {f.Label14, "Gain"},
                 {f.Label15, "Cursor"},
                 {f.StaticText6, "0"},
                 {f.StaticText13, ""},
                 {f.Label12, "\u0394"}});

    // The level stays 127, yet the bare number becomes volts once a report arrives. The figures
    // agree with level * 5 / 255: 127 gives 2.490 and 64 gives 1.2549.
    port->receive({'I', 0x7F});
    expectnames({{f.StaticText3, "127"}, {f.StaticText12, "2.49V"}, {f.Label6, "Idle..."}});
    port->receive({'I', 0x40});
    expectnames({{f.StaticText3, "64"}, {f.StaticText12, "1.25V"}});

    f.TrackBar1->setValue(3);
    f.TrackBar2->setValue(0);
    f.ScrollBar1->setValue(6);
    f.ScrollBar2->setValue(41);
    expectnames({{f.StaticText1, "20 V"},
                 {f.StaticText2, "10 us"},
                 {f.Label14, "G 6"},
                 {f.Label15, "P 41"}});

    // The expected readout of 10 equals 255 - 245.
    f.TrackBar3->setValue(245);
    // One leading 'R' and 240 data bytes, all 100.
    std::vector<std::uint8_t> frame(241, 100);
    frame[0] = 'R';
    port->receive(frame);
    expectnames({{f.StaticText6, "10"}, {f.StaticText10, "10"}, {f.Label6, "Running..."}});
    // This readout was empty at the start; now only its presence and its last letter are pinned,
    // not its figures.
    EXPECT_FALSE(name(f.StaticText13).isEmpty());
    EXPECT_TRUE(name(f.StaticText13).endsWith("H")) << name(f.StaticText13).toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(Accessible, TheWindowIsReadByItsCaptionThroughOpenCloseAndAFailedOpen) {
    TForm1& f = *form;
    expectnames({{&f, "Quindle"}});
    open();
    expectnames({{&f, " Quindle [COM2]"}});
    f.SpeedButton5->click();
    // Names are compared exactly, so the leading space counts: the caption after closing differs
    // from the one at the start.
    expectnames({{&f, " Quindle"}});
    port->canopen = false;
    open();
    expectnames({{&f, "Error: could not connect. Check COM port settings and try again."}});
    port->canopen = true;
    // The index counts from zero, so 4 selects COM5. This open also shows that the error caption
    // is replaced after a failure.
    f.ComboBox1->setCurrentIndex(4);
    open();
    expectnames({{&f, " Quindle [COM5]"}});
}

// What each text is for is its description, so a reader that is asked for more can say it.
TEST_F(Accessible, TextsCarryTheirRoleAsTheirDescription) {
    TForm1& f = *form;
    const std::pair<QWidget*, const char*> rows[] = {
        {f.StaticText1, "Amplifier range"},
        {f.StaticText2, "Sample time"},
        {f.StaticText3, "Trigger level"},
        {f.StaticText12, "Trigger level in volts"},
        {f.Label6, "Status"},
        {f.StaticText6, "V Cursor 1 value"},
        {f.StaticText11, "H Cursor difference"},
        {f.Label12, "Difference row"},
        {f.Label14, "Spectrum gain"},
        {f.Label15, "Spectrum cursor"},
        {f.StaticText13, "Spectrum cursor readout"},
    };
    for (const auto& [w, role] : rows) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_EQ(accessibletext(w, QAccessible::Description), role);
        // In Qt's own label interface an explicit accessible name goes before the label's text, so
        // setting one would stop the name from following the readout.
        EXPECT_TRUE(w->accessibleName().isEmpty());
    }
}

// A reader that follows the text by the pointer or shows a box around a character finds each
// character inside the control, left to right, and back from its box.
TEST_F(Accessible, EveryCharacterOfAReadoutHasItsBoxInTheControl) {
    TForm1& f = *form;
    // Character boxes are in screen coordinates, so the window must be shown and its pending
    // events handled before they are measured.
    f.show();
    QApplication::processEvents();
    port->receive({'I', 0x7F});
    for (QWidget* w : std::initializer_list<QWidget*>{f.StaticText12, f.Label6, f.Label14}) {
        SCOPED_TRACE(w->objectName().toStdString());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        QAccessibleTextInterface* text = a->textInterface();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(a->role(), QAccessible::StaticText);
        EXPECT_TRUE(a->state().readOnly);
        const QRect control(w->mapToGlobal(QPoint(0, 0)), w->size());
        // Despite its name this holds the left edge of the previous box. Neighbouring boxes may
        // therefore overlap, but none may start further left than the one before.
        int right = control.left();
        // Without this an empty text would pass the loop unchecked.
        ASSERT_GT(text->characterCount(), 0);
        for (int i = 0; i < text->characterCount(); ++i) {
            const QRect box = text->characterRect(i);
            // Only the centre must lie inside, so a box may overhang the control's edge.
            EXPECT_TRUE(control.contains(box.center())) << i;
            EXPECT_GE(box.left(), right) << i;
            right = box.left();
            // A box without width has no point of its own to map back from.
            if (box.width() > 0) {
                EXPECT_EQ(text->offsetAtPoint(box.center()), i);
            }
        }
        // The count itself is one past the last character and must give a null rectangle.
        EXPECT_EQ(text->characterRect(text->characterCount()), QRect());
        EXPECT_EQ(text->offsetAtPoint(control.topLeft() - QPoint(5, 5)), -1);
    }
}

TEST_F(Accessible, ButtonsTrackBarsAndScrollBarsKeepTheirHintsAsNames) {
    TForm1& f = *form;
    const std::pair<QWidget*, const char*> rows[] = {
        {f.SpeedButton1, "Toggle Black/White SCREEN"},
        {f.SpeedButton2, "Save SCREEN as BMP"},
        {f.SpeedButton3, "Toggle on/off TEXT on SCREEN"},
        {f.SpeedButton4, "Enable Serial Link"},
        {f.SpeedButton5, "Shutdown Serial Link"},
        {f.TrackBar1, "Select Vertical Amplifier"},
        {f.TrackBar2, "Select Horizontal Sample Time"},
        {f.TrackBar3, "V Cursor 1"},
        {f.TrackBar6, "H Cursor 2"},
        {f.ScrollBar1, "Gain"},
        {f.ScrollBar2, "Cursor"},
    };
    for (const auto& [w, hint] : rows) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_EQ(name(w), hint);
    }
    // A change of a scroll bar's hint leaves its name.
    f.ScrollBar1->setValue(9);
    // Label14 takes the new value into its text, while the scroll bar itself must still be called
    // "Gain".
    EXPECT_EQ(name(f.ScrollBar1), "Gain");
    // The port box is read by the port it shows.
    EXPECT_EQ(name(f.ComboBox1), "COM2");
    f.ComboBox1->setCurrentIndex(4);
    EXPECT_EQ(name(f.ComboBox1), "COM5");
}

} // namespace
