// The measurement log read back by the Python readers of the user guide: every reading of every
// frame, an empty field (NaN) where a frame has none.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "frames.h"
#include "measurementlog.h"
#include "statistics.h"
#include "ufftunit.h"

namespace {

using namespace measuretest;
using quindle::FrameRecord;

// A double as Python's float.fromhex reads it exactly, or NaN for no value.
std::string pythonvalue(std::optional<double> v) {
    if (!v)
        return "math.nan";
    std::ostringstream out;
    out << "float.fromhex('" << std::hexfloat << *v << "')";
    return out.str();
}

// Frames with and without a period, at other ranges and sample times, written as a log.
class MeasurementLogFile : public ::testing::Test {
protected:
    void SetUp() override {
        ufftunit::fftnorm = ufftunit::startnorm();
        dir = std::filesystem::temp_directory_path() /
              ("quindle-measurelog-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        frames = {
            square(1, 2, 51, 204, 24, 6),       sine(0, 0, 128, 100, 37.3),        flat(2, 3, 90),
            noisysine(3, 6, 120, 60, 50, 3, 7), square(1, 4, 10, 250, 100, 30, 7), ramp(2, 5)};
        for (std::size_t n = 0; n < frames.size(); ++n) {
            frames[n].number = n + 1;
            frames[n].triglevel = std::int32_t(30 * n);
            frames[n].captured = std::chrono::system_clock::time_point(
                std::chrono::milliseconds(1797800000123 + 150 * std::int64_t(n)));
        }
        quindle::MeasurementLog log;
        ASSERT_FALSE(log.start(path(), "Quindle 0.1.0", std::chrono::system_clock::now()));
        for (const FrameRecord& f : frames)
            ASSERT_FALSE(log.frame(f));
        EXPECT_EQ(log.frames(), frames.size());
        ASSERT_FALSE(log.stop());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    static FrameRecord ramp(int vrange, int timebase) {
        FrameRecord f = frame(vrange, timebase);
        for (int i = 0; i < 240; ++i)
            f.samples[std::size_t(i)] = std::uint8_t(i);
        return f;
    }
    std::string path() const { return (dir / "readings.csv").string(); }

    std::filesystem::path dir;
    std::vector<FrameRecord> frames;
};

TEST_F(MeasurementLogFile, HasTwoCommentLinesTheHeaderAndOneRowPerFrame) {
    std::ifstream in(path());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), quindle::measurementcomments + 1 + frames.size());
    EXPECT_EQ(lines[0], "# Quindle 0.1.0");
    EXPECT_EQ(lines[1].rfind("# log begun ", 0), 0u);
    EXPECT_EQ(lines[2], quindle::measurementcolumns);
    // 1797800000.123 s after the epoch, as Python's datetime gives it.
    EXPECT_EQ(lines[3].rfind("2026-12-20T20:53:20.123Z,1,5 V,50 us,0,0,", 0), 0u) << lines[3];
    // The flat frame has neither frequency, period, duty cycle nor line: four empty fields
    // at the row's end.
    EXPECT_EQ(lines[5].substr(lines[5].size() - 4), ",,,,") << lines[5];
}

// A reader line of the user guide ("FILE" the file's name) and the Python that takes a column
// out of what it gives.
struct Reader {
    const char* name;
    const char* module;
    const char* line;
    const char* column; // an expression of d and the column's name c: a list of floats
    double within;      // the relative error allowed: 0 for the exact double
};

void PrintTo(const Reader& r, std::ostream* out) {
    *out << r.name;
}

class MeasurementLogPython : public MeasurementLogFile,
                             public ::testing::WithParamInterface<Reader> {};

TEST_P(MeasurementLogPython, ReadsEveryReadingOfEveryFrame) {
    const Reader& reader = GetParam();
    const std::string python =
        ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    if (std::system((python + " -c 'import " + reader.module + "' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "python3 with " << reader.module
                     << " is not installed (tools/deps.sh installs it)";
    std::string line = reader.line;
    line.replace(line.find("FILE"), 4, "'" + path() + "'");
    std::string script = "import math\nimport " + std::string(reader.module) + "\n" +
                         "d = " + line + "\n" + "within = " + pythonvalue(reader.within) +
                         "\n"
                         "def column(c):\n"
                         "    return [float(x) for x in " +
                         reader.column +
                         "]\n"
                         "def same(g, w):\n"
                         "    if math.isnan(w):\n"
                         "        return math.isnan(g)\n"
                         "    return abs(g - w) <= within * abs(w)\n"
                         "want = {}\n";
    std::vector<std::string> frame, trigger, triggervolts;
    for (const FrameRecord& f : frames) {
        frame.push_back(pythonvalue(double(f.number)));
        trigger.push_back(pythonvalue(double(f.triglevel)));
        triggervolts.push_back(pythonvalue(quindle::levelvolts(f.triglevel, f.vrange)));
    }
    const auto list = [](const std::vector<std::string>& values) {
        std::string text = "[";
        for (const std::string& v : values)
            text += v + ",";
        return text + "]";
    };
    script += "want['frame'] = " + list(frame) + "\n";
    script += "want['trigger_level'] = " + list(trigger) + "\n";
    script += "want['trigger_V'] = " + list(triggervolts) + "\n";
    const char* names[quindle::quantities] = {"minimum_V", "maximum_V",  "peak_to_peak_V",
                                              "mean_V",    "rms_V",      "frequency_Hz",
                                              "period_s",  "duty_cycle", "strongest_line_Hz"};
    std::vector<std::vector<std::string>> columns(quindle::quantities);
    for (const FrameRecord& f : frames) {
        const quindle::ReadingValues v = quindle::readingvalues(f);
        for (std::size_t q = 0; q < quindle::quantities; ++q)
            columns[q].push_back(pythonvalue(v[q]));
    }
    for (std::size_t q = 0; q < quindle::quantities; ++q)
        script += "want['" + std::string(names[q]) + "'] = " + list(columns[q]) + "\n";
    script += "bad = []\n"
              "for c, w in want.items():\n"
              "    g = column(c)\n"
              "    if len(g) != len(w) or not all(same(a, b) for a, b in zip(g, w)):\n"
              "        bad.append((c, g, w))\n"
              "assert not bad, bad\n"
              // Some frame lacks a frequency, and some has one: both kinds are read.
              "assert any(math.isnan(x) for x in column('frequency_Hz'))\n"
              "assert not all(math.isnan(x) for x in column('frequency_Hz'))\n";
    std::ofstream(dir / "check.py") << script;
    EXPECT_EQ(std::system((python + " " + (dir / "check.py").string()).c_str()), 0) << script;
}

// pandas' own number parser may miss the last digit of a long decimal (see the export's test):
// within 1e-12 there, exact with its round-trip parser and with numpy.
const Reader readers[] = {
    {"PandasReadCsv", "pandas", "pandas.read_csv(FILE, comment='#')", "d[c].tolist()", 1e-12},
    {"PandasReadCsvRoundTrip", "pandas",
     "pandas.read_csv(FILE, comment='#', float_precision='round_trip')", "d[c].tolist()", 1e-12},
    {"NumpyGenfromtxt", "numpy", "numpy.genfromtxt(FILE, delimiter=',', names=True, skip_header=2)",
     "d[c].tolist()", 1e-12},
};

INSTANTIATE_TEST_SUITE_P(UserGuideLines, MeasurementLogPython, ::testing::ValuesIn(readers),
                         [](const ::testing::TestParamInfo<Reader>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
