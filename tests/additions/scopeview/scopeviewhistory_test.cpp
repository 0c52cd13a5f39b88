// The scope view over a history and an average: the history bar, recalled and pinned frames,
// the averaged trace with its envelope, and persistence.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <chrono>

#include "averager.h"
#include "framehistory.h"
#include "persistence.h"
#include "qtprint.h"
#include "scopeviewwindow.h"

namespace {

using namespace quindle;
using Mode = ScopeViewWindow::Mode;
using namespace std::chrono_literals;

// A fixed start, 1.8 billion seconds after the system clock's own epoch, so that capture times are
// the same on each run and can be worked out in the checks.
const auto epoch = std::chrono::system_clock::time_point{} + 1'800'000'000s;

// Frame n: a ramp that starts at level n, of the range given, captured n x 150 ms after epoch.
FrameRecord frame(std::uint64_t n, std::int32_t vrange = 1, std::int32_t timebase = 3) {
    FrameRecord f;
    // The ramp wraps at 256: frame 30 runs from 30 to 255 and goes on from 0 at sample 226. Frames
    // with different numbers below 256 differ in each sample, so comparing samples identifies a
    // frame.
    for (std::size_t i = 0; i < f.samples.size(); ++i)
        f.samples[i] = std::uint8_t((n + i) % 256);
    f.vrange = vrange;
    f.timebase = timebase;
    f.triglevel = int(100 + n % 50);
    f.number = n;
    f.captured = epoch + n * 150ms;
    f.port = "/dev/ttyUSB0";
    return f;
}

// The text a label gives to accessibility, which the tests read as what the user is told.
QString name(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
}

// A shown view with a history of its own, fed as the host feeds it: history first, then the
// frame.
struct HistoryView {
    // The view is given pointers to the history and the averager. Members are destroyed in reverse
    // order, so the view has to stay declared last to go before what it points to.
    FrameHistory history{100};
    FrameAverager averager;
    ScopeViewWindow view;
    HistoryView() {
        view.sethistory(&history);
        view.setaverager(&averager);
        view.resize(800, 560);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    void feed(const FrameRecord& f) {
        history.add(f);
        // The averager is fed before the view takes the frame, so the average the view finds
        // already includes it. While averaging is off it gets nothing.
        if (averager.on())
            averager.add(f);
        view.takeframe(f);
    }
    // Sent to the canvas, which is where the view listens for its history keys.
    void key(int k) { QTest::keyClick(view.Canvas(), Qt::Key(k)); }
    bool painted() {
        return QTest::qWaitFor([&] {
            return !view.HistoryLabel->isVisible() || name(view.HistoryLabel) == view.historytext();
        });
    }
};

TEST(ScopeViewHistory, TheKeysStepThroughTheHistoryAndSayWhichFrameShows) {
    HistoryView h;
    // Thirty frames fit in the ring of 100, so none is dropped and frame n sits at slider position
    // n - 1.
    for (std::uint64_t n = 1; n <= 30; ++n)
        h.feed(frame(n));
    EXPECT_FALSE(h.view.HistoryLabel->isVisible());
    EXPECT_TRUE(h.view.HistorySlider->isVisible());

    // The signals are recorded through the whole key sequence and checked together after End.
    std::vector<std::uint64_t> browsed;
    int followed = 0;
    QObject::connect(&h.view, &ScopeViewWindow::browsed,
                     [&](std::uint64_t n) { browsed.push_back(n); });
    QObject::connect(&h.view, &ScopeViewWindow::followed, [&] { ++followed; });

    // The first step back from the newest frame, 30, both goes to 29 and holds the view.
    h.key(Qt::Key_Left);
    EXPECT_EQ(h.view.browsing(), std::optional<std::uint64_t>(29));
    EXPECT_EQ(h.view.mode(), Mode::stop);
    EXPECT_EQ(h.view.shownframe().number, 29u);
    EXPECT_EQ(name(h.view.StateLabel), "Browsing");
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.view.HistoryLabel->isVisible(); }));
    // 29 x 150 ms after the epoch, in local time.
    const QString when = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000LL + 29 * 150)
                             .toString(QStringLiteral("HH:mm:ss.zzz"));
    // Range 1 reads as 5 V and timebase 3 as 100 µs a sample; both come from the recalled frame.
    EXPECT_EQ(name(h.view.HistoryLabel), "frame 29 of 30, " + when + ", 5 V, 100 \u00b5s");
    EXPECT_EQ(h.view.HistorySlider->value(), 28);

    // Frames that come while browsing count, and leave the frame shown where it is.
    for (std::uint64_t n = 31; n <= 33; ++n)
        h.feed(frame(n));
    EXPECT_EQ(h.view.shownframe().number, 29u);
    EXPECT_EQ(h.view.framessince(), 3u);
    // The total in the label grows with the history while the position stays at 29.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return name(h.view.HistoryLabel).startsWith("frame 29 of 33"); }));

    // Page keys move ten frames and arrows one, starting from 29. Left at frame 1 stays at 1, as
    // there is nothing older, and End lands on 33, the newest by then.
    struct Step {
        int key;
        std::uint64_t shown;
    } steps[] = {{Qt::Key_PageUp, 19}, {Qt::Key_Right, 20},    {Qt::Key_Home, 1},
                 {Qt::Key_Left, 1},    {Qt::Key_PageDown, 11}, {Qt::Key_End, 33}};
    for (const Step& s : steps) {
        h.key(s.key);
        EXPECT_EQ(h.view.shownframe().number, s.shown)
            << QKeySequence(s.key).toString().toStdString();
    }
    // End runs again and follows the newest.
    EXPECT_EQ(h.view.mode(), Mode::run);
    EXPECT_FALSE(h.view.browsing());
    // Left at frame 1 changed nothing and so is not announced: 1 appears once. End is reported by
    // followed, not as a browsed frame.
    EXPECT_EQ(browsed, (std::vector<std::uint64_t>{29, 19, 20, 1, 11}));
    EXPECT_EQ(followed, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.view.HistoryLabel->isVisible(); }));
    EXPECT_EQ(h.view.HistorySlider->value(), 32);

    // The wheel steps a notch a frame, back when turned away from the user.
    QWheelEvent back(QPointF(50, 50), h.view.Canvas()->mapToGlobal(QPointF(50, 50)), QPoint(),
                     QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(h.view.Canvas(), &back);
    EXPECT_EQ(h.view.shownframe().number, 31u);
    // The slider goes where it is dragged.
    h.view.HistorySlider->setSliderDown(true);
    // Moved while held down, as a drag does it. Position 4 counts from zero and means frame 5.
    h.view.HistorySlider->setSliderPosition(4);
    h.view.HistorySlider->setSliderDown(false);
    EXPECT_EQ(h.view.shownframe().number, 5u);
    h.view.NewestButton->click();
    EXPECT_EQ(h.view.mode(), Mode::run);
}

