// The Measurements window as the window's menu opens it and its frames feed it.
#include "additionswindow.h"
#include "csvfile.h"
#include "filesizelimit.h"
#include "measurementlog.h"
#include "quantity.h"
#include "statistics.h"
#include "trendpainter.h"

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
    {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w->Readings);
        ASSERT_TRUE(a);
        EXPECT_TRUE(a->state().readOnly);
        EXPECT_TRUE(a->state().selectableText);
    }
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
    EXPECT_TRUE(shown.contains(QStringLiteral("Minimum\t1,000 V\t"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Maximum\t4,000 V\t")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Frequency\t833,3 Hz\t")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Duty cycle\t25,0 %\t")));
    EXPECT_TRUE(shown.contains(QStringLiteral("\u0394V\t3,000 V\n")));
    EXPECT_TRUE(shown.contains(QStringLiteral("1/\u0394t\t\u2014")));
    EXPECT_EQ(shown, w->text());

    // Every frame updates it; one that follows the last within the refresh interval shows a
    // moment later.
    captureat(1, 2, 127, ramp(0));
    EXPECT_TRUE(spinuntil([&] { return text().contains(QStringLiteral("Frequency\t\u2014\t")); }))
        << text().toStdString();
    // A quiet spell longer than the interval; the events after it let the interval's timer run
    // even where the test was not scheduled in time for it during the wait.
    QTest::qWait(2 * quindle::MeasureAddition::refreshinterval);
    QCoreApplication::processEvents();
    captureat(1, 2, 127, squarewave());
    EXPECT_TRUE(text().contains(QStringLiteral("Frequency\t833,3 Hz\t"))) << text().toStdString();
    captureat(1, 2, 127, ramp(0));
    ASSERT_TRUE(spinuntil([&] { return text().contains(QStringLiteral("Frequency\t\u2014\t")); }));

    // Moving a cursor bar changes its reading without waiting for a frame.
    form->TrackBar5->setValue(240 - 20); // hcur1 20: 20 x 50 us
    EXPECT_TRUE(spinuntil([&] {
        return text().contains(QStringLiteral("H cursor 1\t1,000 ms\n"));
    })) << text().toStdString();

    // Copy puts the whole text on the clipboard, after the line of what it is of.
    QGuiApplication::clipboard()->clear();
    w->CopyButton->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Newest frame\n") + w->text() + QLatin1Char('\n'));

    // Closed, nothing listens to the frames any more and nothing else of the window changed.
    const QString title = form->windowTitle();
    const QString level = form->StaticText12->text();
    EXPECT_GT(form->framereceivers(), 0);
    w->close();
    EXPECT_FALSE(additions->measure->MeasurementsAction->isChecked());
    EXPECT_EQ(form->framereceivers(), 0);
    EXPECT_EQ(form->chunkreceivers(), 0);
    captureat(1, 2, 127, squarewave());
    EXPECT_TRUE(text().contains(QStringLiteral("Frequency\t\u2014\t")));
    EXPECT_EQ(form->windowTitle(), title);
    EXPECT_EQ(form->StaticText12->text(), level);
    EXPECT_TRUE(form->toolTip().isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

// The line of a reading in the window's text, from its name to the end of the line.
QString lineof(const QString& text, const QString& name) {
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.startsWith(name + QLatin1Char('\t')))
            return line;
    return QString();
}

// The statistics fields as the window writes them for values worked out by hand.
QString statistics(int count, double minimum, double maximum, double mean, double deviation) {
    const auto v = [](double x) {
        return QString::fromStdString(quindle::formatreading(x, quindle::Unit::volt, "."));
    };
    return QStringLiteral("\tn %1\tmin %2\tmax %3\tmean %4\t\u03c3 %5")
        .arg(count)
        .arg(v(minimum), v(maximum), v(mean), v(deviation));
}

std::array<std::uint8_t, 240> flatat(int level) {
    std::array<std::uint8_t, 240> s{};
    s.fill(std::uint8_t(level));
    return s;
}

// The readings are changed in place, only where they changed: through values that grow,
// shrink, change at either end and in the middle, a line more, and a long run of counts past
// the point where the text is set whole again, the text and what assistive technology reads
// are the readings' text every time, and a selection in a line that did not change stays.
TEST(MeasurementsText, ChangedReadingsReadAsTheWholeTextAndASelectionStays) {
    quindle::MeasurementsWindow w(nullptr);
    const auto accessible = [&w] {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w.Readings);
        return a && a->textInterface()
                   ? a->textInterface()->text(0, a->textInterface()->characterCount())
                   : QString();
    };
    using Lines = std::vector<quindle::Reading>;
    struct Step {
        const char* what;
        Lines lines;
    } steps[] = {
        {"first", {{"Frame", "1, 5 V"}, {"Mean", "1.000 V"}, {"RMS", "1.200 V"}}},
        {"the middle grows", {{"Frame", "1, 5 V"}, {"Mean", "-12.50 mV"}, {"RMS", "1.200 V"}}},
        {"the first shrinks", {{"Frame", "9, 5 V"}, {"Mean", "-12.50 mV"}, {"RMS", "1.200 V"}}},
        {"the last at its end", {{"Frame", "9, 5 V"}, {"Mean", "-12.50 mV"}, {"RMS", "1.201 V"}}},
        {"a line more",
         {{"Frame", "9, 5 V"}, {"Mean", "-12.50 mV"}, {"RMS", "1.201 V"}, {"Period", "1 ms"}}},
        {"none left", {{"Frame", "\u2014"}, {"Mean", "\u2014"}, {"RMS", ""}, {"Period", "1"}}},
    };
    const quindle::ReadingStatistics none;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        w.setreadings(s.lines, none, ".");
        const QString want = QString::fromStdString(quindle::readingstext(s.lines)).chopped(1);
        EXPECT_EQ(w.text(), want);
        EXPECT_EQ(accessible(), want);
    }
    // A count that changes at every frame, as the statistics' does, far past the text's length.
    w.setreadings({{"Frame", "first"}, {"n", ""}, {"RMS", "1.000 V"}}, none, ".");
    w.Readings->select(0, 5);
    for (int n = 0; n < 2000; n += 7) {
        const Lines lines{{"Frame", "first"}, {"n", std::to_string(n * n)}, {"RMS", "1.000 V"}};
        w.setreadings(lines, none, ".");
        const QString want = QString::fromStdString(quindle::readingstext(lines)).chopped(1);
        ASSERT_EQ(w.text(), want) << n;
        ASSERT_EQ(accessible(), want) << n;
        ASSERT_EQ(w.Readings->selectedtext(), QStringLiteral("Frame")) << n;
    }
}

