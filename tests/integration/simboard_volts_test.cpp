// The simulated board's volts as the window measures them: an offset and an amplitude given
// to the board come out in the Measurements window as those volts at each range.
#include <gtest/gtest.h>

#include <QAction>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <sstream>
#include <unistd.h>

#include "acquisition.h"
#include "additions.h"
#include "commportdriver.h"
#include "measurementswindow.h"
#include "openlink.h"
#include "simboardprocess.h"
#include "spin.h"
#include "unit1.h"

namespace {

using namespace quindle::simboard::testing;
using testsupport::spinuntil;

struct Row {
    int vrange;
    double offset, amplitude; // volts, as given to the board
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << "range " << row.vrange << ", offset " << row.offset << " V, amplitude " << row.amplitude
         << " V";
}

std::string volts(double v) {
    std::ostringstream text;
    text << v;
    std::string s = text.str();
    std::replace(s.begin(), s.end(), '.', 'p');
    return s;
}

std::string rowname(const ::testing::TestParamInfo<Row>& info) {
    const char* ranges[] = {"HalfVolt", "FiveVolts", "TenVolts", "TwentyVolts"};
    return std::string(ranges[info.param.vrange]) + "_Offset" + volts(info.param.offset) +
           "_Amplitude" + volts(info.param.amplitude);
}

// The value of a reading of the window's text ("Mean\t2.500 V"), in volts; nothing when the
// line is missing or holds no value.
std::optional<double> readingvolts(const QString& text, const QString& name) {
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.startsWith(name + QLatin1Char('\t')))
            continue;
        // The value is the field after the name; the statistics follow it.
        const QStringList parts =
            line.mid(name.size() + 1).section(QLatin1Char('\t'), 0, 0).split(QLatin1Char(' '));
        bool ok = false;
        const double value = parts.value(0).toDouble(&ok);
        if (!ok || parts.size() != 2)
            return std::nullopt;
        if (parts[1] == QStringLiteral("V"))
            return value;
        if (parts[1] == QStringLiteral("mV"))
            return value * 1e-3;
        return std::nullopt;
    }
    return std::nullopt;
}

// The sine the board is told to play, clipped to the range as the input is: its mean over
// whole periods, worked out on a fine grid of phases.
double clippedmean(const Row& row, double fullscale) {
    constexpr int steps = 100000;
    double sum = 0;
    for (int i = 0; i < steps; ++i) {
        const double v = row.offset + row.amplitude * std::sin(2 * std::numbers::pi * i / steps);
        sum += std::clamp(v, 0.0, fullscale);
    }
    return sum / steps;
}

class BoardVolts : public ::testing::TestWithParam<Row> {};

TEST_P(BoardVolts, TheMeasurementsWindowReadsTheVoltsGivenToTheBoard) {
    const Row row = GetParam();
    const double fullscale = double(quindle::amplifierrange(row.vrange)->fullscale);
    const double level = fullscale / 255;

    ScratchDir dir;
    const auto link = dir / "com2";
    // 125 Hz at the 100 us sample time: three whole periods of 80 samples in the frame, so
    // its mean is the signal's and its peaks are sampled within a tenth of a level.
    std::ostringstream offset, amplitude;
    offset << row.offset;
    amplitude << row.amplitude;
    SimBoardProcess board({"--link", link.string(), "--flood", "--freq", "125", "--offset",
                           offset.str(), "--amplitude", amplitude.str(), "--until-pid",
                           std::to_string(getpid())},
                          dir / "board.err");
    ASSERT_FALSE(board.readpathline().empty());
    setenv("QUINDLE_COM2", link.c_str(), 1);
    QLocale::setDefault(QLocale::c());

    TForm1 form(std::make_unique<TCommPortDriver>());
    form.reporterror = [](const QString& m) { ADD_FAILURE() << m.toStdString(); };
    form.show();
    form.TrackBar1->setValue(row.vrange);
    ASSERT_EQ(form.TrackBar2->value(), 3);
    const quindle::testsupport::Additions additions(form);
    ASSERT_TRUE(additions.found());
    additions.measure->MeasurementsAction->trigger();
    ASSERT_NE(additions.measure->Measurements, nullptr);
    testsupport::clickopen(form);
    ASSERT_EQ(form.windowTitle(), QStringLiteral(" Quindle [COM2]"));

    // A frame captured at the row's range, as the window names it.
    const QString frameline =
        QStringLiteral(", %1, 100 us\n")
            .arg(QString::fromLatin1(quindle::amplifierrange(row.vrange)->label));
    QString text;
    ASSERT_TRUE(spinuntil(
        [&] {
            text = additions.measure->Measurements->text();
            return text.startsWith(QStringLiteral("Frame\t")) && text.contains(frameline);
        },
        20000))
        << text.toStdString();
    form.SpeedButton5->click();
    board.signal(SIGTERM);
    EXPECT_EQ(board.wait(), 0);
    unsetenv("QUINDLE_COM2");

    const double low = std::clamp(row.offset - row.amplitude, 0.0, fullscale);
    const double high = std::clamp(row.offset + row.amplitude, 0.0, fullscale);
    const auto minimum = readingvolts(text, QStringLiteral("Minimum"));
    const auto maximum = readingvolts(text, QStringLiteral("Maximum"));
    const auto peaktopeak = readingvolts(text, QStringLiteral("Peak-to-peak"));
    const auto mean = readingvolts(text, QStringLiteral("Mean"));
    ASSERT_TRUE(minimum && maximum && peaktopeak && mean) << text.toStdString();
    // Each sample is rounded to the nearest level; the mean of 240 of them lands closer.
    EXPECT_NEAR(*minimum, low, level) << text.toStdString();
    EXPECT_NEAR(*maximum, high, level) << text.toStdString();
    EXPECT_NEAR(*peaktopeak, high - low, 2 * level) << text.toStdString();
    EXPECT_NEAR(*mean, clippedmean(row, fullscale), level) << text.toStdString();
}

// Each range with a signal inside it, twice, then signals that clip at the top and the bottom.
INSTANTIATE_TEST_SUITE_P(Ranges, BoardVolts,
                         ::testing::Values(Row{0, 0.25, 0.2}, Row{0, 0.1, 0.08}, Row{1, 2.5, 2.0},
                                           Row{1, 1.2, 0.9}, Row{2, 5.0, 4.0}, Row{2, 7.0, 2.5},
                                           Row{3, 10.0, 8.0}, Row{3, 4.0, 3.5}),
                         rowname);
INSTANTIATE_TEST_SUITE_P(Clipped, BoardVolts,
                         ::testing::Values(Row{0, 0.4, 0.3}, Row{1, 0.5, 2.0}, Row{3, 18.0, 6.0}),
                         rowname);

} // namespace