TEST(ScopeViewHistory, ARecalledFrameIsDrawnInItsOwnSettings) {
    HistoryView h;
    // Frame 1 differs from the later ones in both range and timebase, so drawing it in the newest
    // frame's settings would show in the texts.
    h.feed(frame(1, 0, 0));
    for (std::uint64_t n = 2; n <= 5; ++n)
        h.feed(frame(n, 3, 6));
    ASSERT_TRUE(h.view.browse(1));
    ScopeViewOptions o = h.view.options();
    const ScopeViewTexts own = scopeviewtexts(frame(1, 0, 0), o);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.view.texts().voltsperdiv == own.voltsperdiv; }));
    EXPECT_EQ(h.view.texts().timeperdiv, own.timeperdiv);
    // Makes sure the two settings give different texts; were they equal, the checks above would
    // prove nothing.
    EXPECT_NE(own.voltsperdiv, scopeviewtexts(frame(5, 3, 6), o).voltsperdiv);
    // The saved picture is that frame's.
    EXPECT_EQ(h.view.picture(), scopeviewimage(frame(1, 0, 0), o, h.view.Canvas()->size(),
                                               h.view.Canvas()->devicePixelRatioF()));
    // A failed browse returns false and leaves the frame on show as it was.
    EXPECT_FALSE(h.view.browse(77)) << "a frame the history never held";
    EXPECT_EQ(h.view.shownframe().number, 1u);
}

