// SIGINT, SIGTERM and SIGHUP end the program as its close box does: the link closed, its lock
// file removed, the line settings as they were found, exit status 0. A second one ends it at
// once, the link put back all the same; SIGPIPE and SIGXFSZ are ignored.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <tuple>
#include <vector>

#include "portlock.h"
#include "serial_pty.h"

extern char** environ;

namespace {

using serialtest::EnvVar;
using serialtest::Pty;

// A program started with its standard output on a pipe.
class Program {
public:
    explicit Program(std::vector<std::string> words) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
    }
    ~Program() {
        if (pid > 0 && !ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out_ >= 0)
            ::close(out_);
    }

    // The next line of its output, or "" when none comes in time.
    std::string line(int ms = 30000) {
        std::string got;
        QElapsedTimer t;
        t.start();
        char c;
        while (t.elapsed() < ms) {
            pollfd p{out_, POLLIN, 100};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            if (::read(out_, &c, 1) != 1)
                break;
            if (c == '\n')
                return got;
            got += c;
        }
        return got;
    }

    // Its wait status once it has ended, or -1 when it runs on past the time.
    int wait(int ms = 30000) {
        QElapsedTimer t;
        t.start();
        int status = 0;
        while (t.elapsed() < ms) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                return status;
            }
            ::usleep(10000);
        }
        return -1;
    }

    // True once the program catches every one of the signals (its handlers are set).
    bool catches(std::initializer_list<int> wanted, int ms = 30000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            std::ifstream status("/proc/" + std::to_string(pid) + "/status");
            for (std::string row; std::getline(status, row);) {
                if (row.rfind("SigCgt:", 0) != 0)
                    continue;
                const unsigned long long mask = std::stoull(row.substr(7), nullptr, 16);
                bool all = true;
                for (int sig : wanted)
                    all = all && (mask >> (sig - 1) & 1) != 0;
                if (all)
                    return true;
            }
            ::usleep(10000);
        }
        return false;
    }

    pid_t pid = -1;
    bool ended = false;

private:
    int out_ = -1;
};

bool sametermios(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc) &&
           ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

struct Row {
    int sig;
    bool boxshown; // the signal comes while the "Reset the PIC now." box waits for the user
    const char* name;
};

const Row rows[] = {
    {SIGTERM, false, "Term"},
    {SIGINT, false, "Int"},
    {SIGHUP, false, "Hup"},
    {SIGTERM, true, "TermWhileTheResetBoxShows"},
};

class EndingSignal : public ::testing::TestWithParam<Row> {};

TEST_P(EndingSignal, ClosesTheLinkAsTheCloseBoxDoes) {
    const Row& row = GetParam();
    Pty board;
    termios found{};
    ASSERT_EQ(::tcgetattr(board.slave, &found), 0);
    EnvVar com2("QUINDLE_COM2", board.path);
    Program program({QUINDLE_SIGNALPROBE, row.boxshown ? "box" : "nobox"});
    ASSERT_GT(program.pid, 0);
    ASSERT_EQ(program.line(), "open");

    const std::string lock =
        quindle::lockfolder() + "/" + quindle::lockname(std::filesystem::canonical(board.path));
    {
        std::ifstream in(lock);
        const std::string content{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(std::atoi(content.c_str()), program.pid) << "the link's lock file";
    }
    termios raw{};
    ASSERT_EQ(::tcgetattr(board.slave, &raw), 0);
    EXPECT_FALSE(sametermios(raw, found));

    ASSERT_EQ(::kill(program.pid, row.sig), 0);
    const int status = program.wait();
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);

    EXPECT_FALSE(std::filesystem::exists(lock));
    termios after{};
    ASSERT_EQ(::tcgetattr(board.slave, &after), 0);
    EXPECT_TRUE(sametermios(after, found)) << "the line settings as they were found";
    int excl = -1;
    ASSERT_EQ(::ioctl(board.slave, TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 0) << "the exclusive mode is cleared";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::ValuesIn(rows),
                         [](const auto& info) { return std::string(info.param.name); });

// The program itself, link closed: each signal ends it with status 0, not by the signal.
TEST(EndingSignal, TheProgramEndsWithStatusZero) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        Program program({QUINDLE_PROGRAM});
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(program.catches({SIGINT, SIGTERM, SIGHUP}));
        ASSERT_EQ(::kill(program.pid, sig), 0);
        const int status = program.wait();
        ASSERT_NE(status, -1) << "the program did not end";
        EXPECT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    }
}

// The program ignores SIGPIPE and SIGXFSZ: a write that meets them fails where it is made.
TEST(EndingSignal, TheProgramIgnoresBrokenPipesAndTheFileSizeLimit) {
    Program program({QUINDLE_PROGRAM});
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.catches({SIGINT, SIGTERM, SIGHUP}));
    std::ifstream status("/proc/" + std::to_string(program.pid) + "/status");
    unsigned long long ignored = 0;
    for (std::string row; std::getline(status, row);)
        if (row.rfind("SigIgn:", 0) == 0)
            ignored = std::stoull(row.substr(7), nullptr, 16);
    EXPECT_NE(ignored >> (SIGPIPE - 1) & 1, 0u) << "SIGPIPE";
    EXPECT_NE(ignored >> (SIGXFSZ - 1) & 1, 0u) << "SIGXFSZ";
    ASSERT_EQ(::kill(program.pid, SIGTERM), 0);
    EXPECT_NE(program.wait(), -1);
}