TEST_F(AdditionsWindow, TheMeasurementsWindowCountsEveryFrameAndResetAndARangeChangeRestart) {
    ufftunit::fftnorm = ufftunit::startnorm();
    additions->measure->MeasurementsAction->trigger();
    quindle::MeasurementsWindow* w = additions->measure->Measurements;
    ASSERT_TRUE(w->isVisible());
    const auto text = [w] { return w->text(); };
    // Before any frame the lines are name and value only.
    EXPECT_FALSE(text().contains(QStringLiteral("\tn "))) << text().toStdString();

    // Three flat frames at once on the 5 V range, 1 V, 2 V and 3 V: faster than the window
    // shows them, and all three counted.
    captureat(1, 2, 127, flatat(51));
    drawframe(flatat(102));
    drawframe(flatat(153));
    const QString three =
        QStringLiteral("Mean\t3.000 V") + statistics(3, 1, 3, 2, std::sqrt(2.0 / 3));
    ASSERT_TRUE(spinuntil([&] { return lineof(text(), QStringLiteral("Mean")) == three; }))
        << text().toStdString();
    EXPECT_EQ(lineof(text(), QStringLiteral("Minimum")),
              QStringLiteral("Minimum\t3.000 V") + statistics(3, 1, 3, 2, std::sqrt(2.0 / 3)));
    EXPECT_EQ(lineof(text(), QStringLiteral("Peak-to-peak")),
              QStringLiteral("Peak-to-peak\t0 V") + statistics(3, 0, 0, 0, 0));
    // A flat frame has no frequency: none counted.
    EXPECT_EQ(lineof(text(), QStringLiteral("Frequency")),
              QStringLiteral("Frequency\t\u2014\tn 0\tmin \u2014\tmax \u2014\tmean "
                             "\u2014\t\u03c3 \u2014"));
    // The cursors and the frame line take no statistics.
    EXPECT_FALSE(lineof(text(), QStringLiteral("Frame")).contains(QStringLiteral("\tn ")));
    EXPECT_FALSE(lineof(text(), QStringLiteral("\u0394V")).contains(QStringLiteral("\tn ")));
    EXPECT_EQ(additions->measure->statistics().frames(), 3u);

    // Reset empties them until the next frame.
    w->ResetButton->click();
    EXPECT_FALSE(text().contains(QStringLiteral("\tn "))) << text().toStdString();
    EXPECT_TRUE(text().contains(QStringLiteral("Mean\t3.000 V\n")));
    QTest::qWait(2 * quindle::MeasureAddition::refreshinterval);
    QCoreApplication::processEvents();
    drawframe(flatat(102));
    drawframe(flatat(204));
    ASSERT_TRUE(spinuntil([&] {
        return lineof(text(), QStringLiteral("Mean")) ==
               QStringLiteral("Mean\t4.000 V") + statistics(2, 2, 4, 3, 1);
    })) << text().toStdString();

    // The 10 V range: the series start again with the first frame at it.
    QTest::qWait(2 * quindle::MeasureAddition::refreshinterval);
    QCoreApplication::processEvents();
    captureat(2, 2, 127, flatat(51));
    ASSERT_TRUE(spinuntil([&] {
        return lineof(text(), QStringLiteral("Mean")) ==
               QStringLiteral("Mean\t2.000 V") + statistics(1, 2, 2, 2, 0);
    })) << text().toStdString();
    // And another sample time too.
    captureat(2, 3, 127, flatat(102));
    ASSERT_TRUE(spinuntil([&] {
        return lineof(text(), QStringLiteral("Mean")) ==
               QStringLiteral("Mean\t4.000 V") + statistics(1, 4, 4, 4, 0);
    })) << text().toStdString();

    // Copy takes the statistics along.
    QGuiApplication::clipboard()->clear();
    w->CopyButton->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Newest frame\n") + w->text() + QLatin1Char('\n'));
    EXPECT_TRUE(errors.isEmpty());
}