TEST(ScopeViewHistory, APinnedFrameStaysWhenTheRingHasDroppedIt) {
    HistoryView h;
    // A small ring, so that the frames fed below push frame 3 out.
    h.history.setdepth(10);
    for (std::uint64_t n = 1; n <= 5; ++n)
        h.feed(frame(n));
    ASSERT_TRUE(h.view.browse(3));
    QString proposed;
    // Stands in for asking the user. It gets the proposed label and returns the one to use, or no
    // value when the user cancels.
    h.view.asklabel = [&](const QString& p) -> std::optional<QString> {
        proposed = p;
        return QStringLiteral("glitch");
    };
    h.view.PinButton->click();
    EXPECT_EQ(proposed, "frame 3");
    EXPECT_TRUE(h.history.ispinned(3));
    EXPECT_TRUE(h.view.historytext().endsWith(", pinned \u201cglitch\u201d"))
        << h.view.historytext().toStdString();
    h.view.newest();
    // After frame 40 the ring of ten holds 31 to 40, so frame 3 lives on only as a pinned frame.
    for (std::uint64_t n = 6; n <= 40; ++n)
        h.feed(frame(n));
    ASSERT_FALSE(h.history.find(3));

    // The menu is never popped up here, so the signal that comes before showing is sent by hand to
    // have its entries brought up to date.
    emit h.view.PinnedMenu->aboutToShow();
    const QList<QAction*> entries = h.view.PinnedMenu->actions();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries[0]->text().startsWith("glitch (frame 3, "))
        << entries[0]->text().toStdString();
    entries[0]->trigger();
    EXPECT_EQ(h.view.shownframe().number, 3u);
    EXPECT_EQ(h.view.shownframe().samples, frame(3).samples);
    EXPECT_TRUE(h.view.historytext().startsWith("pinned frame 3, "))
        << h.view.historytext().toStdString();
    // Stepping from a pinned frame that left the ring goes to the oldest the ring holds.
    h.view.step(1);
    EXPECT_EQ(h.view.shownframe().number, 31u);

    // Cancelling the label pins nothing.
    h.view.asklabel = [](const QString&) { return std::optional<QString>(); };
    h.view.PinButton->click();
    EXPECT_FALSE(h.history.ispinned(31));
}

TEST(ScopeViewHistory, TheAverageShowsWithItsCountAndItsEnvelope) {
    HistoryView h;
    // The view only announces the averaging chosen; the test plays the owner and passes it to the
    // averager itself. Count and mode are picked one after the other, so the last announcement is
    // the one that carries both.
    std::vector<AverageSettings> chosen;
    QObject::connect(&h.view, &ScopeViewWindow::averagingchosen,
                     [&](const AverageSettings& a) { chosen.push_back(a); });
    // The display menu says what the owner of the average should do.
    for (QAction* a : h.view.AverageCountGroup->actions())
        if (a->data().toUInt() == 4)
            a->trigger();
    for (QAction* a : h.view.AverageModeGroup->actions())
        if (a->data().toInt() == int(AverageMode::mean))
            a->trigger();
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(chosen.back(), (AverageSettings{AverageMode::mean, 4}));
    h.averager.setsettings(chosen.back());

    // Alternate frames of level 100 and 110: the mean is 105 everywhere.
    for (std::uint64_t n = 1; n <= 6; ++n) {
        FrameRecord f = frame(n);
        // Odd frames are flat at 100 and even ones at 110. Any four in a row hold two of each, so
        // their mean is 105 and the envelope runs from 100 to 110.
        f.samples.fill(n % 2 ? 100 : 110);
        h.feed(f);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.view.texts().average == "avg 4/4"; }));
    const Trace& shown = h.view.showntrace();
    ASSERT_TRUE(shown.isaveraged());
    // Column 17 stands for the rest, since the frames are flat.
    EXPECT_DOUBLE_EQ(shown.level(17), 105.0);
    const QImage plain = h.view.picture();
    h.view.EnvelopeAction->trigger();
    EXPECT_TRUE(h.view.envelope());
    EXPECT_NE(h.view.picture(), plain) << "the band between 100 and 110 is drawn";

    // Stop holds the average; a recalled frame shows by itself.
    h.view.stop();
    EXPECT_TRUE(h.view.showntrace().isaveraged());
    // One step back from the newest, frame 6, recalls frame 5, which is shown as captured and no
    // longer as part of the mean.
    h.view.step(-1);
    EXPECT_FALSE(h.view.showntrace().isaveraged());
    EXPECT_EQ(h.view.shownframe().number, 5u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.view.texts().average.empty(); }));
}

