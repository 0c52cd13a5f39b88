// How the window paints while frames and status letters come fast: held frame repaints, one
// repaint with everything of the latest frame, and the status shown with the frame's repaint.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <map>

#include "fakewindow.h"
#include "linetiming.h"
#include "spin.h"
#include "unit1.h"

namespace {

using testsupport::spinfor;
using testsupport::spinuntil;

// Lets the line stay quiet long enough that the next chunk is the first after a silence.
void quietspell() {
    spinfor(TForm1::statusquiet + 5);
}

struct Window : FakeWindow<> {
    Window() {
        form->show();
        QApplication::processEvents();
    }
};

std::vector<std::uint8_t> framebytes(std::uint8_t level) {
    std::vector<std::uint8_t> f(241, level);
    f[0] = 'R';
    return f;
}

// Paints of the watched controls, with the frame number and the control's text at each paint,
// and the layout requests each object received.
class PaintLog : public QObject {
public:
    explicit PaintLog(TForm1& f) : form(f) { qApp->installEventFilter(this); }
    ~PaintLog() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest)
            ++layoutrequests[o->objectName()];
        if (e->type() == QEvent::Paint) {
            auto* label = qobject_cast<QLabel*>(o);
            paints[o->objectName()].push_back(
                {form.lastframe().number, label ? label->text() : QString()});
        }
        return false;
    }
    struct Paint {
        std::uint64_t frame;
        QString text;
    };
    TForm1& form;
    std::map<QString, std::vector<Paint>> paints;
    std::map<QString, int> layoutrequests;
};

TEST(Pacing, HeldFrameRepaintsRunOnceWithEverythingOfTheLatestFrame) {
    Window w;
    TForm1& f = *w.form;
    // An interval no test run reaches: only the first frame repaints at once.
    f.Pacer->setinterval(1000000);
    PaintLog log(f);
    for (int i = 0; i < 20; ++i) {
        f.TrackBar3->setValue(i); // a new cursor readout with every frame
        w.port->receive(framebytes(std::uint8_t(10 * i)));
        QApplication::processEvents();
    }
    ASSERT_EQ(log.paints["Image1"].size(), 1u);
    EXPECT_EQ(log.paints["Image1"][0].frame, 1u);
    EXPECT_EQ(f.Pacer->framerepaints(), 1u);
    EXPECT_GE(f.Pacer->held(), 1u);

    log.paints.clear();
    f.Pacer->setinterval(0);
    spinuntil([&] { return !log.paints["Image1"].empty(); });
    // One repaint shows the last frame: screen, spectrum and their readouts together.
    for (const char* name : {"Image1", "Image3", "StaticText6", "StaticText13"}) {
        ASSERT_EQ(log.paints[name].size(), 1u) << name;
        EXPECT_EQ(log.paints[name][0].frame, 20u) << name;
    }
    EXPECT_EQ(log.paints["StaticText6"][0].text, "236"); // 255 - 19
    EXPECT_EQ(log.paints["StaticText13"][0].text, f.StaticText13->text());
    EXPECT_EQ(f.Image1->picture(), *f.screenbmp);
}

TEST(Pacing, ANewSpectrumReadoutRepaintsItsBoxButNotWhatLiesUnderIt) {
    Window w;
    TForm1& f = *w.form;
    f.Pacer->setinterval(0);
    // Two levels, so that the readout at the cursor's bin differs.
    w.port->receive(framebytes(40));
    QApplication::processEvents();
    const QString before = f.StaticText13->text();
    PaintLog log(f);
    w.port->receive(framebytes(200));
    spinuntil([&] { return !log.paints["Image1"].empty(); });
    ASSERT_NE(f.StaticText13->text(), before);
    ASSERT_EQ(log.paints["StaticText13"].size(), 1u);
    EXPECT_EQ(log.paints["StaticText13"][0].text, f.StaticText13->text());
    // The box fills its own background: neither the window nor the panel under it repaints.
    for (const char* name : {"Form1", "Bevel15"})
        EXPECT_TRUE(log.paints[name].empty()) << name;
    // Nor does the window lay itself out again for the new text.
    EXPECT_EQ(log.layoutrequests["Form1"], 0);
}

TEST(Pacing, RepaintsWithoutANewFrameAreNotHeld) {
    Window w;
    TForm1& f = *w.form;
    f.Pacer->setinterval(1000000);
    w.port->receive(framebytes(40));
    QApplication::processEvents();
    PaintLog log(f);
    // An idle report after a quiet spell: its status and readouts show in the next pass.
    quietspell();
    log.paints.clear();
    w.port->receive({'I', 0x40});
    QApplication::processEvents();
    ASSERT_EQ(log.paints["Label6"].size(), 1u);
    EXPECT_EQ(log.paints["Label6"][0].text, "Idle...");
    ASSERT_EQ(log.paints["StaticText3"].size(), 1u);
    EXPECT_EQ(log.paints["StaticText3"][0].text, "64");
    EXPECT_TRUE(log.paints["Image1"].empty());
    EXPECT_EQ(f.Pacer->held(), 0u);
}

