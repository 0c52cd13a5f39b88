// The window's start values, handlers and frame step, with a stand-in serial port.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <cmath>
#include <map>

#include "fakeport.h"
#include "framerenderer.h"
#include "linetiming.h"
#include "openlink.h"
#include "spectrumview.h"
#include "ufftunit.h"
#include "unit1.h"

namespace {

// Drives a real TForm1 through its widgets and through bytes handed to a FakePort, then reads its
// fields, labels and pictures. Window moves the port into the form and keeps a raw pointer to it,
// so the form owns the port and the pointer is good only while the form lives. Widget changes
// reach the form's fields at once, while the pictures and the cursor readouts follow when the next
// complete frame arrives. The paint tests also need the event loop run by hand, since repaints are
// only queued until then.
struct Window {
    FakePort* port;
    std::unique_ptr<TForm1> form;
    QStringList errors;
    Window() {
        auto p = std::make_unique<FakePort>();
        port = p.get();
        form = std::make_unique<TForm1>(std::move(p));
        // The handler captures this Window, so the object has to stay where it was built; moving
        // it would leave the handler writing to the old address.
        form->reporterror = [this](const QString& m) { errors << m; };
    }
};

// Builds one whole frame of 241 bytes: the letter R, then 240 samples of the same level.
// framebytes(100) is thus R followed by 240 bytes of 100.
std::vector<std::uint8_t> framebytes(std::uint8_t level) {
    std::vector<std::uint8_t> f(241, level);
    f[0] = 'R';
    return f;
}

TEST(FormCreate, SetsTheStartValues) {
    Window w;
    TForm1& f = *w.form;
    EXPECT_EQ(Form1, &f);
    EXPECT_FALSE(f.whitescreen);
    EXPECT_TRUE(f.showtext);
    EXPECT_EQ(f.triglevel, 127);
    EXPECT_EQ(f.timebase, 3);
    EXPECT_EQ(f.vrange, 1);
    EXPECT_EQ(f.fftgain, 1);
    EXPECT_EQ(f.fftcursor, 1);
    EXPECT_EQ(f.rxstate, 0);
    EXPECT_EQ(f.samplecount, 0);
    for (int v : {f.vcur1, f.vcur2, f.hcur1, f.hcur2})
        EXPECT_EQ(v, 0);
    for (auto s : f.samples)
        ASSERT_EQ(s, 0);
    for (long double v : f.fftre)
        ASSERT_EQ(v, 0.0L);
    EXPECT_EQ(f.ComboBox1->currentIndex(), 1);
    EXPECT_EQ(f.ComboBox1->currentText(), "COM2");
    // Compared exactly, in long double, so the expected value must be computed by the same
    // expression. It is about 0.378, far from the 0.088 that the root of 128 would give.
    EXPECT_EQ(ufftunit::fftnorm, 1.0L / std::sqrt(7.0L));
    EXPECT_EQ(ufftunit::startnorm(), ufftunit::fftnorm);
    EXPECT_NE(ufftunit::fftnorm, 1.0L / std::sqrt(128.0L));
}

TEST(FormCreate, ScreenBitmapIsASeparateCopyOfTheInitialPicture) {
    Window w;
    TForm1& f = *w.form;
    ASSERT_TRUE(f.screenbmp);
    EXPECT_EQ(f.screenbmp->width(), 240);
    EXPECT_EQ(f.screenbmp->height(), 256);
    EXPECT_EQ(*f.screenbmp, f.Image1->picture());
    // The spectrum picture holder carries the same picture the spectrum code builds.
    quindle::Bitmap background = quindle::spectrumbackground();
    // The resolution fields are taken over from the holder, so the comparison below rests on the
    // remaining content of the picture.
    background.xpelspermeter = f.Bfft->picture().xpelspermeter;
    background.ypelspermeter = f.Bfft->picture().ypelspermeter;
    EXPECT_EQ(f.Bfft->picture(), background);
    EXPECT_EQ(f.Image3->picture(), f.Bfft->picture());
    const quindle::Bitmap before = f.Image1->picture();
    // Draws on the screen bitmap alone; if it shared its pixels with Image1, the comparison with
    // the earlier copy would fail.
    f.screenbmp->setpixel(0, 0, 15);
    EXPECT_EQ(f.Image1->picture(), before);
}

TEST(Handlers, TrackBarsSetTheRangeAndTimebaseWithTheirLabels) {
    Window w;
    TForm1& f = *w.form;
    struct Row {
        int position;
        const char* range;
        const char* time;
    } rows[] = {
        {0, "0.5 V", "10 us"}, {2, "10 V", "50 us"}, {3, "20 V", "100 us"}, {1, "5 V", "200 us"}};
    // Paired with rows by index, so the second pass sets range 2 and timebase 2 and expects "10 V"
    // and "50 us". A QSlider signals only a changed value, which is why range 1, the start value,
    // comes last, after 3.
    int timepos[] = {0, 2, 3, 4};
    for (int i = 0; i < 4; ++i) {
        f.TrackBar1->setValue(rows[i].position);
        f.TrackBar2->setValue(timepos[i]);
        EXPECT_EQ(f.vrange, rows[i].position);
        EXPECT_EQ(f.StaticText1->text(), rows[i].range);
        EXPECT_EQ(f.timebase, timepos[i]);
        EXPECT_EQ(f.StaticText2->text(), rows[i].time);
    }
    f.TrackBar2->setValue(6);
    EXPECT_EQ(f.StaticText2->text(), "1 ms");
}

TEST(Handlers, CursorBarsMapToLevelsAndColumnsAtBothEnds) {
    Window w;
    TForm1& f = *w.form;
    struct Row {
        QSlider* bar;
        // A pointer to the form's own field, so the check after setValue reads the new value and
        // not one copied when the table was built.
        const std::int32_t* field;
        int position, value;
    } rows[] = {
        {f.TrackBar3, &f.vcur1, 0, 255}, {f.TrackBar4, &f.vcur2, 0, 255},
        {f.TrackBar5, &f.hcur1, 0, 240}, {f.TrackBar6, &f.hcur2, 0, 240},
        {f.TrackBar3, &f.vcur1, 255, 0}, {f.TrackBar4, &f.vcur2, 200, 55},
        {f.TrackBar5, &f.hcur1, 240, 0}, {f.TrackBar6, &f.hcur2, 1, 239},
    };
    // The bars run against their fields: a vertical cursor is 255 minus the position and a
    // horizontal one 240 minus it. Position 200 of TrackBar4 gives 55, and position 1 of TrackBar6
    // gives 239.
    for (const Row& r : rows) {
        r.bar->setValue(r.position);
        EXPECT_EQ(*r.field, r.value) << r.bar->objectName().toStdString() << " at " << r.position;
    }
    // Nothing is redrawn until the next frame.
    EXPECT_EQ(f.StaticText6->text(), "0");
}

TEST(Handlers, SpectrumScrollBarsSetGainAndCursorWithTheirTexts) {
    Window w;
    TForm1& f = *w.form;
    EXPECT_EQ(f.Label14->text(), "Gain");
    EXPECT_TRUE(f.ScrollBar1->toolTip().isEmpty());
    // Until the first change the label holds its plain caption and the tool tip is empty; the
    // handler fills both, the tip with the long form and the label with the short one.
    f.ScrollBar1->setValue(37);
    f.ScrollBar2->setValue(5);
    EXPECT_EQ(f.fftgain, 37);
    EXPECT_EQ(f.ScrollBar1->toolTip(), "Gain: 37");
    EXPECT_EQ(f.Label14->text(), "G 37");
    EXPECT_EQ(f.fftcursor, 5);
    EXPECT_EQ(f.ScrollBar2->toolTip(), "Pos: 5");
    EXPECT_EQ(f.Label15->text(), "P 5");
}

TEST(Handlers, SchemeAndOverlayButtonsFlipTheirFlagsAndTheGlyph) {
    Window w;
    TForm1& f = *w.form;
    const QImage toff = f.Toff->image().convertToFormat(QImage::Format_ARGB32);
    const QImage ton = f.Ton->image().convertToFormat(QImage::Format_ARGB32);
    // Renders the button's current icon anew on each call, in one fixed pixel format, so that
    // images taken before and after a click can be compared directly.
    auto glyph = [&] {
        return f.SpeedButton3->icon().pixmap(22, 22).toImage().convertToFormat(
            QImage::Format_ARGB32);
    };
    const QImage atstart = glyph();
    f.SpeedButton3->click();
    EXPECT_FALSE(f.showtext);
    const QImage afterone = glyph();
    EXPECT_NE(afterone, atstart);
    f.SpeedButton3->click();
    EXPECT_TRUE(f.showtext);
    EXPECT_EQ(glyph(), atstart);
    // Where the T stands (row 4, columns 9..16) the glyph with the text off is black; with the
    // text on it is silver, the glyph's transparent colour.
    EXPECT_EQ(afterone.pixel(12, 4), qRgba(0, 0, 0, 255));
    EXPECT_EQ(qAlpha(atstart.pixel(12, 4)), 0);
    // A pixel away from the T, which must be the same in both glyphs: only the letter may change.
    EXPECT_EQ(afterone.pixel(5, 10), atstart.pixel(5, 10));
    EXPECT_NE(toff, ton);

    f.SpeedButton1->click();
    EXPECT_TRUE(f.whitescreen);
    f.SpeedButton1->click();
    EXPECT_FALSE(f.whitescreen);
}

TEST(Frames, ACompleteFrameIsDrawnAndPublishedWithItsReadouts) {
    Window w;
    TForm1& f = *w.form;
    const quindle::Bitmap initial = f.Image1->picture();
    f.TrackBar3->setValue(245); // vcur1 10
    f.TrackBar4->setValue(208); // vcur2 47
    f.TrackBar5->setValue(0);   // hcur1 240
    auto bytes = framebytes(100);
    // Sends 240 of the 241 bytes. One sample is still owed, so nothing may be drawn yet; the
    // single byte sent next completes the frame.
    w.port->receive({bytes.begin(), bytes.end() - 1});
    EXPECT_EQ(f.Image1->picture(), initial);
    w.port->receive({bytes.back()});
    EXPECT_NE(f.Image1->picture(), initial);
    EXPECT_EQ(f.Image1->picture(), *f.screenbmp);
    EXPECT_EQ(f.StaticText6->text(), "10");
    EXPECT_EQ(f.StaticText8->text(), "47");
    // The difference of the two vertical cursors, 10 - 47 = -37. The horizontal pair works alike:
    // hcur2 is still 0, so 240 - 0 leaves 240.
    EXPECT_EQ(f.StaticText10->text(), "-37");
    EXPECT_EQ(f.StaticText7->text(), "240");
    EXPECT_EQ(f.StaticText11->text(), "240");
    EXPECT_EQ(f.StaticText13->text().endsWith(" 78H"), true);
    EXPECT_EQ(f.samplecount, 0);
    EXPECT_EQ(f.rxstate, 0);
    EXPECT_EQ(f.Label6->text(), "Running...");
    // The form is never shown here, so isVisible would be false for every child; isVisibleTo asks
    // whether the light would show if the form did.
    EXPECT_TRUE(f.runLed->isVisibleTo(&f));
}

TEST(Frames, TheWindowShowsTheFrameOfItsStateAndOptionsWaitForTheNextFrame) {
    Window w;
    TForm1& f = *w.form;
    f.TrackBar1->setValue(0); // "0.5 V" on the screen
    f.TrackBar2->setValue(6);
    f.TrackBar4->setValue(30);
    f.ScrollBar1->setValue(3);
    f.ScrollBar2->setValue(9);
    w.port->receive(framebytes(77));

    // What the window shows is what the renderer and the spectrum view make of its state.
    TScopeState state = f;
    quindle::Bitmap screen = quindle::blankscreen();
    // The range text is passed in by hand and must match TrackBar1, which was set to position 0.
    quindle::renderframe(screen, state, "0.5 V");
    quindle::Bitmap spectrum;
    const auto readout = quindle::spectrumstep(state, spectrum, f.Bfft->picture());
    EXPECT_EQ(f.Image1->picture(), screen);
    EXPECT_EQ(f.Image3->picture(), spectrum);
    EXPECT_EQ(f.StaticText13->text().toStdString(), readout.value());

    // Options, cursors and the spectrum's bars change nothing shown until the next frame.
    const quindle::Bitmap shownscreen = f.Image1->picture(), shownspectrum = f.Image3->picture();
    const QString shownreadout = f.StaticText13->text(), shownvcur2 = f.StaticText8->text();
    f.SpeedButton1->click();
    f.TrackBar4->setValue(200);
    f.ScrollBar1->setValue(50);
    f.ScrollBar2->setValue(2);
    f.TrackBar2->setValue(0);
    EXPECT_EQ(f.Image1->picture(), shownscreen);
    EXPECT_EQ(f.Image3->picture(), shownspectrum);
    EXPECT_EQ(f.StaticText13->text(), shownreadout);
    EXPECT_EQ(f.StaticText8->text(), shownvcur2);
    // The same samples as before, so whatever differs now comes from the changed options and not
    // from the signal.
    w.port->receive(framebytes(77));
    EXPECT_NE(f.Image1->picture(), shownscreen);
    EXPECT_NE(f.Image3->picture(), shownspectrum);
    EXPECT_NE(f.StaticText13->text(), shownreadout);
    // TrackBar4 was moved to 200, and 255 - 200 = 55; until this frame the label still showed the
    // cursor from position 30.
    EXPECT_EQ(f.StaticText8->text(), "55");
}

TEST(Frames, ThePortGathersSamplesOnlyWhileAFrameIsReceived) {
    Window w;
    TForm1& f = *w.form;
    auto bytes = framebytes(5);
    w.port->receive({bytes.begin(), bytes.begin() + 100});
    // The 100 bytes are the letter R and 99 samples, so the form is in receive state 4 with 99
    // samples counted, the two arguments expected here.
    EXPECT_EQ(w.port->ReadHoldOff, quindle::readholdoff(4, 99));
    EXPECT_GT(w.port->ReadHoldOff, 40);
    w.port->receive({bytes.begin() + 100, bytes.end()});
    EXPECT_EQ(w.port->ReadHoldOff, 0);
    // An idle report waits for its level, and then for nothing: no hold-off either way.
    w.port->receive({'I'});
    EXPECT_EQ(w.port->ReadHoldOff, 0);
    // The first byte is the level the idle report was waiting for; the R after it then starts a
    // new frame, with no sample counted yet.
    w.port->receive({0x10, 'R'});
    EXPECT_EQ(w.port->ReadHoldOff, quindle::framereadholdoff);
    EXPECT_EQ(f.rxstate, 4);
}

TEST(Frames, TheOverlayOffKeepsTheReadouts) {
    Window w;
    TForm1& f = *w.form;
    f.SpeedButton3->click();
    // Position 0 makes vcur1 255, yet with the overlay off the next frame leaves the old "0" in
    // the label. Only the frame after the overlay is back on shows 255.
    f.TrackBar3->setValue(0);
    w.port->receive(framebytes(3));
    EXPECT_EQ(f.StaticText6->text(), "0");
    f.SpeedButton3->click();
    w.port->receive(framebytes(3));
    EXPECT_EQ(f.StaticText6->text(), "255");
}

TEST(IdleReports, AnswerWithTheIndicesAndShowTheReadouts) {
    Window w;
    TForm1& f = *w.form;
    w.port->receive({'I', 0x7F});
    EXPECT_EQ(f.StaticText3->text(), "127");
    // Level 127 in the 5 V range is 127 * 5 / 255 = 2.490, shown with two decimals. Below, level
    // 255 in the 20 V range gives the full 20.00.
    EXPECT_EQ(f.StaticText12->text(), "2.49V");
    EXPECT_EQ(f.Label6->text(), "Idle...");
    f.TrackBar1->setValue(3);
    f.TrackBar2->setValue(6);
    w.port->receive({'I', 0xFF});
    EXPECT_EQ(f.StaticText12->text(), "20.00V");
    // Each idle report is answered with two bytes, the range index and then the timebase index: 1
    // and 3 from the start values, 3 and 6 after the bars moved.
    EXPECT_EQ(w.port->sent, (std::vector<std::uint8_t>{1, 3, 3, 6}));
}

TEST(IdleReports, TheVoltsUseTheLocalesDecimalSeparator) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Window w;
    w.port->receive({'I', 0x7F});
    // The default locale belongs to the whole process, so it is put back before the check; other
    // tests expect a decimal point.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(w.form->StaticText12->text(), "2,49V");
}