TEST(ScopeViewHistory, PersistenceGathersTheRunningTracesAndSavesItsCounts) {
    HistoryView h;
    for (QAction* a : h.view.PersistenceGroup->actions())
        if (a->data().toInt() == int(PersistenceMode::infinite))
            a->trigger();
    EXPECT_EQ(h.view.persistence().mode(), PersistenceMode::infinite);
    for (std::uint64_t n = 1; n <= 3; ++n) {
        FrameRecord f = frame(n);
        // Flat traces put one hit per frame in each column at a single level, so the counts can be
        // told in advance.
        f.samples.fill(std::uint8_t(50 + 10 * (n % 2)));
        h.feed(f);
    }
    // Frames 1 and 3 at level 60, frame 2 at 50, in every column.
    EXPECT_EQ(h.view.persistence().hits(0, 60), 2.0);
    EXPECT_EQ(h.view.persistence().hits(239, 50), 1.0);
    EXPECT_EQ(h.view.persistence().hits(10, 70), 0.0);
    // A held view gathers nothing.
    h.view.stop();
    // Frame 4 goes into the history but not into the counts, which stay at three frames.
    h.feed(frame(4));
    EXPECT_EQ(h.view.persistence().frames(), 3u);
    h.view.run();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Saved under a .csv name, the file holds the hit counts as text and not an image. The program
    // name set below heads it as a comment line.
    const QString path = dir.filePath(QStringLiteral("counts.csv"));
    h.view.program = QStringLiteral("Quindle test");
    ASSERT_TRUE(h.view.savepicture(path)) << h.view.saveerror().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("# Quindle test\n"));
    EXPECT_TRUE(text.contains("\n60,")) << "a row per level";

    // The picture shows the hits under the trace; clearing takes them away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.view.repaints() > 0; }));
    const QImage with = h.view.picture();
    h.view.ClearPersistenceAction->trigger();
    EXPECT_EQ(h.view.persistence().frames(), 0u);
    EXPECT_NE(h.view.picture(), with);
}

// The history's depth is chosen in the display menu, each with the memory it takes.
TEST(ScopeViewHistory, TheDisplayMenuSetsTheDepthAndSaysWhatItTakes) {
    HistoryView h;
    EXPECT_TRUE(h.view.HistoryMenu->menuAction()->isVisible());
    // The depth of the choice that is ticked, or 0 when none is.
    const auto checked = [&]() -> std::uint64_t {
        for (QAction* a : h.view.HistoryDepthGroup->actions())
            if (a->isChecked())
                return a->data().toULongLong();
        return 0;
    };
    EXPECT_EQ(checked(), 0u) << "a depth of 100 is none of the choices";
    FrameHistory kept;
    // The view can be moved to another history, and its ticked choice follows that history's
    // depth.
    h.view.sethistory(&kept);
    EXPECT_EQ(checked(), FrameHistory::defaultdepth);
    QStringList texts;
    for (QAction* a : h.view.HistoryDepthGroup->actions())
        texts << a->text();
    // The menu's figure is the depth times the size of one entry, in millions of bytes, so it
    // follows the entry size if that changes.
    const double megabytes = 10000.0 * double(FrameHistory::entrybytes()) / 1e6;
    EXPECT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[1], QStringLiteral("Keep 10 000 frames (%1 MB)").arg(megabytes, 0, 'f', 1));
    // Needed before the test ends as well: kept is declared after h and destroyed first, so the
    // view must not be left pointing to it.
    h.view.sethistory(&h.history);
    for (std::uint64_t n = 1; n <= 50; ++n)
        h.feed(frame(n));
    // The first choice is 1000. Raising the depth from 100 must keep the 50 frames already there.
    h.view.HistoryDepthGroup->actions()[0]->trigger();
    EXPECT_EQ(h.history.depth(), 1000u);
    EXPECT_EQ(h.history.size(), 50u);
    // Never given a history, so the menu for its depth has nothing to act on and stays hidden.
    ScopeViewWindow bare;
    EXPECT_FALSE(bare.HistoryMenu->menuAction()->isVisible()) << "no history to keep";
}

} // namespace