// Counts the shows and hides of the lamps.
class LampEvents : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show || e->type() == QEvent::Hide)
            ++changes[o->objectName()];
        return false;
    }
    std::map<QString, int> changes;
};

bool reportedvisible(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a && !a->state().invisible;
}

TEST(Pacing, AChunkOfLettersShowsItsLastStatusWithOneChangePerLamp) {
    struct Case {
        const char* chunk;
        bool pre, tgr, run;
        const char* text;
    };
    // Each chunk ends with a letter's following byte, so its last letter's status is due.
    const Case cases[] = {
        {"PTFPTFPTFPx", true, false, false, "Pre-Triggering..."},
        {"PTFPTFPTx", false, true, false, "Triggering..."},
        {"PTFPTFPTFx", false, false, true, "Waiting..."},
        {"PTPTPTPTI\x10", false, false, false, "Idle..."},
    };
    for (const Case& c : cases) {
        Window w;
        TForm1& f = *w.form;
        LampEvents events;
        for (QWidget* lamp : {static_cast<QWidget*>(f.preLed), static_cast<QWidget*>(f.tgrLed),
                              static_cast<QWidget*>(f.runLed)})
            lamp->installEventFilter(&events);
        const std::string bytes = c.chunk;
        w.port->receive({bytes.begin(), bytes.end()});
        EXPECT_EQ(f.preLed->isVisible(), c.pre) << c.chunk;
        EXPECT_EQ(f.tgrLed->isVisible(), c.tgr) << c.chunk;
        EXPECT_EQ(f.runLed->isVisible(), c.run) << c.chunk;
        EXPECT_EQ(reportedvisible(f.preLed), c.pre) << c.chunk;
        EXPECT_EQ(reportedvisible(f.tgrLed), c.tgr) << c.chunk;
        EXPECT_EQ(reportedvisible(f.runLed), c.run) << c.chunk;
        EXPECT_EQ(f.Label6->text(), c.text) << c.chunk;
        for (const char* lamp : {"preLed", "tgrLed", "runLed"})
            EXPECT_LE(events.changes[lamp], 1) << c.chunk << " " << lamp;
    }
}

// At the line rate the board's letters come between the frames' samples, a few bytes a read:
// "F" after a frame, then "P", "T" and "R". Each would change the lamps and the text for a few
// milliseconds; they show with the next frame's repaint instead, one repaint a frame.
TEST(Pacing, TheLettersBetweenFramesShowWithTheNextFramesRepaint) {
    Window w;
    TForm1& f = *w.form;
    f.Pacer->setinterval(0);
    std::vector<std::uint8_t> frame{'P', 'T', 'R'};
    frame.insert(frame.end(), 240, 0x60);
    frame.push_back('F');
    w.port->receive(frame);
    QApplication::processEvents();
    PaintLog log(f);
    LampEvents events;
    for (QWidget* lamp : {static_cast<QWidget*>(f.preLed), static_cast<QWidget*>(f.tgrLed),
                          static_cast<QWidget*>(f.runLed)})
        lamp->installEventFilter(&events);
    auto paints = [&] {
        std::size_t n = 0;
        for (const auto& [name, list] : log.paints)
            n += list.size();
        return n;
    };
    const int frames = 3;
    for (int k = 0; k < frames; ++k)
        for (std::size_t at = 0; at < frame.size(); at += 4) {
            const std::uint64_t before = f.lastframe().number;
            const std::size_t painted = paints();
            w.port->receive({frame.begin() + long(at), frame.begin() + long(at + 4)});
            QApplication::processEvents();
            if (f.lastframe().number == before) {
                EXPECT_EQ(paints(), painted) << "frame " << k << ", byte " << at;
            }
        }
    EXPECT_EQ(log.paints["Image1"].size(), std::size_t(frames));
    // Each frame's chunk ends in its samples: the lamps and text show "running" throughout.
    EXPECT_EQ(f.Label6->text(), "Running...");
    EXPECT_TRUE(f.runLed->isVisible());
    for (const char* lamp : {"preLed", "tgrLed", "runLed"})
        EXPECT_EQ(events.changes[lamp], 0) << lamp;
}

