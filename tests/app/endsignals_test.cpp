// SIGINT, SIGTERM and SIGHUP end the program as its close box does: the link closed, its lock
// file removed, the line settings as they were found, exit status 0.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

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

} // namespace
