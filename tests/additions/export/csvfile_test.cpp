// The CSV export and the frame log: their header, and rows that read back as the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <unistd.h>
#include <utility>

#include "acquisition.h"
#include "averager.h"
#include "csvfile.h"
#include "csvparse.h"
#include "persistence.h"

namespace {

using namespace std::chrono;

// A frame whose samples differ from those of every other range and timebase.
quindle::FrameRecord sampleframe(int vrange, int timebase) {
    quindle::FrameRecord f;
    f.vrange = vrange;
    f.timebase = timebase;
    f.triglevel = 40 + 10 * vrange + timebase;
    f.port = "COM" + std::to_string(vrange + 1);
    f.number = std::uint64_t(100 + 7 * vrange + timebase);
    f.captured = system_clock::time_point(milliseconds(1797815537123LL));
    for (int i = 0; i < 240; ++i)
        f.samples[i] = std::uint8_t((i * 37 + vrange * 11 + timebase * 5) % 256);
    return f;
}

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
    for (const double v : {0.0, 240.0, 10.4e-6, 1e-3 * 239, 127 * 5.0 / 255, 0.5 / 255, 20.0}) {
        const std::string text = quindle::csvnumber(v);
        EXPECT_EQ(text.find_first_of("eE,"), std::string::npos) << text;
        double back = -1;
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, v) << text;
    }
    EXPECT_EQ(quindle::csvnumber(0.0000104), "0.0000104");
    EXPECT_EQ(quindle::csvnumber(240), "240");
}

// Case edges of the time texts: the product is exact however many digits the period has, the
// point moves past the digits either way, and a period without a decimal falls back.
TEST(Csv, TimesAreTheExactDecimalOfTheIndexTimesThePeriod) {
    const struct {
        std::uint32_t index;
        double period;
        const char* text;
    } cases[] = {
        {0, 100e-6, "0"},
        {1, 10.4e-6, "0.0000104"},
        {6, 100e-6, "0.0006"}, // the double product reads 0.0006000000000000001
        {3, 0.1, "0.3"},       // 0.30000000000000004 as a double product
        {10, 1.0, "10"},       // zeros before the point stay
        {4, 2500.0, "10000"},  // a period with a positive power of ten
        {2, 1.5, "3"},         // the point goes with the last zero
        {7, 1e-20, "0.00000000000000000007"},
        {239, 2.5098039215686274, "599.8431372549019486"}, // 17 digits x 3
        {4294967295u, 10.4e-6, "44667.659868"},            // the largest index
        {5, 0.0, "0"},
        {6, -100e-6, "-0.0006000000000000001"}, // no decimal: the double product
    };
    for (const auto& c : cases)
        EXPECT_EQ(quindle::csvtime(c.index, c.period), c.text) << c.index << " x " << c.period;
}

// The time column of every sample time, worked out in whole nanoseconds: i x T ns as seconds,
// nine decimals with the needless zeros dropped.
class CsvTimes : public testing::TestWithParam<int> {
protected:
    static std::string expected(int i, int timebase) {
        const std::int64_t ns = i * csvtest::periodns[timebase];
        std::string fraction = std::to_string(ns % 1000000000);
        fraction = std::string(9 - fraction.size(), '0') + fraction;
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
        return std::to_string(ns / 1000000000) + (fraction.empty() ? "" : "." + fraction);
    }
};

TEST_P(CsvTimes, EveryRowOfTheFrameAndTheLogCarriesTheDecimalOfIndexTimesPeriod) {
    const int t = GetParam();
    const quindle::FrameRecord f = sampleframe(1, t);
    const csvtest::Parsed frame = csvtest::parse(quindle::framecsv(f, "Quindle 0.1.0"));
    const csvtest::Parsed log =
        csvtest::parse(quindle::frameloghead("Quindle 0.1.0", system_clock::time_point()) +
                       quindle::framelogrows(f));
    ASSERT_EQ(frame.texts.size(), 240u);
    ASSERT_EQ(log.texts.size(), 240u);
    std::vector<std::string> wrong;
    for (int i = 0; i < 240; ++i) {
        const std::string want = expected(i, t);
        const std::size_t row = std::size_t(i);
        if (quindle::csvtime(std::uint32_t(i), quindle::sampleperiod(t)) != want ||
            frame.texts[row].at(1) != want || log.texts[row].at(2) != want)
            wrong.push_back(std::to_string(i) + ": " + frame.texts[row].at(1) + " for " + want);
        // Read back, the text is the one rounding of the exact time.
        if (frame.rows[row][1] != csvtest::exacttime(i, t))
            wrong.push_back(std::to_string(i) + " reads back as another double");
    }
    EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
    EXPECT_EQ(expected(6, 3), "0.0006");
    EXPECT_EQ(expected(239, 0), "0.0024856");
}

