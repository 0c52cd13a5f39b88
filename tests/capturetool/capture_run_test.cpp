// quindle-capture run as a child against a pseudo-terminal board (the test's own, or the
// simulated board): the settings it replies, the frames it writes and skips, its exit statuses,
// its ends by count, time and signal with every output whole, standard output, standard error
// on a terminal, and a lost device found again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "acquisition.h"
#include "boardline.h"
#include "casename.h"
#include "childprogram.h"
#include "csvparse.h"
#include "devicelink.h"
#include "fakeport.h"
#include "portlock.h"
#include "recordingreader.h"
#include "simboardprocess.h"

namespace {

using namespace std::chrono_literals;
using quindle::simboard::testing::ScratchDir;
using quindle::simboard::testing::SimBoardProcess;
using quindle::testsupport::BoardLine;
using quindle::testsupport::ChildProgram;
using quindle::testsupport::ChildSetup;
using quindle::testsupport::polluntil;

std::string slurp(const std::filesystem::path& file) {
    return ChildProgram::slurp(file);
}

// The frames of a frame log: the comment line above each frame's rows, and the rows.
struct LoggedFrame {
    std::string comment;
    std::vector<std::vector<double>> rows; // frame, index, time_s, level, volts
};
std::vector<LoggedFrame> loggedframes(const std::string& text) {
    std::vector<LoggedFrame> frames;
    std::istringstream lines(text);
    std::string line;
    bool header = false;
    while (std::getline(lines, line)) {
        if (line.rfind("# frame ", 0) == 0) {
            frames.push_back({line, {}});
        } else if (line.rfind("#", 0) == 0) {
        } else if (!header) {
            header = true;
        } else if (!frames.empty()) {
            std::vector<double> row;
            for (const std::string& f : csvtest::fields(line))
                row.push_back(std::stod(f));
            frames.back().rows.push_back(row);
        }
    }
    return frames;
}

// Counts the complete frames in a stream of the board's bytes, with the window's decoder.
class FrameCounter : public quindle::TDeviceLink {
public:
    int frames = 0;

protected:
    quindle::TCommPortDriverBase& commport() override { return port_; }
    void Timer() override { ++frames; }
    void setlamp(quindle::Lamp, bool) override {}
    void setstatustext(std::string_view) override {}
    void setleveltext(std::string_view) override {}
    void setvoltstext(std::string_view) override {}
    std::string decimalseparator() const override { return "."; }

private:
    FakePort port_;
};

// A scratch folder with the lock folder, and the capture started in it.
class Capture : public ::testing::Test {
protected:
    Capture() { std::filesystem::create_directory(dir / "locks"); }

