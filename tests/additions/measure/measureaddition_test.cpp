// The Measurements window as the window's menu opens it and its frames feed it.
#include "additionswindow.h"

namespace {

using quindle::testsupport::AdditionsWindow;
using quindle::testsupport::readall;
using quindle::testsupport::wrongpixels;
using ::testsupport::spinuntil;

TEST_F(AdditionsWindow, TheMeasurementsWindowShowsTheLastFrameAndCostsNothingWhenClosed) {
    ufftunit::fftnorm = ufftunit::startnorm();
    additions->measure->MeasurementsAction->trigger();
    quindle::MeasurementsWindow* w = additions->measure->Measurements;
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Measurements"));
    EXPECT_TRUE(w->windowFlags() & Qt::Tool);
    EXPECT_TRUE(w->Readings->isReadOnly());
    EXPECT_TRUE(w->Readings->textInteractionFlags() & Qt::TextSelectableByMouse);
    // What assistive technology reads is what the window shows.
    auto text = [w] {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w->Readings);
        return a && a->textInterface()
                   ? a->textInterface()->text(0, a->textInterface()->characterCount())
                   : QString();
    };
    EXPECT_TRUE(text().startsWith(QStringLiteral("Frame\t\u2014\nMinimum\t\u2014\n")))
        << text().toStdString();

    // A square wave of 25 % duty at 50 us on the 5 V range, with a comma for the separator.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    form->TrackBar3->setValue(255 - 204);
    form->TrackBar4->setValue(255 - 51);
    captureat(1, 2, 127, squarewave());
    const QString shown = text();
    EXPECT_TRUE(shown.contains(QStringLiteral("Minimum\t1,000 V\n"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Maximum\t4,000 V\n")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Frequency\t833,3 Hz\n")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Duty cycle\t25,0 %\n")));
    EXPECT_TRUE(shown.contains(QStringLiteral("\u0394V\t3,000 V\n")));
    EXPECT_TRUE(shown.contains(QStringLiteral("1/\u0394t\t\u2014")));
    EXPECT_EQ(shown, w->text());

    // Every frame updates it; one that follows the last within the refresh interval shows a
    // moment later.
    captureat(1, 2, 127, ramp(0));
    EXPECT_TRUE(spinuntil([&] { return text().contains(QStringLiteral("Frequency\t\u2014\n")); }))
        << text().toStdString();
    // A quiet spell longer than the interval; the events after it let the interval's timer run
    // even where the test was not scheduled in time for it during the wait.
    QTest::qWait(2 * quindle::MeasureAddition::refreshinterval);
    QCoreApplication::processEvents();
    captureat(1, 2, 127, squarewave());
    EXPECT_TRUE(text().contains(QStringLiteral("Frequency\t833,3 Hz\n"))) << text().toStdString();
    captureat(1, 2, 127, ramp(0));
    ASSERT_TRUE(spinuntil([&] { return text().contains(QStringLiteral("Frequency\t\u2014\n")); }));

    // Moving a cursor bar changes its reading without waiting for a frame.
    form->TrackBar5->setValue(240 - 20); // hcur1 20: 20 x 50 us
    EXPECT_TRUE(spinuntil([&] {
        return text().contains(QStringLiteral("H cursor 1\t1,000 ms\n"));
    })) << text().toStdString();

    // Copy puts the whole text on the clipboard.
    QGuiApplication::clipboard()->clear();
    w->CopyButton->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), w->text() + QLatin1Char('\n'));

    // Closed, nothing listens to the frames any more and nothing else of the window changed.
    const QString title = form->windowTitle();
    const QString level = form->StaticText12->text();
    EXPECT_GT(form->framereceivers(), 0);
    w->close();
    EXPECT_FALSE(additions->measure->MeasurementsAction->isChecked());
    EXPECT_EQ(form->framereceivers(), 0);
    EXPECT_EQ(form->chunkreceivers(), 0);
    captureat(1, 2, 127, squarewave());
    EXPECT_TRUE(text().contains(QStringLiteral("Frequency\t\u2014\n")));
    EXPECT_EQ(form->windowTitle(), title);
    EXPECT_EQ(form->StaticText12->text(), level);
    EXPECT_TRUE(form->toolTip().isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

} // namespace