// Counts paint events of the watched widgets.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to its widget; returning true would swallow the paint being
        // counted.
        return false;
    }
    int paints = 0;
};

TEST(Status, ShowingTheSameStatusAgainRepaintsNothing) {
    Window w;
    TForm1& f = *w.form;
    f.show();
    w.port->receive({'R', 1, 2});
    // Flushes the paints caused by showing the form and starting the frame, so the counter
    // installed next sees only later ones.
    QApplication::processEvents();
    PaintCounter counter;
    for (QWidget* x : std::initializer_list<QWidget*>{f.Label6, f.runLed, f.preLed, f.tgrLed})
        x->installEventFilter(&counter);
    // With the 2 samples already received this makes 202, short of the 240 that would complete the
    // frame and change the status.
    w.port->receive(std::vector<std::uint8_t>(200, 7));
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(f.samplecount, 202);
}

// Counts every paint of the application while a frame is being drawn, and after it.
class FramePaints : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++(inframe ? during : after)[o->objectName()];
        return false;
    }
    bool inframe = false;
    std::map<QString, int> during, after;
};

class WatchedForm : public TForm1 {
public:
    WatchedForm(std::unique_ptr<quindle::TCommPortDriverBase> p, FramePaints& w)
        : TForm1(std::move(p)), watch(w) {}
    // Marks the time spent in the form's own Timer, so that a paint delivered inside it is counted
    // apart from the later ones.
    void Timer() override {
        watch.inframe = true;
        TForm1::Timer();
        watch.inframe = false;
    }
    FramePaints& watch;
};