    std::unique_ptr<ChildProgram> start(std::vector<std::string> args, ChildSetup setup = {}) {
        args.insert(args.begin(), QUINDLE_CAPTURE);
        if (setup.outfile.empty())
            setup.outfile = dir / "out";
        if (setup.errfile.empty())
            setup.errfile = dir / "err";
        setup.env.emplace_back("QUINDLE_LOCK_DIR", (dir / "locks").string());
        return std::make_unique<ChildProgram>(args, setup);
    }
    // The lock file that an open of the device takes.
    std::filesystem::path lockof(const std::string& device) const {
        return dir / "locks" / quindle::lockname(std::filesystem::canonical(device));
    }
    // Any lock file left in the lock folder.
    bool locksleft() const {
        return std::filesystem::directory_iterator(dir / "locks") !=
               std::filesystem::directory_iterator();
    }
    // The simulated board on a link in the scratch folder, once it has made the link.
    std::unique_ptr<SimBoardProcess> board(std::vector<std::string> extra = {},
                                           const std::string& link = "board") {
        std::vector<std::string> args{"--link", (dir / link).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        auto b = std::make_unique<SimBoardProcess>(args, dir / (link + ".err"));
        EXPECT_FALSE(b->readpathline().empty()) << "the simulated board did not start";
        return b;
    }

    ScratchDir dir;
};

// ---- Settings: the reply, and the frames written and skipped.

struct Settings {
    std::vector<std::string> args; // --range, --timebase or nothing
    std::uint8_t vrange, timebase;
};

void PrintTo(const Settings& s, std::ostream* os) {
    *os << "settings";
    for (const std::string& a : s.args)
        *os << ' ' << a;
    if (s.args.empty())
        *os << " by default";
}

class CaptureSettings : public Capture, public ::testing::WithParamInterface<Settings> {};

// Every idle report is answered with the settings given; a frame before the first reply was
// captured at the board's own settings, and is counted and skipped; the frames after it are
// written with the settings they were captured at.
TEST_P(CaptureSettings, RepliesThemAndWritesOnlyTheFramesCapturedAtThem) {
    const Settings& row = GetParam();
    BoardLine line;
    ASSERT_TRUE(line.ok());
    std::vector<std::string> args{"--port", line.path, "--frames",
                                  "2",      "--csv",   (dir / "frames.csv").string()};
    args.insert(args.end(), row.args.begin(), row.args.end());
    auto capture = start(args);
    // The frame log's head is written once the port is open and its input flushed: bytes
    // written before then would be lost, as a real line's are.
    ASSERT_TRUE(polluntil([&] { return !slurp(dir / "frames.csv").empty(); })) << capture->err();

    const std::string reply{char(row.vrange), char(row.timebase)};
    ASSERT_TRUE(line.write(quindle::testsupport::capturebytes(100)));
    ASSERT_TRUE(line.write(quindle::testsupport::idlereport(0x50)));
    EXPECT_EQ(line.read(2), reply);
    ASSERT_TRUE(line.write(quindle::testsupport::capturebytes(0)));
    ASSERT_TRUE(line.write(quindle::testsupport::idlereport(0x60)));
    EXPECT_EQ(line.read(2), reply) << "every idle report";
    ASSERT_TRUE(line.write(quindle::testsupport::capturebytes(10)));

    EXPECT_EQ(capture->exitstatus(), 0) << capture->err();
    const std::vector<LoggedFrame> frames = loggedframes(slurp(dir / "frames.csv"));
    ASSERT_EQ(frames.size(), 2u);
    const std::string settings = std::string("range ") +
                                 quindle::amplifierranges[row.vrange].label + ", sample time " +
                                 quindle::timebases[row.timebase].label + " (";
    for (std::size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE(f);
        EXPECT_NE(frames[f].comment.find(settings), std::string::npos) << frames[f].comment;
        EXPECT_NE(frames[f].comment.find(f == 0 ? "trigger level 80 " : "trigger level 96 "),
                  std::string::npos)
            << frames[f].comment;
        ASSERT_EQ(frames[f].rows.size(), 240u);
        for (std::size_t i = 0; i < 240; ++i) {
            EXPECT_EQ(frames[f].rows[i][0], double(f + 1)) << "numbered from 1";
            EXPECT_EQ(frames[f].rows[i][3], double((f == 0 ? 0 : 10) + i));
        }
    }
    EXPECT_NE(capture->err().find("quindle-capture: 2 frames in "), std::string::npos)
        << capture->err();
    EXPECT_NE(capture->err().find("; 1 frame captured at other settings skipped"),
              std::string::npos)
        << capture->err();
    EXPECT_FALSE(locksleft());
}

const Settings settings[] = {
    {{}, 1, 3},
    {{"--range", "0.5V", "--timebase", "10us"}, 0, 0},
    {{"--range", "10V", "--timebase", "50us"}, 2, 2},
    {{"--range", "20V", "--timebase", "1ms"}, 3, 6},
    {{"--timebase", "500 us", "--range", "5v"}, 1, 5},
};

INSTANTIATE_TEST_SUITE_P(Replies, CaptureSettings, ::testing::ValuesIn(settings),
                         quindle::testsupport::PrintedName());

// ---- Exit statuses.

struct Ending {
    const char* name;
    std::vector<std::string> args; // "PTY" the board's device, "DIR" the scratch folder
    int status;
    const char* err; // a line of standard error
    bool locked;     // a running program holds the port's lock before the start
};

void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}

class CaptureStatus : public Capture, public ::testing::WithParamInterface<Ending> {};

TEST_P(CaptureStatus, EndsWithItAndLeavesThePortFree) {
    const Ending& row = GetParam();
    BoardLine line;
    ASSERT_TRUE(line.ok());
    std::vector<std::string> args;
    for (std::string a : row.args) {
        if (a == "PTY")
            a = line.path;
        if (a.rfind("DIR", 0) == 0)
            a = dir.operator/(a.substr(3)).string();
        args.push_back(a);
    }
    const std::filesystem::path lock = lockof(line.path);
    if (row.locked) {
        // As another serial program writes it: its PID in ten digits and a line end.
        char pid[16];
        std::snprintf(pid, sizeof pid, "%10d\n", int(::getpid()));
        std::ofstream(lock) << pid;
    }
    auto capture = start(args);
    EXPECT_EQ(capture->exitstatus(), row.status) << capture->err();
    EXPECT_NE(capture->err().find(row.err), std::string::npos) << capture->err();
    EXPECT_EQ(std::filesystem::exists(lock), row.locked) << "the lock is left as it was";
    EXPECT_EQ(capture->out(), "");
}

const Ending endings[] = {
    {"usage", {"--port", "PTY", "--bogus"}, 2, "quindle-capture: Unknown option 'bogus'.", false},
    {"usage without a port", {"--frames", "2"}, 2, "quindle-capture: No --port given.", false},
    {"a device that is not there",
     {"--port", "/nonexistent/tty"},
     3,
     "quindle-capture: /nonexistent/tty: cannot open: No such file or directory",
     false},
    {"a COM name of no port", {"--port", "COM9"}, 3, "quindle-capture: COM9: no such port", false},
    {"a port in use", {"--port", "PTY"}, 3, " is in use by ", true},
    {"a silent board",
     {"--port", "PTY", "--timeout", "0.5"},
     4,
     "quindle-capture: no frame within 0.5 s",
     false},
    {"an output in no folder",
     {"--port", "PTY", "--csv", "DIR/none/frames.csv"},
     5,
     "quindle-capture: Cannot create file ",
     false},
    {"a device as the output",
     {"--port", "PTY", "--measurements", "/dev/full"},
     5,
     "quindle-capture: Cannot create file /dev/full: ",
     false},
};

INSTANTIATE_TEST_SUITE_P(Statuses, CaptureStatus, ::testing::ValuesIn(endings),
                         quindle::testsupport::PrintedName());

// A full disk while it runs: status 5, the port released, and the recording cut back to its
// last whole record, so it reads without a warning.
TEST_F(Capture, AFailedWriteEndsItWithAWholeRecording) {
    auto sim = board();
    ChildSetup setup;
    setup.filesizelimit = 6000;
    auto capture = start({"--port", (dir / "board").string(), "--timeout", "0", "--record",
                          (dir / "session.qrec").string()},
                         setup);
    EXPECT_EQ(capture->exitstatus(), 5) << capture->err();
    EXPECT_NE(capture->err().find("quindle-capture: Cannot write to "), std::string::npos)
        << capture->err();
    EXPECT_FALSE(locksleft());
    const std::string bytes = slurp(dir / "session.qrec");
    EXPECT_LE(bytes.size(), 6000u);
    const quindle::RecordingRead read =
        quindle::readrecording(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(read.recording) << read.error.message;
    EXPECT_FALSE(read.recording->warning) << *read.recording->warning;
    EXPECT_EQ(read.recording->whole, bytes.size());
    EXPECT_FALSE(read.recording->records.empty());
}

// Standard output closed by its reader: status 5 with the reason.
TEST_F(Capture, AClosedStandardOutputEndsIt) {
    auto sim = board({"--flood"});
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ChildSetup setup;
    setup.outfd = out[1];
    auto capture = start({"--port", (dir / "board").string(), "--csv", "-"}, setup);
    ::close(out[1]);
    char some[100];
    ASSERT_GT(::read(out[0], some, sizeof some), 0) << capture->err();
    ::close(out[0]);
    EXPECT_EQ(capture->exitstatus(), 5) << capture->err();
    EXPECT_NE(capture->err().find("quindle-capture: Cannot write to standard output: Broken pipe"),
              std::string::npos)
        << capture->err();
    EXPECT_FALSE(locksleft());
}

// ---- Ends by count, time and signal.

TEST_F(Capture, StopsAfterTheFramesAsked) {
    auto sim = board({"--flood"});
    auto capture =
        start({"--port", (dir / "board").string(), "--frames", "5", "--csv",
               (dir / "frames.csv").string(), "--measurements", (dir / "readings.csv").string()});
    EXPECT_EQ(capture->exitstatus(), 0) << capture->err();
    const std::vector<LoggedFrame> frames = loggedframes(slurp(dir / "frames.csv"));
    ASSERT_EQ(frames.size(), 5u);
    for (const LoggedFrame& f : frames)
        EXPECT_EQ(f.rows.size(), 240u);
    const csvtest::Parsed readings = csvtest::parse(slurp(dir / "readings.csv"));
    EXPECT_EQ(readings.texts.size(), 5u);
    for (std::size_t i = 0; i < readings.texts.size(); ++i)
        EXPECT_EQ(readings.texts[i][1], std::to_string(i + 1)) << "the frame's number";
    EXPECT_NE(capture->err().find("quindle-capture: 5 frames in "), std::string::npos)
        << capture->err();
    EXPECT_FALSE(locksleft());
}

TEST_F(Capture, StopsAfterTheTimeAsked) {
    auto sim = board();
    auto capture = start({"--port", (dir / "board").string(), "--time", "1.5", "--csv",
                          (dir / "frames.csv").string()});
    // Ended by itself, its rows whole.
    EXPECT_EQ(capture->exitstatus(), 0) << capture->err();
    const std::vector<LoggedFrame> frames = loggedframes(slurp(dir / "frames.csv"));
    EXPECT_FALSE(frames.empty());
    for (const LoggedFrame& f : frames)
        EXPECT_EQ(f.rows.size(), 240u);
    EXPECT_NE(capture->err().find("quindle-capture: " + std::to_string(frames.size()) +
                                  (frames.size() == 1 ? " frame in " : " frames in ")),
              std::string::npos)
        << capture->err();
    EXPECT_FALSE(locksleft());
}

class CaptureSignal : public Capture, public ::testing::WithParamInterface<int> {};

// A signal while frames come ends it in order: every output whole, the port released.
TEST_P(CaptureSignal, EndsItWithEveryOutputWhole) {
    auto sim = board();
    auto capture =
        start({"--port", (dir / "board").string(), "--timeout", "0", "--csv",
               (dir / "frames.csv").string(), "--measurements", (dir / "readings.csv").string(),
               "--record", (dir / "session.qrec").string()});
    ASSERT_TRUE(polluntil([&] { return loggedframes(slurp(dir / "frames.csv")).size() >= 3; }))
        << capture->err();
    capture->signal(GetParam());
    EXPECT_EQ(capture->exitstatus(), 0) << capture->err();
    EXPECT_NE(capture->err().find("; ended by a signal"), std::string::npos) << capture->err();
    EXPECT_FALSE(locksleft());

    const std::vector<LoggedFrame> frames = loggedframes(slurp(dir / "frames.csv"));
    ASSERT_GE(frames.size(), 3u);
    for (const LoggedFrame& f : frames)
        EXPECT_EQ(f.rows.size(), 240u);
    const csvtest::Parsed readings = csvtest::parse(slurp(dir / "readings.csv"));
    EXPECT_EQ(readings.texts.size(), frames.size()) << "a row for every frame written";
    for (const auto& row : readings.texts)
        EXPECT_EQ(row.size(), readings.names.size());

    const std::string bytes = slurp(dir / "session.qrec");
    const quindle::RecordingRead read =
        quindle::readrecording(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(read.recording) << read.error.message;
    EXPECT_FALSE(read.recording->warning);
    EXPECT_EQ(read.recording->field("program"), "quindle-capture " QUINDLE_VERSION);
    EXPECT_EQ(read.recording->field("port"), (dir / "board").string());
    FrameCounter counter;
    int replies = 0;
    for (const quindle::SessionRecord& r : read.recording->records) {
        if (r.kind == quindle::RecordKind::board) {
            counter.CommPortDriverReceiveData(nullptr, r.bytes.data(),
                                              std::int32_t(r.bytes.size()));
        } else {
            ++replies;
            EXPECT_EQ(r.bytes, (std::vector<std::uint8_t>{1, 3}));
        }
    }
    EXPECT_GE(counter.frames, int(frames.size())) << "the recording holds every frame written";
    EXPECT_GE(replies, int(frames.size()));
}

INSTANTIATE_TEST_SUITE_P(Signals, CaptureSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                             return std::string(info.param == SIGINT ? "Int" : "Term");
                         });

// ---- Standard output and standard error.

struct ToStdout {
    const char* option;
    const char* header; // the header row the output begins its rows with
    std::size_t rows;   // for three frames
};

void PrintTo(const ToStdout& t, std::ostream* os) {
    *os << t.option << " to standard output";
}

class CaptureStdout : public Capture, public ::testing::WithParamInterface<ToStdout> {};

TEST_P(CaptureStdout, WritesTheOutputThereAndTheSummaryToStandardError) {
    const ToStdout& row = GetParam();
    auto sim = board({"--flood"});
    auto capture = start({"--port", (dir / "board").string(), "--frames", "3", row.option, "-"});
    EXPECT_EQ(capture->exitstatus(), 0) << capture->err();
    const csvtest::Parsed out = csvtest::parse(capture->out());
    std::string names;
    for (const std::string& n : out.names)
        names += (names.empty() ? "" : ",") + n;
    EXPECT_EQ(names, row.header);
    EXPECT_EQ(out.texts.size(), row.rows);
    EXPECT_EQ(out.comments.at(0), "quindle-capture " QUINDLE_VERSION);
    EXPECT_EQ(capture->err().find(row.header), std::string::npos);
    EXPECT_NE(capture->err().find("quindle-capture: 3 frames in "), std::string::npos);
}

const ToStdout tostdout[] = {
    {"--csv", "frame,index,time_s,level,volts", 720},
    {"--measurements",
     "captured,frame,range,sample_time,trigger_level,trigger_V,minimum_V,maximum_V,"
     "peak_to_peak_V,mean_V,rms_V,frequency_Hz,period_s,duty_cycle,strongest_line_Hz",
     3},
};

INSTANTIATE_TEST_SUITE_P(Outputs, CaptureStdout, ::testing::ValuesIn(tostdout),
                         quindle::testsupport::PrintedName());

struct ErrorSide {
    const char* name;
    bool terminal;
    bool quiet;
};

void PrintTo(const ErrorSide& e, std::ostream* os) {
    *os << e.name;
}

class CaptureStderr : public Capture, public ::testing::WithParamInterface<ErrorSide> {};

// On a terminal one progress line is rewritten in place, then the summary takes its place;
// elsewhere only the summary shows, and with --quiet nothing.
TEST_P(CaptureStderr, ShowsTheProgressOnlyOnATerminal) {
    const ErrorSide& row = GetParam();
    auto sim = board();
    int master = -1, slave = -1;
    ChildSetup setup;
    if (row.terminal) {
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        setup.errfd = slave;
    }
    std::vector<std::string> args{"--port", (dir / "board").string(), "--frames", "8"};
    if (row.quiet)
        args.push_back("--quiet");
    auto capture = start(args, setup);
    std::string err;
    if (row.terminal) {
        // Everything the terminal gets until the program has ended and it hangs up.
        ::close(slave);
        const auto end = std::chrono::steady_clock::now() + 60s;
        char buf[4096];
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{master, POLLIN, 100};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            err.append(buf, std::size_t(n));
        }
        ::close(master);
    }
    EXPECT_EQ(capture->exitstatus(), 0) << err;
    if (!row.terminal)
        err = capture->err();
    if (row.quiet) {
        EXPECT_EQ(err, "");
        return;
    }
    const std::size_t summary = err.rfind("quindle-capture: 8 frames in ");
    ASSERT_NE(summary, std::string::npos) << err;
    EXPECT_EQ(err.find('\n', summary), err.size() - 1) << "the last line: " << err;
    if (row.terminal) {
        // The line from the start, then rewritten in place with frames counted; the summary
        // erases it.
        EXPECT_EQ(err.rfind("\r0 frames  0.0 frames/s  Vpp \u2014  \u2014  0.0 s\033[K", 0), 0u)
            << err;
        EXPECT_TRUE(std::regex_search(
            err, std::regex("\r[1-8] frames?  [0-9.]+ frames/s  Vpp [0-9.]+ m?V  [0-9.]+ k?Hz  "
                            "[0-9.]+ s\033\\[K")))
            << err;
        EXPECT_NE(err.find("\r\033[Kquindle-capture: 8 frames in "), std::string::npos) << err;
    } else {
        EXPECT_EQ(err.find('\r'), std::string::npos) << err;
        EXPECT_EQ(summary, 0u) << "the summary alone: " << err;
    }
}

const ErrorSide errorsides[] = {
    {"a terminal", true, false},
    {"a file", false, false},
    {"a terminal when quiet", true, true},
};

INSTANTIATE_TEST_SUITE_P(Sides, CaptureStderr, ::testing::ValuesIn(errorsides),
                         quindle::testsupport::PrintedName());

// ---- A lost device.

// The board's device goes and another comes under the same name: the capture says so, finds
// it again, tells it the settings and writes on, numbering on.
TEST_F(Capture, FindsALostDeviceAgainAndWritesOn) {
    auto first = board();
    auto capture = start({"--port", (dir / "board").string(), "--frames", "6", "--timeout", "0",
                          "--range", "10V", "--csv", (dir / "frames.csv").string()});
    ASSERT_TRUE(polluntil([&] { return loggedframes(slurp(dir / "frames.csv")).size() >= 2; }))
        << capture->err();
    first->signal(SIGTERM);
    EXPECT_EQ(first->wait(), 0);
    ASSERT_TRUE(polluntil([&] { return capture->err().find(" is gone") != std::string::npos; }))
        << capture->err();
    auto second = board();
    EXPECT_EQ(capture->exitstatus(), 0) << capture->err();
    EXPECT_NE(capture->err().find(" is back"), std::string::npos) << capture->err();
    const std::vector<LoggedFrame> frames = loggedframes(slurp(dir / "frames.csv"));
    ASSERT_EQ(frames.size(), 6u);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        ASSERT_EQ(frames[f].rows.size(), 240u);
        EXPECT_EQ(frames[f].rows[0][0], double(f + 1));
        EXPECT_NE(frames[f].comment.find("range 10 V"), std::string::npos) << frames[f].comment;
    }
    EXPECT_FALSE(locksleft());
}

