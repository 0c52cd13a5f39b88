// quindle-capture run as a child on a board behind a real ser2net on loopback, by a tcp:// and
// an rfc2217:// name: the settings it replies, every level of the frames it writes, and a port
// that nothing listens on.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "boardline.h"
#include "casename.h"
#include "childprogram.h"
#include "ser2netprocess.h"
#include "simboardprocess.h"

namespace {

using namespace std::chrono_literals;
using quindle::simboard::testing::ScratchDir;
using quindle::testsupport::BoardLine;
using quindle::testsupport::ChildProgram;
using quindle::testsupport::ChildSetup;
using quindle::testsupport::polluntil;
using quindle::testsupport::Ser2netProcess;
using Kind = Ser2netProcess::Accepter::Kind;

struct Scheme {
    Kind kind;
    const char* name; // what the port's name starts with, before "://"
};

void PrintTo(const Scheme& s, std::ostream* os) {
    *os << s.name;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    return all;
}

// The frame log's frames: the comment line above each one, and each row's level.
struct LoggedFrame {
    std::string comment;
    std::vector<int> levels;
};
std::vector<LoggedFrame> loggedframes(const std::string& text) {
    std::vector<LoggedFrame> frames;
    bool header = false;
    for (const std::string& line : lines(text)) {
        if (line.rfind("# frame ", 0) == 0) {
            frames.push_back({line, {}});
        } else if (line.rfind("#", 0) == 0) {
        } else if (!header) {
            header = true; // frame,index,time_s,level,volts
        } else if (!frames.empty()) {
            std::istringstream row(line);
            std::string frame, index, time, level;
            std::getline(row, frame, ',');
            std::getline(row, index, ',');
            std::getline(row, time, ',');
            std::getline(row, level, ',');
            frames.back().levels.push_back(std::stoi(level));
        }
    }
    return frames;
}

// The capture started in a scratch folder, with a lock folder of its own.
class CaptureNet : public ::testing::TestWithParam<Scheme> {
protected:
    CaptureNet() { std::filesystem::create_directory(dir / "locks"); }

    std::unique_ptr<ChildProgram> start(std::vector<std::string> args) {
        args.insert(args.begin(), QUINDLE_CAPTURE);
        ChildSetup setup;
        setup.outfile = dir / "out";
        setup.errfile = dir / "err";
        setup.env.emplace_back("QUINDLE_LOCK_DIR", (dir / "locks").string());
        return std::make_unique<ChildProgram>(args, setup);
    }

    ScratchDir dir;
};

// Every idle report through the server is answered with the chosen settings, read on the
// board's side; two frames between them hold every level, and the idle report level 255
// too, which Telnet doubles on the wire and a raw accepter does not.
TEST_P(CaptureNet, RepliesTheSettingsAndWritesEveryLevelWhole) {
    BoardLine line;
    ASSERT_TRUE(line.ok());
    Ser2netProcess server({{GetParam().kind, line.path, "19200n81", 0}});
    ASSERT_TRUE(server.start());
    const std::string name = server.name(0);
    ASSERT_EQ(name.rfind(std::string(GetParam().name) + "://127.0.0.1:", 0), 0u) << name;
    const std::string csv = (dir / "frames.csv").string();
    auto capture = start({"--port", name, "--range", "10V", "--timebase", "50us", "--frames", "2",
                          "--csv", csv, "--timeout", "20"});
    // The frame log's head is written once the port has opened and settled: the board's bytes
    // before then would be dropped, as they are on any line.
    ASSERT_TRUE(polluntil([&] { return !ChildProgram::slurp(csv).empty(); }))
        << capture->err() << server.output();

    const std::string reply{2, 2}; // 10 V, 50 us
    ASSERT_TRUE(line.write(quindle::testsupport::idlereport(255)));
    EXPECT_EQ(line.read(2), reply) << capture->err();
    ASSERT_TRUE(line.write(quindle::testsupport::capturebytes(0)));
    ASSERT_TRUE(line.write(quindle::testsupport::idlereport(0)));
    EXPECT_EQ(line.read(2), reply) << "every idle report: " << capture->err();
    ASSERT_TRUE(line.write(quindle::testsupport::capturebytes(16)));

    EXPECT_EQ(capture->exitstatus(), 0) << capture->err();
    EXPECT_EQ(line.read(1, 200ms), "") << "the board got the replies alone, no negotiation";
    const std::vector<LoggedFrame> frames = loggedframes(ChildProgram::slurp(csv));
    ASSERT_EQ(frames.size(), 2u) << ChildProgram::slurp(csv);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE(f);
        EXPECT_NE(frames[f].comment.find("range 10 V, sample time 50 us ("), std::string::npos)
            << frames[f].comment;
        EXPECT_NE(frames[f].comment.find(f == 0 ? "trigger level 255 " : "trigger level 0 "),
                  std::string::npos)
            << frames[f].comment;
        ASSERT_EQ(frames[f].levels.size(), 240u);
        const int first = f == 0 ? 0 : 16;
        for (int i = 0; i < 240; ++i)
            ASSERT_EQ(frames[f].levels[std::size_t(i)], first + i) << "sample " << i;
    }
    // The port's lines carry this program's name, not the window's.
    const std::vector<std::string> err = lines(capture->err());
    ASSERT_FALSE(err.empty());
    for (const std::string& l : err)
        EXPECT_EQ(l.rfind("quindle-capture: ", 0), 0u) << l;
    EXPECT_EQ(err.back().rfind("quindle-capture: 2 frames in ", 0), 0u) << capture->err();
    EXPECT_EQ(capture->out(), "");
}

// Nothing listens on the port: status 3 with the reason, and no output made.
TEST_P(CaptureNet, ARefusedPortEndsWithStatusThreeAndTheReason) {
    const std::uint16_t port = quindle::testsupport::freeport();
    ASSERT_FALSE(quindle::testsupport::listening(port));
    const std::string name = std::string(GetParam().name) + "://127.0.0.1:" + std::to_string(port);
    const std::string csv = (dir / "frames.csv").string();
    auto capture = start({"--port", name, "--csv", csv});
    EXPECT_EQ(capture->exitstatus(), 3) << capture->err();
    EXPECT_EQ(capture->err(), "quindle-capture: " + name +
                                  ": cannot connect: Connection refused (nothing takes "
                                  "connections on port " +
                                  std::to_string(port) +
                                  " of 127.0.0.1: is ser2net running there, with an accepter "
                                  "on that port?)\n");
    EXPECT_EQ(capture->out(), "");
    EXPECT_FALSE(std::filesystem::exists(csv)) << "no output is made before the port opens";
}

const Scheme schemes[] = {
    {Kind::raw, "tcp"},
    {Kind::rfc2217, "rfc2217"},
};

INSTANTIATE_TEST_SUITE_P(Ser2net, CaptureNet, ::testing::ValuesIn(schemes),
                         quindle::testsupport::PrintedName());

} // namespace