TEST(Frames, NothingPaintsWhileAFrameIsDrawnAndAllOfItShowsInTheNextRepaint) {
    // Declared before the form, which keeps a reference to it, so that it is destroyed after the
    // form.
    FramePaints watch;
    auto p = std::make_unique<FakePort>();
    FakePort* port = p.get();
    WatchedForm f(std::move(p), watch);
    f.show();
    QApplication::processEvents();
    // Installed only after the first paints are done, and on the application, so it sees the
    // events of every widget.
    qApp->installEventFilter(&watch);
    // Changes vcur1 to 155, so that StaticText6 has a new text to paint when the frame arrives.
    f.TrackBar3->setValue(100);
    port->receive(framebytes(60));
    EXPECT_TRUE(watch.during.empty());
    QApplication::processEvents();
    qApp->removeEventFilter(&watch);
    for (const char* changed : {"Image1", "Image3", "StaticText6", "StaticText13"})
        EXPECT_EQ(watch.after[changed], 1) << changed;
    // Controls the frame did not change are not repainted.
    EXPECT_EQ(watch.after["StaticText1"], 0);
    EXPECT_EQ(watch.after["TrackBar1"], 0);
}

TEST(Errors, ARunTimeErrorEndsTheHandlerAndIsReported) {
    Window w;
    TForm1& f = *w.form;
    w.port->failsend = true;
    w.port->receive({'I', 0x10, 'P', 'x'});
    // An ASSERT, because the next line reads the first element and must not run on an empty list.
    ASSERT_EQ(w.errors.size(), 1);
    EXPECT_EQ(w.errors[0], "Integer overflow");
    // The rest of that chunk is dropped and the idle report stopped half way, still in its
    // receive state; the program goes on with the next chunk.
    EXPECT_EQ(f.StaticText3->text(), "16");
    EXPECT_EQ(f.Label6->text(), "Idle...");
    EXPECT_EQ(f.rxstate, 1);
    w.port->failsend = false;
    // State 1 still waits for a level, so 0x20 completes the interrupted report. The second report
    // then brings 0x21, or 33, and the two answers make four bytes; the failed send left none.
    w.port->receive({0x20, 'I', 0x21});
    EXPECT_EQ(f.StaticText3->text(), "33");
    EXPECT_EQ(w.port->sent, (std::vector<std::uint8_t>{1, 3, 1, 3}));
    EXPECT_EQ(w.errors.size(), 1);
}