// What assistive technology reads of a control.
QString accessiblename(QObject* o) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(o);
    return a ? a->text(QAccessible::Name) : QStringLiteral("(no interface)");
}
QString accessibledescription(QObject* o) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(o);
    return a ? a->text(QAccessible::Description) : QStringLiteral("(no interface)");
}

// The source line says what the readings are of, the newest frame, the average or a frame
// recalled from the history, and the readings are of that; the statistics count each frame
// drawn as it came, once.
TEST_F(AdditionsWindow, TheSourceLineSaysWhatTheReadingsAreOf) {
    ufftunit::fftnorm = ufftunit::startnorm();
    additions->measure->MeasurementsAction->trigger();
    quindle::MeasurementsWindow* w = additions->measure->Measurements;
    ASSERT_TRUE(w->isVisible());
    quindle::AdditionHost& host = *form->Host;
    QLabel* source = w->SourceLabel;
    const auto reads = [&](const QString& want, const QString& mean) {
        return spinuntil([&] {
            return accessiblename(source) == want && source->text() == want &&
                   lineof(w->text(), QStringLiteral("Mean")).section('\t', 1, 1) == mean;
        });
    };
    EXPECT_EQ(accessiblename(source), QStringLiteral("Newest frame"));

    // 1 V, 2 V, then averaging of 4: it starts again, and two frames of 1 V and 3 V make 2 V.
    captureat(1, 2, 127, flatat(51));
    const std::uint64_t first = form->lastframe().number;
    drawframe(flatat(102));
    EXPECT_TRUE(reads(QStringLiteral("Newest frame"), QStringLiteral("2.000 V")))
        << accessiblename(source).toStdString() << "\n"
        << w->text().toStdString();
    host.setaveraging({quindle::AverageMode::mean, 4});
    drawframe(flatat(51));
    drawframe(flatat(153));
    EXPECT_TRUE(reads(QStringLiteral("Averaged: avg 2/4"), QStringLiteral("2.000 V")))
        << accessiblename(source).toStdString() << "\n"
        << w->text().toStdString();
    const std::uint64_t last = form->lastframe().number;

    // The first frame, recalled, and pinned.
    ASSERT_TRUE(host.browse(first));
    const QString recalled = QStringLiteral("Recalled frame %1 of the history").arg(first);
    EXPECT_TRUE(reads(recalled, QStringLiteral("1.000 V")))
        << accessiblename(source).toStdString() << "\n"
        << w->text().toStdString();
    EXPECT_TRUE(w->text().startsWith(QStringLiteral("Frame\t%1, ").arg(first)));
    host.history().pin(*host.history().find(last), "high");
    ASSERT_TRUE(host.browse(last));
    EXPECT_TRUE(reads(QStringLiteral("Recalled frame %1 of the history, pinned").arg(last),
                      QStringLiteral("3.000 V")))
        << accessiblename(source).toStdString() << "\n"
        << w->text().toStdString();

    // Copy puts the source line first.
    QGuiApplication::clipboard()->clear();
    w->CopyButton->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Recalled frame %1 of the history, pinned\n").arg(last) + w->text() +
                  QLatin1Char('\n'));

    // Back to the newest, averaged; averaging off, the newest frame as it came.
    host.follow();
    EXPECT_TRUE(reads(QStringLiteral("Averaged: avg 2/4"), QStringLiteral("2.000 V")));
    host.setaveraging({quindle::AverageMode::off, 4});
    EXPECT_TRUE(reads(QStringLiteral("Newest frame"), QStringLiteral("3.000 V")));

    // Four frames counted as they came: 1, 2, 1 and 3 V; the average and the recalled frames
    // are not counted.
    const quindle::RunningStatistic& mean =
        additions->measure->statistics().of(quindle::Quantity::mean);
    EXPECT_EQ(additions->measure->statistics().frames(), 4u);
    EXPECT_EQ(mean.count(), 4u);
    ASSERT_TRUE(mean.mean());
    EXPECT_NEAR(*mean.mean(), 7.0 / 4, 1e-12);
    EXPECT_TRUE(errors.isEmpty());
}

