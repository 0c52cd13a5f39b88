// The program `quindle` itself with arguments: its exit status and output, whether a window
// opens, and whether --connect opens the port, against a pseudo-terminal board.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "boardline.h"
#include "casename.h"
#include "childprogram.h"
#include "portlock.h"
#include "simboardprocess.h"

namespace {

using namespace std::chrono_literals;
using quindle::simboard::testing::ScratchDir;
using quindle::testsupport::BoardLine;
using quindle::testsupport::ChildProgram;
using quindle::testsupport::ChildSetup;
using quindle::testsupport::polluntil;

constexpr const char* usage = "Usage: quindle [--port NAME [--connect]] [--help] [--version]\n";

struct Launch {
    const char* name;
    std::vector<std::string> args; // "PTY" stands for the board's device path
    bool display;                  // the offscreen platform given in the environment
    // Ends by itself with this status, or -1: a window opens and runs until SIGTERM.
    int status;
    const char* out; // in its standard output ("" nothing at all)
    const char* err; // in its standard error ("" nothing but the toolkit's notes)
    bool opens;      // the port is opened: the board's idle report is answered
};

void PrintTo(const Launch& r, std::ostream* os) {
    *os << r.name;
}

class ProgramArguments : public ::testing::TestWithParam<Launch> {};

TEST_P(ProgramArguments, EndsOrOpensTheWindowAsTheyAsk) {
    const Launch& row = GetParam();
    ScratchDir dir;
    BoardLine board;
    ASSERT_TRUE(board.ok());
    const std::filesystem::path runtime = dir / "runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::filesystem::create_directory(dir / "locks");

    std::vector<std::string> words{QUINDLE_PROGRAM};
    for (const std::string& a : row.args)
        words.push_back(a == "PTY" ? board.path : a);
    ChildSetup setup;
    setup.outfile = dir / "out";
    setup.errfile = dir / "err";
    setup.env = {{"QUINDLE_LOCK_DIR", (dir / "locks").string()},
                 {"QUINDLE_COM2", board.path},
                 {"XDG_RUNTIME_DIR", runtime.string()}};
    // No display at all where none is given: help and errors need none.
    setup.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    if (row.display)
        setup.env.emplace_back("QT_QPA_PLATFORM", "offscreen");
    else
        setup.unset.push_back("QT_QPA_PLATFORM");
    ChildProgram program(words, setup);
    ASSERT_GT(program.pid(), 0);
    const std::string lock =
        (dir / "locks" / quindle::lockname(std::filesystem::canonical(board.path))).string();

    if (row.status >= 0) {
        EXPECT_EQ(program.exitstatus(), row.status) << program.err();
    } else {
        // The window runs; with --connect the open has taken the port's lock.
        if (row.opens) {
            EXPECT_TRUE(polluntil([&] { return std::filesystem::exists(lock); }))
                << "no lock file: the port was not opened\n"
                << program.err();
        } else {
            std::this_thread::sleep_for(1500ms);
        }
        ASSERT_TRUE(program.running()) << "no window: " << program.err();
        // The lock comes before the open flushes the line's input, so the idle report is sent
        // again every 500 ms until a reply comes, as the board does.
        std::string reply;
        const auto end = std::chrono::steady_clock::now() + (row.opens ? 10s : 1s);
        while (reply.size() < 2 && std::chrono::steady_clock::now() < end) {
            ASSERT_TRUE(board.write(quindle::testsupport::idlereport(0x40)));
            reply += board.read(2 - reply.size(), 500ms);
        }
        if (row.opens)
            EXPECT_EQ(reply, std::string("\x01\x03", 2)) << "the start's 5 V and 100 us";
        else
            EXPECT_EQ(reply, "") << "the port was opened";
        program.signal(SIGTERM);
        EXPECT_EQ(program.exitstatus(), 0);
        EXPECT_FALSE(std::filesystem::exists(lock));
    }
    const std::string out = program.out(), err = program.err();
    if (*row.out) {
        EXPECT_NE(out.find(row.out), std::string::npos) << out;
    } else {
        EXPECT_EQ(out, "");
    }
    if (*row.err) {
        EXPECT_NE(err.find(row.err), std::string::npos) << err;
    } else {
        EXPECT_EQ(err.find("quindle:"), std::string::npos) << err;
    }
    if (row.status == 2) {
        const std::string line = usage;
        EXPECT_TRUE(err.size() >= line.size() &&
                    err.compare(err.size() - line.size(), std::string::npos, line) == 0)
            << "a usage error ends with the usage line: " << err;
    }
}

const Launch runs[] = {
    {"help without a display", {"--help"}, false, 0, "Usage: quindle [--port NAME", "", false},
    {"version without a display",
     {"--version"},
     false,
     0,
     "quindle " QUINDLE_VERSION "\n",
     "",
     false},
    {"an unknown option", {"--bogus"}, false, 2, "", "quindle: Unknown option 'bogus'.", false},
    {"an unknown option beside a window's",
     {"--port", "COM2", "--connect", "-q"},
     true,
     2,
     "",
     "quindle: Unknown option 'q'.",
     false},
    {"an argument", {"COM2"}, false, 2, "", "quindle: Unexpected argument 'COM2'.", false},
    {"a port without its name", {"--port"}, false, 2, "", "Missing value after '--port'.", false},
    {"no arguments", {}, true, -1, "", "", false},
    {"a port alone", {"--port", "PTY"}, true, -1, "", "", false},
    {"connect to a path", {"--port", "PTY", "--connect"}, true, -1, "", "", true},
    {"connect to COM2 in lower case", {"--connect", "--port", "com2"}, true, -1, "", "", true},
    {"connect to the box's port", {"--connect"}, true, -1, "", "", true},
    // The toolkit's own option gives the platform; the environment names none.
    {"connect on the platform option",
     {"-platform", "offscreen", "--port", "PTY", "--connect"},
     false,
     -1,
     "",
     "",
     true},
    {"connect to a path that fails",
     {"--port", "/nonexistent/tty", "--connect"},
     true,
     -1,
     "",
     "quindle: /nonexistent/tty: cannot open",
     false},
};

INSTANTIATE_TEST_SUITE_P(Runs, ProgramArguments, ::testing::ValuesIn(runs),
                         quindle::testsupport::PrintedName());

} // namespace
