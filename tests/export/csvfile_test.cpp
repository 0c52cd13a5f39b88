// The CSV export and the frame log: their header, and rows that read back as the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "acquisition.h"
#include "csvfile.h"
#include "csvparse.h"

namespace {

using namespace std::chrono;

// A frame whose samples differ from those of every other range and timebase.
quindle::FrameRecord sampleframe(int vrange, int timebase) {
    // Every field follows from the two arguments, so a test can work out what the export must say.
    // For range 2 and timebase 4 the trigger level is 40 + 20 + 4 = 64, the number 100 + 14 + 4 =
    // 118 and the port COM3.
    quindle::FrameRecord f;
    f.vrange = vrange;
    f.timebase = timebase;
    f.triglevel = 40 + 10 * vrange + timebase;
    f.port = "COM" + std::to_string(vrange + 1);
    f.number = std::uint64_t(100 + 7 * vrange + timebase);
    f.captured = system_clock::time_point(milliseconds(1797815537123LL));
    // As 37 is odd, its multiples do not repeat modulo 256 within 240 steps, so no two samples of
    // a frame are equal and a swapped or repeated row shows. Sample 1 at range 2 and timebase 4 is
    // 37 + 22 + 20 = 79.
    for (int i = 0; i < 240; ++i)
        f.samples[i] = std::uint8_t((i * 37 + vrange * 11 + timebase * 5) % 256);
    return f;
}

// The case of -1 ms needs rounding down to the second before the milliseconds are split off;
// rounding towards zero would leave a negative remainder. The last case is the leap day of a
// century year divisible by 400.
TEST(Csv, TimesAreIso8601InUtcWithMilliseconds) {
    const struct {
        long long ms;
        const char* text;
    } cases[] = {{0, "1970-01-01T00:00:00.000Z"},
                 {1797815537123LL, "2026-12-21T01:12:17.123Z"},
                 {-1, "1969-12-31T23:59:59.999Z"},
                 {951782400000LL, "2000-02-29T00:00:00.000Z"}};
    for (const auto& c : cases)
        EXPECT_EQ(quindle::iso8601(system_clock::time_point(milliseconds(c.ms))), c.text) << c.ms;
}

TEST(Csv, NumbersReadBackExactlyWithAPointAndNoExponent) {
    // These include values an export really holds: 1e-3 * 239 is the time of the last sample at 1
    // ms, and 127 * 5.0 / 255 the volts of level 127 in the 5 V range.
    for (const double v : {0.0, 240.0, 10.4e-6, 1e-3 * 239, 127 * 5.0 / 255, 0.5 / 255, 20.0}) {
        const std::string text = quindle::csvnumber(v);
        EXPECT_EQ(text.find_first_of("eE,"), std::string::npos) << text;
        // No value of the list is -1, so text that from_chars cannot read fails the comparison
        // below instead of passing on a leftover.
        double back = -1;
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, v) << text;
    }
    EXPECT_EQ(quindle::csvnumber(0.0000104), "0.0000104");
    EXPECT_EQ(quindle::csvnumber(240), "240");
}