// With a reference shown, the readings end with the trace's difference from it in volts, at
// the trace's own times and range; without one they are as they were.
TEST_F(AdditionsWindow, TheReadingsCompareTheFocusWithTheFirstReferenceShown) {
    ufftunit::fftnorm = ufftunit::startnorm();
    additions->measure->MeasurementsAction->trigger();
    quindle::MeasurementsWindow* w = additions->measure->Measurements;
    ASSERT_TRUE(w->isVisible());
    quindle::AdditionHost& host = *form->Host;
    const auto text = [w] {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w->Readings);
        return a && a->textInterface()
                   ? a->textInterface()->text(0, a->textInterface()->characterCount())
                   : QString();
    };
    // 1 V at 5 V and 50 us.
    captureat(1, 2, 127, flatat(51));
    ASSERT_TRUE(spinuntil([&] {
        return lineof(text(), QStringLiteral("Mean")).startsWith(QStringLiteral("Mean\t1.000 V"));
    }));
    ASSERT_TRUE(spinuntil([&] { return !text().contains(QStringLiteral("\u0394V RMS")); }));
    const QString plain = text();

    // Saved from the scope view, it compares the frame with itself.
    additions->scopeview->ScopeViewAction->trigger();
    auto* view = form->findChild<quindle::ScopeViewWindow*>(QStringLiteral("ScopeView"));
    ASSERT_NE(view, nullptr);
    view->askreferencename = [](const QString&) { return std::optional<QString>("base"); };
    view->SaveReferenceAction->trigger();
    ASSERT_EQ(host.references().size(), 1u);
    EXPECT_TRUE(spinuntil([&] {
        return text() ==
               plain + QStringLiteral("\n\u0394V RMS (base)\t0 V\nMax |\u0394V| (base)\t0 V");
    })) << text().toStdString();

    // 2 V against 1 V; then 4 V at 20 V and 100 us, whose first 120 samples lie within the
    // reference's 11.95 ms.
    drawframe(flatat(102));
    EXPECT_TRUE(spinuntil([&] {
        return lineof(text(), QStringLiteral("\u0394V RMS (base)")) ==
                   QStringLiteral("\u0394V RMS (base)\t1.000 V") &&
               lineof(text(), QStringLiteral("Max |\u0394V| (base)")) ==
                   QStringLiteral("Max |\u0394V| (base)\t1.000 V");
    })) << text().toStdString();
    captureat(3, 3, 127, flatat(51));
    EXPECT_TRUE(spinuntil([&] {
        return lineof(text(), QStringLiteral("\u0394V RMS (base)")) ==
               QStringLiteral("\u0394V RMS (base)\t3.000 V");
    })) << text().toStdString();

    // A ramp reference from 0 V to 8 V over the first 11.9 ms: at 100 us the samples 0..119 lie
    // at i / 14.875 V against 4 V; the largest difference is 4 V at sample 0.
    quindle::Reference ramp;
    ramp.name = "ramp";
    ramp.points = {{0, 0}, {0.0119, 8}};
    host.references().add(ramp);
    host.references().setshown(0, false);
    EXPECT_TRUE(spinuntil([&] {
        return lineof(text(), QStringLiteral("Max |\u0394V| (ramp)")) ==
               QStringLiteral("Max |\u0394V| (ramp)\t4.000 V");
    })) << text().toStdString();
    EXPECT_EQ(lineof(text(), QStringLiteral("\u0394V RMS (base)")), QString());

    // No overlap: the dash.
    quindle::Reference late;
    late.name = "late";
    late.points = {{10, 0}, {11, 1}};
    host.references().remove(1);
    host.references().add(late);
    EXPECT_TRUE(spinuntil([&] {
        return lineof(text(), QStringLiteral("\u0394V RMS (late)")) ==
                   QStringLiteral("\u0394V RMS (late)\t\u2014") &&
               lineof(text(), QStringLiteral("Max |\u0394V| (late)")) ==
                   QStringLiteral("Max |\u0394V| (late)\t\u2014");
    })) << text().toStdString();

    // None shown: the readings end where they always did.
    host.references().setshown(1, false);
    EXPECT_TRUE(spinuntil([&] { return !text().contains(QStringLiteral("\u0394V RMS")); }));
    EXPECT_EQ(text().count(QLatin1Char('\n')), plain.count(QLatin1Char('\n')));
    EXPECT_EQ(text().section(QLatin1Char('\n'), -1).section(QLatin1Char('\t'), 0, 0),
              plain.section(QLatin1Char('\n'), -1).section(QLatin1Char('\t'), 0, 0));
    EXPECT_TRUE(errors.isEmpty());
}

