// A program of the build run as a child process: its output in files or on a terminal, its end.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quindle::testsupport {

// How the child is started: where its standard output and error go (a file by its path, or a
// descriptor of the test's, such as a pipe or a terminal), the environment it gets beyond the
// test's own, and a file size limit.
struct ChildSetup {
    std::filesystem::path outfile, errfile; // used when the descriptor below is -1
    int outfd = -1, errfd = -1;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unset;      // taken out of the environment
    std::optional<rlim_t> filesizelimit; // writes past it fail with EFBIG (SIGXFSZ ignored)
};

class ChildProgram {
public:
    ChildProgram(const std::vector<std::string>& words, const ChildSetup& setup) : setup_(setup) {
        std::vector<std::string> args = words;
        pid_ = ::fork();
        if (pid_ != 0)
            return;
        // The child: it dies with the test, reads nothing and writes where it is told.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        const auto place = [](int wanted, int fd, const std::filesystem::path& file) {
            if (fd < 0)
                fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, wanted);
        };
        place(1, setup.outfd, setup.outfile);
        place(2, setup.errfd, setup.errfile);
        for (const auto& [name, value] : setup.env)
            ::setenv(name.c_str(), value.c_str(), 1);
        for (const std::string& name : setup.unset)
            ::unsetenv(name.c_str());
        if (setup.filesizelimit) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = *setup.filesizelimit;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ~ChildProgram() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    pid_t pid() const { return pid_; }

    // The wait status once it has ended, or nothing when it runs on past the time.
    std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        if (pid_ <= 0)
            return std::nullopt;
        if (reaped_)
            return status_;
        const auto end = std::chrono::steady_clock::now() + timeout;
        do {
            if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
                reaped_ = true;
                return status_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < end);
        return std::nullopt;
    }
    // The exit status, or -1 when it did not exit by itself in time (or was killed).
    int exitstatus(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        const std::optional<int> s = wait(timeout);
        return s && WIFEXITED(*s) ? WEXITSTATUS(*s) : -1;
    }
    bool running() { return !wait(std::chrono::milliseconds(0)); }
    // Sends the signal to the child alone; nothing when it did not start.
    void signal(int sig) {
        if (pid_ > 0)
            ::kill(pid_, sig);
    }

    // What it wrote to its output files so far.
    std::string out() const { return slurp(setup_.outfile); }
    std::string err() const { return slurp(setup_.errfile); }

    static std::string slurp(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    ChildSetup setup_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// Polls until the condition holds or the time is up; the condition's last value.
template <class Done>
bool polluntil(Done done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace quindle::testsupport