// ---- The user guide's pandas example, exactly as the guide shows it.

TEST_F(Capture, TheUserGuidesPandasLineReadsAHundredFrames) {
    if (std::system("/usr/bin/python3 -c 'import pandas' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with pandas is not installed (tools/deps.sh installs it)";
    // The indented lines of the guide from the capture's line to the first line that is not.
    std::istringstream guide(slurp(QUINDLE_USER_GUIDE));
    std::string command;
    bool in = false;
    for (std::string line; std::getline(guide, line);) {
        if (line.rfind("    quindle-capture --port /dev/ttyUSB0 --frames 100 --csv - |", 0) == 0)
            in = true;
        else if (in && line.rfind("    ", 0) != 0)
            break;
        if (in)
            command += line.substr(4) + "\n";
    }
    ASSERT_FALSE(command.empty()) << "the user guide shows no pandas line";
    // The installed name and the guide's port are the build's program and the board's link.
    command.replace(command.find("quindle-capture"), 15, QUINDLE_CAPTURE);
    command.replace(command.find("/dev/ttyUSB0"), 12, (dir / "board").string());
    auto sim = board({"--flood"});
    std::ofstream(dir / "pandas.sh") << command;
    // The system's python3, with the system's pandas, as a Debian user runs it.
    ChildSetup setup;
    setup.env = {{"PATH", "/usr/bin:/bin"}};
    setup.outfile = dir / "pandas.out";
    setup.errfile = dir / "pandas.err";
    auto run = std::make_unique<ChildProgram>(
        std::vector<std::string>{"/bin/bash", "-o", "pipefail", (dir / "pandas.sh").string()},
        setup);
    EXPECT_EQ(run->exitstatus(120s), 0) << run->err();
    // The frames and the mean of their peak-to-peak volts: the board's 4 V signal, 2.5 V +- 2 V,
    // as its samples catch it.
    std::istringstream printed(run->out());
    int frames = 0;
    double vpp = 0;
    printed >> frames >> vpp;
    EXPECT_EQ(frames, 100) << run->out();
    EXPECT_GT(vpp, 3.5) << run->out();
    EXPECT_LE(vpp, 4.0) << run->out();
}

} // namespace