TEST(Link, OpeningShowsThePortInTheCaptionAndTheResetBox) {
    Window w;
    TForm1& f = *w.form;
    EXPECT_EQ(f.windowTitle(), "Quindle");
    f.ComboBox1->setCurrentIndex(6);
    QString seen;
    // The click below does not return while the box is open, so the checks on the box are queued
    // first and run from the box's own event loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = box->windowTitle() + "|" + box->text() + "|" + f.windowTitle();
        // Bytes go on being decoded while the box waits.
        w.port->receive({'I', 0x33});
        box->accept();
    });
    f.SpeedButton4->click();
    EXPECT_EQ(seen, "Quindle|Reset the PIC now.| Quindle [COM7]");
    // Ports are counted from 0, so COM7 is 6.
    EXPECT_EQ(w.port->openedport, 6);
    EXPECT_EQ(f.StaticText3->text(), "51");
    EXPECT_FALSE(f.SpeedButton4->isEnabled());
    EXPECT_TRUE(f.SpeedButton5->isEnabled());
    // Choosing another port while connected must not touch the caption, which names the port that
    // was opened.
    f.ComboBox1->setCurrentIndex(2);
    EXPECT_EQ(f.windowTitle(), " Quindle [COM7]");

    f.SpeedButton5->click();
    EXPECT_EQ(f.windowTitle(), " Quindle");
    EXPECT_TRUE(f.SpeedButton4->isEnabled());
    EXPECT_FALSE(f.SpeedButton5->isEnabled());
    EXPECT_FALSE(w.port->opened);
}