// The trend strip shows the chosen reading over the history; a click recalls the frame under
// it, the arrow keys step from frame to frame and End goes back to the newest.
TEST_F(AdditionsWindow, TheTrendStripRecallsTheFrameUnderAClickAndStepsByKey) {
    ufftunit::fftnorm = ufftunit::startnorm();
    quindle::AdditionHost& host = *form->Host;
    // Frames drawn before the window opens are in the trend too: the history holds them.
    captureat(1, 2, 127, flatat(51));
    std::vector<std::uint64_t> numbers{form->lastframe().number};
    for (const int level : {102, 153, 204, 255}) {
        drawframe(flatat(level));
        numbers.push_back(form->lastframe().number);
    }
    additions->measure->MeasurementsAction->trigger();
    quindle::MeasurementsWindow* w = additions->measure->Measurements;
    ASSERT_TRUE(w->isVisible());
    quindle::TrendStrip* strip = w->Trend;
    EXPECT_EQ(w->TrendCombo->currentText(), QStringLiteral("Mean"));
    EXPECT_EQ(accessiblename(strip), QStringLiteral("Trend"));
    // The combo box reads the reading it shows, and its label names it.
    EXPECT_EQ(accessiblename(w->TrendCombo), QStringLiteral("Mean"));
    QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(w->TrendCombo);
    ASSERT_NE(combo, nullptr);
    const auto labels = combo->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].first->text(QAccessible::Name), QStringLiteral("Trend of"));
    ASSERT_EQ(strip->series().size(), numbers.size());
    EXPECT_EQ(accessibledescription(strip), QStringLiteral("Mean of 5 frames, from 1 V to 5 V"));
    EXPECT_FALSE(strip->marked());

    const auto clickat = [&](std::size_t position) {
        const QRectF plot = strip->plot();
        QTest::mouseClick(
            strip, Qt::LeftButton, {},
            QPoint(int(std::lround(quindle::trendx(plot, position, 5))), int(plot.center().y())));
    };
    // Each step waits for the window to show it: a click or a key is paced as frames are.
    const auto recalls = [&](std::size_t position, const QString& mean) {
        return host.browsed() == numbers[position] && spinuntil([&] {
                   return strip->marked() == position &&
                          w->SourceLabel->text() ==
                              QStringLiteral("Recalled frame %1 of the history")
                                  .arg(numbers[position]) &&
                          lineof(w->text(), QStringLiteral("Mean")).section('\t', 1, 1) == mean;
               });
    };
    clickat(1);
    EXPECT_TRUE(recalls(1, QStringLiteral("2.000 V"))) << w->text().toStdString();
    EXPECT_TRUE(
        accessibledescription(strip).endsWith(QStringLiteral(", frame %1 marked").arg(numbers[1])));
    clickat(3);
    EXPECT_TRUE(recalls(3, QStringLiteral("4.000 V")));
    QTest::keyClick(strip, Qt::Key_Left);
    EXPECT_TRUE(recalls(2, QStringLiteral("3.000 V")));
    QTest::keyClick(strip, Qt::Key_Home);
    EXPECT_TRUE(recalls(0, QStringLiteral("1.000 V")));
    QTest::keyClick(strip, Qt::Key_Left); // the oldest stays
    EXPECT_TRUE(recalls(0, QStringLiteral("1.000 V")));
    QTest::keyClick(strip, Qt::Key_Right);
    EXPECT_TRUE(recalls(1, QStringLiteral("2.000 V")));
    // New frames come while browsing: the readings stay with the recalled frame.
    drawframe(flatat(51));
    numbers.push_back(form->lastframe().number);
    EXPECT_TRUE(spinuntil([&] { return strip->series().size() == numbers.size(); }));
    EXPECT_TRUE(recalls(1, QStringLiteral("2.000 V")));

    QTest::keyClick(strip, Qt::Key_End);
    EXPECT_FALSE(host.browsing());
    EXPECT_TRUE(spinuntil([&] {
        return !strip->marked() && w->SourceLabel->text() == QStringLiteral("Newest frame") &&
               lineof(w->text(), QStringLiteral("Mean")).section('\t', 1, 1) ==
                   QStringLiteral("1.000 V");
    })) << w->text().toStdString();
    // Following, a step left goes from the newest frame.
    QTest::keyClick(strip, Qt::Key_Left);
    EXPECT_TRUE(recalls(4, QStringLiteral("5.000 V")));

    // Another reading: the flat frames have no frequency, and the strip says so.
    w->TrendCombo->setCurrentIndex(w->TrendCombo->findText(QStringLiteral("Frequency")));
    EXPECT_EQ(strip->quantity(), quindle::Quantity::frequency);
    ASSERT_EQ(strip->series().size(), numbers.size());
    for (const quindle::TrendPoint& p : strip->series().points())
        EXPECT_FALSE(p.value) << p.number;
    EXPECT_EQ(accessibledescription(strip),
              QStringLiteral("Frequency of 6 frames, frame %1 marked").arg(numbers[4]));
    EXPECT_TRUE(errors.isEmpty());
}