// A board that stops after its letters, such as one that waits for its trigger, has its status
// shown a quiet spell later; the settings reply to an idle report goes out at once.
TEST(Pacing, TheStatusOfABoardThatFallsQuietShowsAQuietSpellLater) {
    struct Case {
        const char* tail; // after a frame, in the same stream
        const char* text;
        bool pre, tgr, run;
        std::size_t replies;
    };
    const Case cases[] = {
        {"F", "Running...", false, false, true, 0}, // the letter alone is shown with its next byte
        {"Fx", "Waiting...", false, false, true, 0},
        {"FI\x20", "Idle...", false, false, false, 2},
        {"FI\x20PTx", "Triggering...", false, true, false, 2},
    };
    for (const Case& c : cases) {
        Window w;
        TForm1& f = *w.form;
        w.port->receive(framebytes(0x60));
        QApplication::processEvents();
        const std::string tail = c.tail;
        QElapsedTimer since;
        since.start();
        w.port->receive({tail.begin(), tail.end()});
        EXPECT_EQ(w.port->sent.size(), c.replies) << c.tail;
        EXPECT_EQ(f.Label6->text(), "Running...") << c.tail;
        spinuntil([&] { return f.Label6->text() == c.text && since.elapsed() > 200; });
        EXPECT_EQ(f.Label6->text(), c.text) << c.tail;
        EXPECT_EQ(f.preLed->isVisible(), c.pre) << c.tail;
        EXPECT_EQ(f.tgrLed->isVisible(), c.tgr) << c.tail;
        EXPECT_EQ(f.runLed->isVisible(), c.run) << c.tail;
    }
}

// A full chunk of letters, as the port delivers while they flood in, ending with the letter and
// one byte after it, so that its status is due.
std::vector<std::uint8_t> fullchunk(char last) {
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < std::size_t(TForm1::fullchunk - 2))
        bytes.push_back(std::uint8_t("PTF"[bytes.size() % 3]));
    bytes.push_back(std::uint8_t(last));
    bytes.push_back('x');
    return bytes;
}

TEST(Pacing, AFloodOfLettersShowsItsStatusAtTheRepaintPaceAndTheLastOneAlways) {
    Window w;
    TForm1& f = *w.form;
    f.Pacer->setinterval(1000000);
    w.port->receive(fullchunk('P'));
    EXPECT_TRUE(f.preLed->isVisible());
    // The next full chunk comes within the interval: its status waits.
    w.port->receive(fullchunk('T'));
    EXPECT_TRUE(f.preLed->isVisible());
    EXPECT_FALSE(f.tgrLed->isVisible());
    EXPECT_EQ(f.Label6->text(), "Pre-Triggering...");
    // A chunk short of full ends the flood and shows the status reached, a quiet spell later
    // at the latest.
    w.port->receive({'x'});
    spinuntil([&] { return f.tgrLed->isVisible(); });
    EXPECT_FALSE(f.preLed->isVisible());
    EXPECT_TRUE(f.tgrLed->isVisible());
    EXPECT_TRUE(reportedvisible(f.tgrLed));
    EXPECT_EQ(f.Label6->text(), "Triggering...");
}

TEST(Pacing, AFloodThatEndsWithAFullChunkShowsItsLastStatusSoon) {
    Window w;
    TForm1& f = *w.form;
    f.Pacer->setinterval(20);
    w.port->receive(fullchunk('P'));
    w.port->receive(fullchunk('F'));
    spinuntil([&] { return f.runLed->isVisible(); });
    EXPECT_FALSE(f.preLed->isVisible());
    EXPECT_TRUE(f.runLed->isVisible());
    EXPECT_TRUE(reportedvisible(f.runLed));
    EXPECT_EQ(f.Label6->text(), "Waiting...");
}

// Inside a frame the port gathers samples until the frame's last one is due at 1920 bytes a
// second, less the 16 ms an adapter may have held the bytes it read last; once the rest is due
// within those 16 ms, and outside a frame, it reads as soon as bytes come.
TEST(Pacing, ThePortWaitsForTheRestOfTheFrameAtTheLineRateAtMost) {
    struct Case {
        int samples; // received of the frame in hand
        std::int32_t holdoff;
    };
    const Case cases[] = {
        {0, quindle::framereadholdoff}, // the whole frame to come: 125 ms at the line rate
        {1, 109},                       // 239 to come: 124.5 ms
        {100, 57},
        {163, 25}, // 77 to come: 40.1 ms
        {200, 5},  // 40: 20.8 ms
        {209, 1},  // 31: 16.1 ms
        {210, 0},  // 30: 15.6 ms, within an adapter's gathering
        {239, 0},
        {240, 0}, // complete
    };
    for (const Case& c : cases) {
        Window w;
        std::vector<std::uint8_t> bytes(std::size_t(c.samples + 1), 0x40);
        bytes[0] = 'R';
        w.port->receive(bytes);
        EXPECT_EQ(w.port->ReadHoldOff, c.holdoff) << c.samples << " samples";
    }
}

TEST(Pacing, ARunTimeErrorMidChunkStillShowsTheStatusReached) {
    Window w;
    TForm1& f = *w.form;
    w.port->receive({'P', 'x'});
    ASSERT_TRUE(f.preLed->isVisible());
    w.port->failsend = true; // the settings reply raises a run-time error
    quietspell();
    w.port->receive({'I', 0x20, 'P', 'x'});
    EXPECT_EQ(w.errors.size(), 1);
    EXPECT_EQ(f.Label6->text(), "Idle...");
    EXPECT_FALSE(f.preLed->isVisible());
    EXPECT_FALSE(reportedvisible(f.preLed));
}

} // namespace