// One case per range and sample time: the header names the frame, and every row reads back
// as its sample, its time and its volts.
TEST(Csv, AnExportedFrameReadsBackAsTheFrameAtEveryRangeAndSampleTime) {
    for (int r = 0; r < 4; ++r)
        for (int t = 0; t < 7; ++t) {
            SCOPED_TRACE(testing::Message() << "range " << r << " timebase " << t);
            const quindle::FrameRecord f = sampleframe(r, t);
            const std::string text = quindle::framecsv(f, "Quindle 0.1.0");
            const csvtest::Parsed p = csvtest::parse(text);
            const std::string range = quindle::amplifierranges[std::size_t(r)].label;
            const std::string base = quindle::timebases[std::size_t(t)].label;
            // An assertion, not an expectation, because the lines below index the comments up to
            // 7.
            ASSERT_EQ(p.comments.size(), 8u);
            EXPECT_EQ(p.comments[0], "Quindle 0.1.0");
            EXPECT_EQ(p.comments[1], "captured 2026-12-21T01:12:17.123Z");
            EXPECT_EQ(p.comments[2], "port " + f.port);
            EXPECT_EQ(p.comments[3], "range " + range);
            EXPECT_EQ(p.comments[4], "sample time " + base + " (period " +
                                         quindle::csvnumber(quindle::sampleperiod(t)) + " s)");
            EXPECT_EQ(p.comments[5], "trigger level " + std::to_string(f.triglevel) + " (" +
                                         quindle::csvnumber(quindle::levelvolts(f.triglevel, r)) +
                                         " V)");
            EXPECT_EQ(p.comments[6], "frame " + std::to_string(f.number));
            // The column names are a comment line too, so a reader that skips "#" lines meets
            // nothing but numbers.
            EXPECT_EQ(p.comments[7], "index,time_s,level,volts");
            EXPECT_TRUE(p.wellformed);
            ASSERT_EQ(p.rows.size(), 240u);
            // Written out here, not taken from the tables under test, so that a wrong table entry
            // is noticed. The first two periods differ from their labels: at the "10 us" setting,
            // sample 239 lies at 239 * 10.4 us = 2.4856 ms.
            const double period[7] = {10.4e-6, 20.5e-6, 50e-6, 100e-6, 200e-6, 500e-6, 1e-3};
            const double fullscale[4] = {0.5, 5, 10, 20};
            // Mismatches are counted, so a broken column gives one failure per frame and not up to
            // 1440, six checks for each of 240 rows.
            int wrong = 0;
            for (int i = 0; i < 240; ++i) {
                const std::vector<double>& row = p.rows[std::size_t(i)];
                ASSERT_EQ(row.size(), 4u);
                wrong += row[0] != i;
                wrong += row[2] != f.samples[i];
                // The exact values of the frame record, and the table's values within rounding.
                wrong += row[1] != quindle::sampletime(i, t);
                wrong += row[3] != quindle::levelvolts(f.samples[i], r);
                // The tolerance grows with the time itself, since rounding errors do: at 1 ms and
                // sample 239 it is 2.4e-13 s.
                wrong += std::fabs(row[1] - i * period[t]) > 1e-12 * (i + 1) * period[t];
                wrong += std::fabs(row[3] - f.samples[i] * fullscale[r] / 255) > 1e-12;
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(text.back(), '\n');
            EXPECT_EQ(text.find('\r'), std::string::npos);
        }
}

TEST(Csv, TheFrameLogPutsTheFrameNumberInFrontOfEveryRow) {
    const auto begun = system_clock::time_point(milliseconds(1797815500000LL));
    std::string log = quindle::frameloghead("Quindle 0.1.0", begun);
    // The frames differ in range and timebase, so rows that took their settings from the log's
    // first frame would give wrong times and volts.
    std::vector<quindle::FrameRecord> frames{sampleframe(1, 3), sampleframe(0, 6),
                                             sampleframe(3, 0)};
    for (quindle::FrameRecord& f : frames) {
        // The distance from the start of the vector numbers the frames 1, 2 and 3, replacing the
        // numbers sampleframe gave them.
        f.number = std::uint64_t(&f - frames.data() + 1);
        log += quindle::framelogrows(f);
    }
    const csvtest::Parsed p = csvtest::parse(log);
    ASSERT_GE(p.comments.size(), 3u);
    EXPECT_EQ(p.comments[0], "Quindle 0.1.0");
    EXPECT_EQ(p.comments[1], "log begun 2026-12-21T01:11:40.000Z");
    EXPECT_EQ(p.comments[2], "frame,index,time_s,level,volts");
    // One comment line per frame with its settings, in order.
    ASSERT_EQ(p.comments.size(), 6u);
    // A search with rfind from position 0 can match only at the start, which makes this a prefix
    // test; what follows the sample time is left open.
    EXPECT_EQ(
        p.comments[3].rfind("frame 1 captured 2026-12-21T01:12:17.123Z, port COM2, range 5 V, "
                            "sample time 100 us",
                            0),
        0u)
        << p.comments[3];
    EXPECT_NE(p.comments[4].find("range 0.5 V, sample time 1 ms"), std::string::npos);
    EXPECT_TRUE(p.wellformed);
    ASSERT_EQ(p.rows.size(), 3 * 240u);
    int wrong = 0;
    for (std::size_t n = 0; n < 3; ++n)
        for (int i = 0; i < 240; ++i) {
            // The rows of all frames lie in one list, 240 to a frame: sample 5 of the second frame
            // is row 245.
            const auto& row = p.rows[n * 240 + std::size_t(i)];
            const quindle::FrameRecord& f = frames[n];
            wrong += row.size() != 5;
            wrong += row[0] != double(n + 1);
            wrong += row[1] != i;
            wrong += row[2] != quindle::sampletime(i, f.timebase);
            wrong += row[3] != f.samples[i];
            wrong += row[4] != quindle::levelvolts(f.samples[i], f.vrange);
        }
    EXPECT_EQ(wrong, 0);
}

// The export opens in numpy as it is: loadtxt with comments="#" and delimiter=",".
TEST(Csv, NumpyLoadsTheExportAsItIs) {
    // The system's Python, which the Debian package of numpy belongs to.
    const std::string python =
        ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    if (std::system((python + " -c 'import numpy' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "python3 with numpy is not installed (tools/deps.sh installs it)";
    // The process number in the name keeps test programs that run at the same time out of each
    // other's files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("quindle-csv-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const quindle::FrameRecord f = sampleframe(2, 4);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // Python opens it.
    std::ofstream(dir / "frame.csv") << quindle::framecsv(f, "Quindle 0.1.0");
    std::string log = quindle::frameloghead("Quindle 0.1.0", system_clock::now());
    quindle::FrameRecord g = f;
    for (int n = 1; n <= 2; ++n) {
        g.number = std::uint64_t(n);
        log += quindle::framelogrows(g);
    }
    std::ofstream(dir / "log.csv") << log;
    // A failing assert ends Python with a non-zero status, which is all the test looks at. The
    // expected numbers are those of range 2 and timebase 4: 10 V full scale and 200 us a sample.
    // Skipping seven lines leaves the eighth comment, the column names, for genfromtxt to take its
    // names from.
    const std::string script =
        "import numpy\n"
        "a = numpy.loadtxt('" +
        (dir / "frame.csv").string() +
        "', comments='#', delimiter=',')\n"
        "assert a.shape == (240, 4), a.shape\n"
        "assert (a[:, 0] == numpy.arange(240)).all()\n"
        "assert abs(a[239, 1] - 239 * 200e-6) < 1e-12\n"
        "assert abs(a[1, 3] - a[1, 2] * 10 / 255) < 1e-12\n"
        "n = numpy.genfromtxt('" +
        (dir / "frame.csv").string() +
        "', delimiter=',', names=True,"
        " skip_header=7)\n"
        "assert n.dtype.names == ('index', 'time_s', 'level', 'volts'), n.dtype.names\n"
        "b = numpy.loadtxt('" +
        (dir / "log.csv").string() +
        "', comments='#', delimiter=',')\n"
        "assert b.shape == (480, 5), b.shape\n"
        "assert (b[:240, 0] == 1).all() and (b[240:, 0] == 2).all()\n";
    std::ofstream(dir / "check.py") << script;
    const int status = std::system((python + " " + (dir / "check.py").string()).c_str());
    EXPECT_EQ(status, 0);
    std::filesystem::remove_all(dir);
}

// The export opens in sigrok's CSV import with the options the user guide gives: 240 samples of
// the volts column, at the sample rate its time column implies.
TEST(Csv, SigrokImportsTheExport) {
    if (std::system("sigrok-cli --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sigrok-cli is not installed (tools/deps.sh installs it)";
    const auto dir =
        std::filesystem::temp_directory_path() / ("quindle-sigrok-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // With periods of 10.4 us, 200 us and 1 ms, the rates to be found are about 96154, 5000 and
    // 1000 Hz.
    for (const int timebase : {0, 4, 6}) {
        const quindle::FrameRecord f = sampleframe(1, timebase);
        const auto file = dir / ("frame" + std::to_string(timebase) + ".csv");
        std::ofstream(file) << quindle::framecsv(f, "Quindle 0.1.0");
        // The column formats skip the index, take the time, skip the level and read the volts as
        // an analog channel. The header is declared absent because the column names already sit
        // behind the comment leader.
        const std::string command =
            "sigrok-cli -I csv:column_formats=-,t,-,a:comment_leader=#:header=false -i '" +
            file.string() + "' -O csv 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::vector<double> values;
        double rate = 0;
        char line[256];
        while (std::fgets(line, sizeof line, pipe)) {
            if (std::sscanf(line, "META samplerate: %lf", &rate) == 1)
                continue;
            char* end = nullptr;
            // A line counts as a sample only if the number fills it up to its end, which drops
            // headings and the messages that 2>&1 mixes in.
            const double v = std::strtod(line, &end);
            if (end != line && (*end == '\n' || *end == '\0'))
                values.push_back(v);
        }
        EXPECT_EQ(::pclose(pipe), 0) << command;
        // The rate starts at 0, so output without a samplerate line fails here.
        EXPECT_NEAR(rate, 1 / quindle::sampleperiod(timebase), 1.0) << timebase;
        ASSERT_EQ(values.size(), 240u) << timebase;
        // Both ends, a neighbour and a middle sample reveal a shifted import. At timebase 4,
        // sample 1 has level 37 + 11 + 20 = 68, which is 68 * 5 / 255 = 1.3333 V.
        for (int i : {0, 1, 119, 239})
            EXPECT_NEAR(values[std::size_t(i)], quindle::levelvolts(f.samples[std::size_t(i)], 1),
                        1e-4)
                << "sample " << i << " at timebase " << timebase;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