// A flood of frames never leaves the trend more points than the history holds frames, and the
// newest is always shown in the end.
TEST_F(AdditionsWindow, TheTrendStaysWithinTheHistoryUnderAFlood) {
    ufftunit::fftnorm = ufftunit::startnorm();
    quindle::AdditionHost& host = *form->Host;
    host.history().setdepth(20);
    additions->measure->MeasurementsAction->trigger();
    quindle::TrendStrip* strip = additions->measure->Measurements->Trend;
    captureat(1, 2, 127, ramp(0));
    for (int n = 0; n < 300; ++n) {
        drawframe(ramp(n % 16));
        ASSERT_LE(strip->series().size(), host.history().size());
    }
    ASSERT_TRUE(spinuntil([&] {
        return !strip->series().empty() &&
               strip->series().points().back().number == form->lastframe().number;
    }));
    EXPECT_EQ(strip->series().size(), 20u);
    EXPECT_EQ(strip->series().points().front().number, host.history().at(0).number);
    EXPECT_TRUE(errors.isEmpty());
}

// The fields of a CSV line.
QStringList csvfields(const QString& line) {
    return line.split(QLatin1Char(','));
}

// The log holds one row per frame drawn while it runs, the window open or not, in the columns
// of its header, with a point in any locale; the entry's check mark follows it.
TEST_F(AdditionsWindow, TheMeasurementLogHoldsOneRowOfReadingsPerFrame) {
    ufftunit::fftnorm = ufftunit::startnorm();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString path = dir.filePath(QStringLiteral("readings.csv"));
    answer(path);
    QAction* entry = additions->measure->RecordMeasurementsAction;
    entry->trigger();
    ASSERT_TRUE(entry->isChecked());
    ASSERT_EQ(filters.size(), 1);
    EXPECT_EQ(filters[0], QStringLiteral("CSV files (*.csv)"));
    EXPECT_EQ(suffixes[0], QStringLiteral("csv"));
    EXPECT_EQ(folders[0], documents());
    std::vector<quindle::FrameRecord> frames;
    const std::array<std::uint8_t, 240> shapes[] = {squarewave(), ramp(3), flatat(77)};
    for (int n = 0; n < 6; ++n) {
        captureat(n % 4, n % 7, std::uint8_t(40 + n), shapes[n % 3]);
        frames.push_back(form->lastframe());
    }
    entry->trigger();
    EXPECT_FALSE(entry->isChecked());
    captureat(1, 2, 127, ramp(0));                        // after the stop: not in the log
    EXPECT_EQ(additions->measure->Measurements, nullptr); // logged without the window

    const QStringList lines = QString::fromUtf8(readall(path)).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), quindle::measurementcomments + 1 + 6 + 1)
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("# Quindle")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("# log begun 20")));
    EXPECT_EQ(lines[2], QString::fromLatin1(quindle::measurementcolumns.data(),
                                            qsizetype(quindle::measurementcolumns.size())));
    EXPECT_TRUE(lines.back().isEmpty());
    for (std::size_t n = 0; n < frames.size(); ++n) {
        SCOPED_TRACE(n);
        const quindle::FrameRecord& f = frames[n];
        const QStringList row = csvfields(lines[qsizetype(3 + n)]);
        ASSERT_EQ(row.size(), 6 + qsizetype(quindle::quantities));
        EXPECT_EQ(row[0].toStdString(), quindle::iso8601(f.captured));
        EXPECT_EQ(row[1].toULongLong(), f.number);
        EXPECT_EQ(row[2].toStdString(), quindle::rangelabel(int(n % 4)));
        EXPECT_EQ(row[3].toStdString(), quindle::timebaselabel(int(n % 7)));
        EXPECT_EQ(row[4].toInt(), 40 + int(n));
        EXPECT_EQ(row[5].toDouble(), quindle::levelvolts(40 + int(n), int(n % 4)));
        const quindle::ReadingValues want = quindle::readingvalues(f);
        for (std::size_t q = 0; q < quindle::quantities; ++q) {
            const QString field = row[qsizetype(6 + q)];
            if (!want[q]) {
                EXPECT_TRUE(field.isEmpty()) << q;
                continue;
            }
            bool ok = false;
            // QString::toDouble reads the C locale's point, whatever the default locale.
            EXPECT_EQ(field.toDouble(&ok), *want[q]) << q << " " << field.toStdString();
            EXPECT_TRUE(ok) << q;
        }
    }
    // The square wave has a frequency, the flat frame none.
    EXPECT_FALSE(csvfields(lines[3])[11].isEmpty());
    EXPECT_TRUE(csvfields(lines[5])[11].isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
}