INSTANTIATE_TEST_SUITE_P(AllSampleTimes, CsvTimes, testing::Range(0, 7),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Period" + std::to_string(csvtest::periodns[info.param]) + "ns";
                         });

// Volts are L x full scale / 255 as the shortest text of the double: the levels whose volts
// are short decimals (L a multiple of 51) are written as those decimals, and every level reads
// back as the one rounding of the exact quotient, worked out here in integers.
TEST(Csv, VoltsAreTheDecimalsOfTheirLevelsWithoutBinaryNoise) {
    const std::int64_t tenths[4] = {5, 50, 100, 200}; // the full scales in tenths of a volt
    int wrong = 0;
    for (int r = 0; r < 4; ++r)
        for (int level = 0; level < 256; ++level) {
            SCOPED_TRACE(testing::Message() << "range " << r << " level " << level);
            const std::string text = quindle::csvnumber(quindle::levelvolts(level, r));
            // volts = numerator / 2550.
            const std::int64_t numerator = level * tenths[r];
            double back = -1;
            std::from_chars(text.data(), text.data() + text.size(), back);
            wrong += back != double(numerator) / 2550.0;
            if (level % 51 == 0) {
                // numerator / 2550 = (numerator / 51) / 50, a decimal with at most two places.
                const std::int64_t hundredths = numerator / 51 * 2;
                std::string exact = std::to_string(hundredths / 100);
                if (hundredths % 100 != 0) {
                    std::string cents = std::to_string(100 + hundredths % 100).substr(1);
                    if (cents.back() == '0')
                        cents.pop_back();
                    exact += "." + cents;
                }
                EXPECT_EQ(text, exact);
            }
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(quindle::csvnumber(quindle::levelvolts(51, 0)), "0.1");
}

// One case per range and sample time: the comment lines name the frame, the header row names
// the columns, and every row reads back as its sample, its time and its volts.
TEST(Csv, AnExportedFrameReadsBackAsTheFrameAtEveryRangeAndSampleTime) {
    for (int r = 0; r < 4; ++r)
        for (int t = 0; t < 7; ++t) {
            SCOPED_TRACE(testing::Message() << "range " << r << " timebase " << t);
            const quindle::FrameRecord f = sampleframe(r, t);
            const std::string text = quindle::framecsv(f, "Quindle 0.1.0");
            const csvtest::Parsed p = csvtest::parse(text);
            const std::string range = quindle::amplifierranges[std::size_t(r)].label;
            const std::string base = quindle::timebases[std::size_t(t)].label;
            ASSERT_EQ(p.comments.size(), 7u);
            EXPECT_EQ(p.commentsabove, std::size_t(quindle::csvcomments));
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
            EXPECT_EQ(p.names, (std::vector<std::string>{"index", "time_s", "level", "volts"}));
            EXPECT_EQ(text.find("\n" + std::string(quindle::csvcolumns) + "\n0,0,"),
                      text.find("\nindex"));
            EXPECT_TRUE(p.wellformed);
            ASSERT_EQ(p.rows.size(), 240u);
            const double period[7] = {10.4e-6, 20.5e-6, 50e-6, 100e-6, 200e-6, 500e-6, 1e-3};
            const double fullscale[4] = {0.5, 5, 10, 20};
            int wrong = 0;
            for (int i = 0; i < 240; ++i) {
                const std::vector<double>& row = p.rows[std::size_t(i)];
                ASSERT_EQ(row.size(), 4u);
                wrong += row[0] != i;
                wrong += row[2] != f.samples[i];
                // The exact values, and the table's values and the record's within rounding.
                wrong += row[1] != csvtest::exacttime(i, t);
                wrong += row[3] != quindle::levelvolts(f.samples[i], r);
                wrong += std::fabs(row[1] - i * period[t]) > 1e-12 * (i + 1) * period[t];
                wrong += std::fabs(row[1] - quindle::sampletime(i, t)) > 1e-15 * row[1];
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
    // The head alone is two comment lines and the header row.
    EXPECT_EQ(log, "# Quindle 0.1.0\n# log begun 2026-12-21T01:11:40.000Z\n"
                   "frame,index,time_s,level,volts\n");
    std::vector<quindle::FrameRecord> frames{sampleframe(1, 3), sampleframe(0, 6),
                                             sampleframe(3, 0)};
    for (quindle::FrameRecord& f : frames) {
        f.number = std::uint64_t(&f - frames.data() + 1);
        log += quindle::framelogrows(f);
    }
    const csvtest::Parsed p = csvtest::parse(log);
    ASSERT_GE(p.comments.size(), 2u);
    EXPECT_EQ(p.comments[0], "Quindle 0.1.0");
    EXPECT_EQ(p.comments[1], "log begun 2026-12-21T01:11:40.000Z");
    EXPECT_EQ(p.commentsabove, std::size_t(quindle::logcomments));
    EXPECT_EQ(p.names, (std::vector<std::string>{"frame", "index", "time_s", "level", "volts"}));
    // One comment line per frame with its settings, in order, among the rows.
    ASSERT_EQ(p.comments.size(), 5u);
    EXPECT_EQ(
        p.comments[2].rfind("frame 1 captured 2026-12-21T01:12:17.123Z, port COM2, range 5 V, "
                            "sample time 100 us",
                            0),
        0u)
        << p.comments[2];
    EXPECT_NE(p.comments[3].find("range 0.5 V, sample time 1 ms"), std::string::npos);
    EXPECT_TRUE(p.wellformed);
    ASSERT_EQ(p.rows.size(), 3 * 240u);
    int wrong = 0;
    for (std::size_t n = 0; n < 3; ++n)
        for (int i = 0; i < 240; ++i) {
            const auto& row = p.rows[n * 240 + std::size_t(i)];
            const quindle::FrameRecord& f = frames[n];
            wrong += row.size() != 5;
            wrong += row[0] != double(n + 1);
            wrong += row[1] != i;
            wrong += row[2] != csvtest::exacttime(i, f.timebase);
            wrong += row[3] != f.samples[i];
            wrong += row[4] != quindle::levelvolts(f.samples[i], f.vrange);
        }
    EXPECT_EQ(wrong, 0);
}

// A trace of a plain frame without a note is the frame's file as it always was, byte for byte:
// the lines as the user guide shows them, and the same text as the frame's own writer.
TEST(Csv, APlainTraceWithoutANoteIsTheFrameFileByteForByte) {
    const quindle::FrameRecord f = sampleframe(1, 3);
    const std::string text = quindle::framecsv(quindle::Trace(f), "Quindle 0.1.0", "");
    const std::string head = "# Quindle 0.1.0\n# captured 2026-12-21T01:12:17.123Z\n# port COM2\n"
                             "# range 5 V\n# sample time 100 us (period 0.0001 s)\n"
                             "# trigger level 53 (" +
                             quindle::csvnumber(quindle::levelvolts(53, 1)) +
                             " V)\n# frame 110\nindex,time_s,level,volts\n0,0," +
                             std::to_string(f.samples[0]) + ",";
    EXPECT_EQ(text.substr(0, head.size()), head);
    for (int r = 0; r < 4; ++r)
        for (int t = 0; t < 7; ++t) {
            quindle::FrameRecord g = sampleframe(r, t);
            g.triglevel = t - 3; // negative levels as well
            EXPECT_EQ(quindle::framecsv(quindle::Trace(g), "Quindle 0.1.0", ""),
                      quindle::framecsv(g, "Quindle 0.1.0"))
                << r << " " << t;
        }
}

// A note is one comment line after the frame line, whatever line breaks it holds; the rows
// are the frame's.
TEST(Csv, ANoteIsOneCommentLineAfterTheFrameLine) {
    const quindle::FrameRecord f = sampleframe(2, 5);
    const std::string plain = quindle::framecsv(f, "Quindle 0.1.0");
    const struct {
        const char* note;
        const char* line;
    } cases[] = {
        {"recalled frame 142 of the history, pinned", "recalled frame 142 of the history, pinned"},
        {"two\nlines\r\nin one", "two lines  in one"}};
    for (const auto& c : cases) {
        const std::string text = quindle::framecsv(quindle::Trace(f), "Quindle 0.1.0", c.note);
        const csvtest::Parsed p = csvtest::parse(text);
        ASSERT_EQ(p.comments.size(), 8u);
        EXPECT_EQ(p.comments[6], "frame " + std::to_string(f.number));
        EXPECT_EQ(p.comments[7], c.line);
        EXPECT_TRUE(p.wellformed);
        // Everything else is the plain file's.
        const std::string line = "# " + std::string(c.line) + "\n";
        std::string without = text;
        without.erase(text.find(line), line.size());
        EXPECT_EQ(without, plain);
    }
}

// An averaged trace writes its fractional mean levels and their volts, each reading back as
// the same double, and says how many frames it holds and that its trigger level is the mean.
TEST(Csv, AnAveragedTraceWritesItsMeanLevelsAndSaysHowManyFrames) {
    quindle::FrameAverager averager;
    averager.setsettings({quindle::AverageMode::mean, 16});
    for (int k = 0; k < 3; ++k) {
        quindle::FrameRecord f = sampleframe(3, 1);
        f.samples[5] = std::uint8_t(k); // 1/3 has no short decimal
        f.triglevel = 100 + k * k;      // mean 101.666...
        f.number = std::uint64_t(200 + k);
        averager.add(f);
    }
    const quindle::Trace trace = averager.trace();
    ASSERT_TRUE(trace.isaveraged());
    for (const char* note : {"", "mean of 3 frames"}) {
        SCOPED_TRACE(note);
        const csvtest::Parsed p = csvtest::parse(quindle::framecsv(trace, "Quindle 0.1.0", note));
        ASSERT_EQ(p.comments.size(), *note ? 9u : 8u);
        const double trig = (100 + 101 + 104) / 3.0;
        EXPECT_EQ(p.comments[5], "trigger level " + quindle::csvnumber(trig) + " (" +
                                     quindle::csvnumber(quindle::levelvolts(trig, 3)) +
                                     " V), the mean");
        EXPECT_EQ(p.comments[6], "frame 202");
        EXPECT_EQ(p.comments[7], "averaged 3 frames");
        if (*note) {
            EXPECT_EQ(p.comments[8], note);
        }
        EXPECT_EQ(p.names, (std::vector<std::string>{"index", "time_s", "level", "volts"}));
        EXPECT_TRUE(p.wellformed);
        ASSERT_EQ(p.rows.size(), 240u);
        int wrong = 0;
        for (std::size_t i = 0; i < 240; ++i) {
            wrong += p.rows[i][2] != (*trace.means)[i];
            wrong += p.rows[i][3] != quindle::levelvolts((*trace.means)[i], 3);
            wrong += p.rows[i][1] != csvtest::exacttime(std::int64_t(i), 1);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(p.texts[5][2], quindle::csvnumber(1.0));
        EXPECT_EQ(p.rows[5][2], 1.0);
        EXPECT_EQ(p.texts[6][2], quindle::csvnumber(sampleframe(3, 1).samples[6]));
    }
}

// The map's file: its comment lines, a column a sample, a row a level from the top down, and
// every weight as the map gives it, whole hits when infinite.
TEST(Csv, APersistenceMapReadsBackAsItsWeights) {
    const auto at = system_clock::time_point(milliseconds(1797815600000LL));
    const struct {
        quindle::PersistenceMode mode;
        const char* line;
    } cases[] = {{quindle::PersistenceMode::infinite, "persistence infinite, whole hits"},
                 {quindle::PersistenceMode::fading,
                  "persistence fading, time constant 0.25 s, weights at the last frame"},
                 {quindle::PersistenceMode::off, "persistence off"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        quindle::PersistenceMap map;
        map.setmode(c.mode);
        map.settimeconstant(0.25);
        for (int k = 0; k < 5; ++k) {
            quindle::FrameRecord f = sampleframe(2, 4);
            f.samples[7] = std::uint8_t(k * 60);
            f.captured += milliseconds(100 * k);
            map.add(f);
        }
        const csvtest::Parsed p = csvtest::parse(quindle::persistencecsv(map, "Quindle 0.1.0", at));
        const bool on = c.mode != quindle::PersistenceMode::off;
        ASSERT_EQ(p.comments.size(), 6u);
        EXPECT_EQ(p.comments[0], "Quindle 0.1.0");
        EXPECT_EQ(p.comments[1], "written 2026-12-21T01:13:20.000Z");
        if (on) {
            EXPECT_EQ(p.comments[2], "range 10 V");
            EXPECT_EQ(p.comments[3], "sample time 200 us (period 0.0002 s)");
        }
        EXPECT_EQ(p.comments[4], c.line);
        EXPECT_EQ(p.comments[5], on ? "frames 5" : "frames 0");
        ASSERT_EQ(p.names.size(), 242u);
        EXPECT_EQ(p.names[0], "level");
        EXPECT_EQ(p.names[1], "volts");
        EXPECT_EQ(p.names[2], "s0");
        EXPECT_EQ(p.names[241], "s239");
        EXPECT_TRUE(p.wellformed);
        ASSERT_EQ(p.rows.size(), 256u);
        int wrong = 0;
        double total = 0;
        for (int level = 0; level < 256; ++level) {
            const std::size_t row = std::size_t(255 - level);
            wrong += p.rows[row][0] != level;
            wrong += p.rows[row][1] != quindle::levelvolts(level, map.vrange());
            for (int column = 0; column < 240; ++column) {
                const double w = p.rows[row][std::size_t(column) + 2];
                wrong += w != map.hits(column, level);
                total += w;
                if (c.mode == quindle::PersistenceMode::infinite)
                    wrong += p.texts[row][std::size_t(column) + 2].find('.') != std::string::npos;
            }
        }
        EXPECT_EQ(wrong, 0);
        if (c.mode == quindle::PersistenceMode::infinite) {
            EXPECT_EQ(total, 5 * 240);
        }
        EXPECT_EQ(total > 0, on);
    }
}

// pandas reads an averaged trace's file and a persistence map's file with the user guide's line:
// the mean levels and every weight exactly, the map as 256 levels of 240 columns.
TEST(Csv, PandasReadsTheAveragedTraceAndTheMap) {
    const std::string python =
        ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    if (std::system((python + " -c 'import pandas' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "python3 with pandas is not installed (tools/deps.sh installs it)";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quindle-csvmap-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    quindle::FrameAverager averager;
    averager.setsettings({quindle::AverageMode::exponential, 8});
    quindle::PersistenceMap map;
    map.setmode(quindle::PersistenceMode::fading);
    for (int k = 0; k < 6; ++k) {
        quindle::FrameRecord f = sampleframe(1, 2);
        f.samples[0] = std::uint8_t(17 * k);
        f.captured += milliseconds(250 * k);
        averager.add(f);
        map.add(f);
    }
    const quindle::Trace trace = averager.trace();
    std::ofstream(dir / "mean.csv") << quindle::framecsv(trace, "Quindle 0.1.0", "a note");
    std::ofstream(dir / "map.csv")
        << quindle::persistencecsv(map, "Quindle 0.1.0", system_clock::time_point());
    std::string means, weights;
    for (const double m : *trace.means)
        means += quindle::csvnumber(m) + ",";
    for (int level = 255; level >= 0; --level) {
        weights += "[";
        for (int c = 0; c < 240; ++c)
            weights += quindle::csvnumber(map.hits(c, level)) + ",";
        weights += "],";
    }
    const std::string script =
        "import pandas\n"
        "d = pandas.read_csv('" +
        (dir / "mean.csv").string() +
        "', comment='#', float_precision='round_trip')\n"
        "assert list(d.columns) == ['index', 'time_s', 'level', 'volts'], d.columns\n"
        "assert d['level'].tolist() == [" +
        means +
        "]\n"
        "m = pandas.read_csv('" +
        (dir / "map.csv").string() +
        "', comment='#', float_precision='round_trip')\n"
        "assert m.shape == (256, 242), m.shape\n"
        "assert list(m.columns[2:]) == ['s%d' % i for i in range(240)]\n"
        "assert m['level'].tolist() == list(range(255, -1, -1))\n"
        "assert m.iloc[:, 2:].to_numpy().tolist() == [" +
        weights + "]\n";
    std::ofstream(dir / "check.py") << script;
    const int status = std::system((python + " " + (dir / "check.py").string()).c_str());
    std::filesystem::remove_all(dir);
    EXPECT_EQ(status, 0);
}

// The files that the readers below open: three frames at other ranges and sample times, each as
// an export and together as a frame log, in a folder of their own.
class CsvReaders : public testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("quindle-csvread-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::string log = quindle::frameloghead("Quindle 0.1.0", system_clock::now());
        for (const auto& [r, t] : {std::pair{0, 0}, std::pair{2, 3}, std::pair{3, 6}}) {
            quindle::FrameRecord f = sampleframe(r, t);
            f.number = frames.size() + 1;
            frames.push_back(f);
            std::ofstream(path(frames.size())) << quindle::framecsv(f, "Quindle 0.1.0");
            log += quindle::framelogrows(f);
        }
        std::ofstream(dir / "frames.csv") << log;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(std::size_t n) const {
        return (dir / ("frame" + std::to_string(n) + ".csv")).string();
    }

    std::filesystem::path dir;
    std::vector<quindle::FrameRecord> frames;
};

// A reader line of the user guide, for a frame's file and for the frame log ("FILE" stands for
// the file's name), and the Python that turns what it gives into names and rows of floats.
struct PythonReader {
    const char* name;
    const char* module;
    const char* frameline;
    const char* logline;
    const char* names; // an expression of d, or None where the reader takes no names
    const char* rows;  // an expression of d: a list of rows of floats
    double within;     // the relative error allowed in a value: 0 for the exact double
};

void PrintTo(const PythonReader& reader, std::ostream* out) {
    *out << reader.name;
}

class CsvPython : public CsvReaders, public testing::WithParamInterface<PythonReader> {};

// Every reader gets every row with the values worked out here from the samples and the tables in
// exact fractions; the names where it takes them. The system's Python is the one the Debian
// packages of numpy and pandas belong to.
TEST_P(CsvPython, ReadsEverySampleOfTheExportAndTheLog) {
    const PythonReader& reader = GetParam();
    const std::string python =
        ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    if (std::system((python + " -c 'import " + reader.module + "' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "python3 with " << reader.module
                     << " is not installed (tools/deps.sh installs it)";
    const auto line = [](std::string text, const std::string& file) {
        return text.replace(text.find("FILE"), 4, file);
    };
    std::string script = "import " + std::string(reader.module) +
                         "\n"
                         "from fractions import Fraction\n"
                         "periodns = [10400, 20500, 50000, 100000, 200000, 500000, 1000000]\n"
                         "tenths = [5, 50, 100, 200]\n"
                         "within = " +
                         quindle::csvnumber(reader.within) +
                         "\n"
                         "def expect(number, r, t, samples):\n"
                         "    return [[float(number), float(i),"
                         " float(Fraction(i * periodns[t], 10**9)), float(s),"
                         " float(Fraction(s * tenths[r], 2550))] for i, s in enumerate(samples)]\n"
                         "def check(d, names, want):\n"
                         "    got = " +
                         reader.rows +
                         "\n"
                         "    assert len(got) == len(want), (len(got), len(want))\n"
                         "    bad = [(k, g, w) for k, (g, w) in enumerate(zip(got, want))"
                         " if len(g) != len(w) or any(abs(a - b) > within * abs(b)"
                         " for a, b in zip(g, w))]\n"
                         "    assert not bad, bad[:3]\n"
                         "    n = " +
                         reader.names +
                         "\n"
                         "    assert n is None or list(n) == names, n\n"
                         "log = []\n";
    for (const quindle::FrameRecord& f : frames) {
        std::string samples;
        for (const std::uint8_t s : f.samples)
            samples += std::to_string(s) + ",";
        const std::string want = "expect(" + std::to_string(f.number) + ", " +
                                 std::to_string(f.vrange) + ", " + std::to_string(f.timebase) +
                                 ", [" + samples + "])";
        script += "log += " + want + "\n";
        script += "d = " + line(reader.frameline, "'" + path(f.number) + "'") + "\n";
        script +=
            "check(d, ['index', 'time_s', 'level', 'volts'], [w[1:] for w in " + want + "])\n";
    }
    script += "d = " + line(reader.logline, "'" + (dir / "frames.csv").string() + "'") + "\n";
    script += "check(d, ['frame', 'index', 'time_s', 'level', 'volts'], log)\n";
    std::ofstream(dir / "check.py") << script;
    EXPECT_EQ(std::system((python + " " + (dir / "check.py").string()).c_str()), 0) << script;
}

// pandas' own number parser counts the zeros after the point among the digits it keeps, so it
// reads 0.0058823529411764705 as 0.0058823529411764: the volts are the file's within 1e-12.
// Its round-trip parser reads every value exactly.
const PythonReader pythonreaders[] = {
    {"PandasReadCsv", "pandas", "pandas.read_csv(FILE, comment='#')",
     "pandas.read_csv(FILE, comment='#')", "d.columns", "d.to_numpy().tolist()", 1e-12},
    {"PandasReadCsvRoundTrip", "pandas",
     "pandas.read_csv(FILE, comment='#', float_precision='round_trip')",
     "pandas.read_csv(FILE, comment='#', float_precision='round_trip')", "d.columns",
     "d.to_numpy().tolist()", 0},
    {"NumpyGenfromtxt", "numpy", "numpy.genfromtxt(FILE, delimiter=',', names=True, skip_header=7)",
     "numpy.genfromtxt(FILE, delimiter=',', names=True, skip_header=2)", "d.dtype.names",
     "[list(r) for r in d.tolist()]", 0},
    {"NumpyLoadtxt", "numpy", "numpy.loadtxt(FILE, delimiter=',', skiprows=8)",
     "numpy.loadtxt(FILE, delimiter=',', skiprows=3)", "None", "d.tolist()", 0},
};

INSTANTIATE_TEST_SUITE_P(UserGuideLines, CsvPython, testing::ValuesIn(pythonreaders),
                         [](const testing::TestParamInfo<PythonReader>& info) {
                             return std::string(info.param.name);
                         });

// What sigrok-cli's CSV import reports for a file: the sample rate, the channel names and the
// analog values, or the command's status when it fails.
struct SigrokRead {
    int status = -1;
    double rate = 0;
    std::string channels;
    std::vector<double> values;
};

SigrokRead sigrokread(const std::string& options, const std::string& file) {
    SigrokRead out;
    const std::string command = "sigrok-cli -I csv:" + options + " -i '" + file + "' -O csv 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        if (std::sscanf(line, "META samplerate: %lf", &out.rate) == 1)
            continue;
        const std::string text = line;
        if (text.rfind("; Channels", 0) == 0) {
            out.channels = text.substr(text.find(": ") + 2);
            out.channels.erase(out.channels.find_last_not_of('\n') + 1);
            continue;
        }
        char* end = nullptr;
        const double v = std::strtod(line, &end);
        if (end != line && (*end == '\n' || *end == '\0'))
            out.values.push_back(v);
    }
    out.status = ::pclose(pipe);
    return out;
}

// sigrok's CSV import with the options the user guide gives: the comment lines skipped, the
// header row naming the channel, 240 samples of the volts column per frame at the sample rate
// its time column implies.
TEST_F(CsvReaders, SigrokImportsTheExportAndTheLog) {
    if (std::system("sigrok-cli --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sigrok-cli is not installed (tools/deps.sh installs it)";
    const auto near = [](const std::vector<double>& got, const std::vector<double>& want) {
        int wrong = 0;
        for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
            wrong += std::fabs(got[i] - want[i]) > 1e-5 * want[i] + 1e-9; // six digits
        return wrong;
    };
    for (const quindle::FrameRecord& f : frames) {
        SCOPED_TRACE(testing::Message() << "timebase " << f.timebase);
        const SigrokRead read =
            sigrokread("column_formats=-,t,-,a:comment_leader=#:header=true", path(f.number));
        EXPECT_EQ(read.status, 0);
        EXPECT_EQ(read.channels, "volts");
        // sigrok holds the rate as a whole number of hertz.
        EXPECT_NEAR(read.rate, 1e9 / double(csvtest::periodns[f.timebase]), 0.5);
        std::vector<double> want;
        for (const std::uint8_t s : f.samples)
            want.push_back(quindle::levelvolts(s, f.vrange));
        ASSERT_EQ(read.values.size(), 240u);
        EXPECT_EQ(near(read.values, want), 0);
    }
    // The log is one stream at the rate of its first frame, whatever the later frames' rates.
    std::vector<double> want;
    for (const quindle::FrameRecord& f : frames)
        for (const std::uint8_t s : f.samples)
            want.push_back(quindle::levelvolts(s, f.vrange));
    const SigrokRead read = sigrokread("column_formats=-,-,t,-,a:comment_leader=#:header=true",
                                       (dir / "frames.csv").string());
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.channels, "volts");
    EXPECT_NEAR(read.rate, 1e9 / double(csvtest::periodns[frames[0].timebase]), 0.5);
    ASSERT_EQ(read.values.size(), 3 * 240u);
    EXPECT_EQ(near(read.values, want), 0);
}

} // namespace