TEST(Link, AFailedOpenShowsTheErrorCaptionAndChangesNoButton) {
    Window w;
    TForm1& f = *w.form;
    w.port->canopen = false;
    f.ComboBox1->setCurrentIndex(-1);
    f.SpeedButton4->click();
    // With no entry selected the index is -1, which arrives as 255 in an unsigned byte.
    EXPECT_EQ(w.port->openedport, 255);
    EXPECT_EQ(f.windowTitle(), "Error: could not connect. Check COM port settings and try again.");
    EXPECT_TRUE(f.SpeedButton4->isEnabled());
    EXPECT_FALSE(f.SpeedButton5->isEnabled());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(Link, ATypedPortNameOpensThatPortAndAnyOtherTextNone) {
    Window w;
    TForm1& f = *w.form;
    struct Row {
        const char* typed;
        std::uint8_t port;
        bool opens;
    } rows[] = {{"COM5", 4, true}, {"com8", 7, true}, {"COM9", 255, false}, {"", 255, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        w.port->canopen = row.opens;
        // Selects COM2 before typing, so a form that went by the old selection would open port 1
        // instead of the typed one.
        f.ComboBox1->setCurrentIndex(1);
        f.ComboBox1->setEditText(row.typed);
        testsupport::clickopen(f);
        EXPECT_EQ(w.port->openedport, row.port);
        if (row.opens) {
            // The caption repeats the text as typed, so "com8" stays in small letters although it
            // opens port 7.
            EXPECT_EQ(f.windowTitle(), QString(" Quindle [") + row.typed + "]");
            // Closes the link again, because the open button stays disabled while connected and
            // the next row needs it.
            f.SpeedButton5->click();
        } else {
            EXPECT_EQ(f.windowTitle(),
                      "Error: could not connect. Check COM port settings and try again.");
        }
    }
    // Typed names are not added to the list.
    EXPECT_EQ(f.ComboBox1->count(), 8);
}

TEST(Link, ClosingTheWindowClosesThePortAndLeavesTheCaption) {
    Window w;
    TForm1& f = *w.form;
    // Set directly, without the open button, so no box appears and the caption is still the
    // initial one; the stop button would have changed it to " Quindle" with a leading space.
    w.port->opened = true;
    f.show();
    f.close();
    EXPECT_FALSE(w.port->opened);
    EXPECT_EQ(f.windowTitle(), "Quindle");
}

} // namespace