// A log that stops taking writes (a file size limit, as a full disk does) stops with the
// recordings' error box; the file keeps what was written and the window goes on drawing.
TEST_F(AdditionsWindow, AFailedWriteStopsTheMeasurementLogWithAnError) {
    const QString path = dir.filePath(QStringLiteral("readings.csv"));
    answer(path);
    QAction* entry = additions->measure->RecordMeasurementsAction;
    entry->trigger();
    ASSERT_TRUE(entry->isChecked());
    const std::uint64_t before = form->lastframe().number;
    {
        const quindle::testsupport::FileSizeLimit limit(1000);
        for (int n = 0; n < 40; ++n)
            captureat(1, 3, 80, ramp(n));
    }
    EXPECT_EQ(form->lastframe().number, before + 40);
    EXPECT_FALSE(entry->isChecked());
    // The box comes once the frame's handler has returned.
    ASSERT_TRUE(spinuntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Recording stopped. Cannot write to ") + path +
                                  QStringLiteral(": File too large")});
    const QByteArray kept = readall(path);
    EXPECT_EQ(kept.size(), 1000);
    EXPECT_TRUE(kept.startsWith("# Quindle"));
    // A name that is no regular file is refused at once.
    errors.clear();
    answer(QStringLiteral("/dev/zero"));
    entry->trigger();
    EXPECT_FALSE(entry->isChecked());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Cannot create file /dev/zero")))
        << errors[0].toStdString();
}

// Beside the main window where there is room, and inside the screen where there is not.
TEST_F(AdditionsWindow, TheMeasurementsWindowOpensInsideTheScreen) {
    const QRect free = form->screen()->availableGeometry();
    form->move(free.right() - form->frameGeometry().width() / 2, free.top() + 20);
    form->show();
    additions->measure->MeasurementsAction->trigger();
    quindle::MeasurementsWindow* window = additions->measure->Measurements;
    ASSERT_NE(window, nullptr);
    const QRect placed(window->pos(), window->size());
    EXPECT_TRUE(free.contains(placed))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    window->close();
}

} // namespace