// Signals back to back, in each state of the window: whichever ends the program, in order from
// the event loop (status 0) or at once from the second ending signal's handler (killed by
// it), the line settings are those found, the exclusive mode is cleared and the lock is gone.
enum class State { plain, recording, dialog };

struct Sequence {
    const char* name;
    std::vector<int> sent;
    // Sent while the program is stopped, so that all of them come before it runs again:
    // the event loop never sees the first before the second's handler runs.
    bool whilestopped;
    // How it ends: with status 0, killed by one of the ending signals sent, or either.
    enum class End { exits, killed, either } ending;
};

const Sequence sequences[] = {
    {"TermTerm", {SIGTERM, SIGTERM}, false, Sequence::End::either},
    {"IntIntInt", {SIGINT, SIGINT, SIGINT}, false, Sequence::End::either},
    // Ignored: the TERM after it then ends the program in order.
    {"PipeThenTerm", {SIGPIPE, SIGTERM}, false, Sequence::End::exits},
    {"HupTerm", {SIGHUP, SIGTERM}, false, Sequence::End::either},
    // Only the handler's own clean-up can leave the port right here.
    {"HupTermWhileStopped", {SIGHUP, SIGTERM}, true, Sequence::End::killed},
};

void PrintTo(const Sequence& s, std::ostream* os) {
    *os << s.name;
}

const char* statename(State s) {
    return s == State::plain ? "Plain" : s == State::recording ? "Recording" : "ResetBoxShown";
}

class EndingSequence : public ::testing::TestWithParam<std::tuple<Sequence, State>> {};

TEST_P(EndingSequence, LeavesThePortAsItWasFound) {
    const Sequence& seq = std::get<Sequence>(GetParam());
    const State state = std::get<State>(GetParam());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string recording = dir.filePath("session.raw").toStdString();
    Pty board;
    termios found{};
    ASSERT_EQ(::tcgetattr(board.slave, &found), 0);
    EnvVar com2("QUINDLE_COM2", board.path);
    std::vector<std::string> words{QUINDLE_SIGNALPROBE, state == State::dialog ? "box" : "nobox"};
    if (state == State::recording)
        words.push_back(recording);
    Program program(words);
    ASSERT_GT(program.pid, 0);
    ASSERT_EQ(program.line(), state == State::recording ? "recording" : "open");
    const std::string lock =
        quindle::lockfolder() + "/" + quindle::lockname(std::filesystem::canonical(board.path));
    ASSERT_TRUE(std::filesystem::exists(lock));
    int excl = 0;
    ASSERT_EQ(::ioctl(board.slave, TIOCGEXCL, &excl), 0);
    ASSERT_NE(excl, 0) << "the link holds the port exclusively";

    if (seq.whilestopped) {
        ASSERT_EQ(::kill(program.pid, SIGSTOP), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(program.pid, &status, WUNTRACED), program.pid);
        ASSERT_TRUE(WIFSTOPPED(status));
    }
    for (int sig : seq.sent)
        ASSERT_EQ(::kill(program.pid, sig), 0);
    if (seq.whilestopped) {
        ASSERT_EQ(::kill(program.pid, SIGCONT), 0);
    }
    const int status = program.wait();
    ASSERT_NE(status, -1) << "the program did not end";

    const int killedby = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    const bool bysent =
        killedby != SIGPIPE && std::count(seq.sent.begin(), seq.sent.end(), killedby) > 0;
    if (killedby == 0) {
        EXPECT_NE(seq.ending, Sequence::End::killed) << "it ended in order";
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    } else {
        EXPECT_NE(seq.ending, Sequence::End::exits) << "killed by " << killedby;
        EXPECT_TRUE(bysent) << "killed by " << killedby;
    }
    EXPECT_FALSE(std::filesystem::exists(lock)) << "the lock file is gone";
    termios after{};
    ASSERT_EQ(::tcgetattr(board.slave, &after), 0);
    EXPECT_TRUE(sametermios(after, found)) << "the line settings as they were found";
    ASSERT_EQ(::ioctl(board.slave, TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 0) << "the exclusive mode is cleared";
    if (state == State::recording) {
        EXPECT_TRUE(std::filesystem::is_regular_file(recording)) << "the recording stays";
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, EndingSequence,
                         ::testing::Combine(::testing::ValuesIn(sequences),
                                            ::testing::Values(State::plain, State::recording,
                                                              State::dialog)),
                         [](const auto& info) {
                             return std::string(std::get<Sequence>(info.param).name) + "_" +
                                    statename(std::get<State>(info.param));
                         });

} // namespace
