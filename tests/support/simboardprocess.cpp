// quindle-simboard run as a child process, with its slave device open on the test's side.
#include "simboardprocess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs the simulator as a child with the test's environment, its standard output on a pipe and its
// errors in a file. connect() takes the first output line as the device's path and opens it;
// read(), readrest() and write() then use that descriptor. The reads poll with a time limit, so a
// silent child does not block them for good. running() records the child's end, which wait(),
// signal() and the destructor rely on.
extern char** environ;

namespace quindle::simboard::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll() takes a negative time as no limit: 5 ms past the end gives 0, a
// check without waiting.
int remainingms(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return int(std::max<long long>(0, left.count()));
}

} // namespace

ScratchDir::ScratchDir() {
    // mkdtemp() writes the final name over the X's, so the string must be writable and holds the
    // folder's path afterwards.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "simboard-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

SimBoardProcess::SimBoardProcess(const std::vector<std::string>& args,
                                 const std::filesystem::path& stderrfile)
    : stderrfile_(stderrfile) {
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0)
        return;
    std::vector<std::string> words{QUINDLE_SIMBOARD};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which must not grow or change until the spawn
    // is done.
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, stderrfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // On failure pid_ must not stay above 0, or the other methods would signal and wait for a
    // process that is not the child.
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipefd[1]);
    // With the write end closed on this side, reading meets the end of file once the child has
    // ended.
    stdout_ = pipefd[0];
}

SimBoardProcess::~SimBoardProcess() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (slave_ >= 0)
        ::close(slave_);
    if (stdout_ >= 0)
        ::close(stdout_);
}

// Reads single bytes so that whatever follows the newline stays in the pipe for readstdout(). The
// time covers the whole line; a line cut short by it or by the end of output is dropped and gives
// an empty string.
std::string SimBoardProcess::readpathline(std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    std::string line;
    char c = 0;
    while (stdout_ >= 0) {
        pollfd fd{stdout_, POLLIN, 0};
        if (::poll(&fd, 1, remainingms(end)) <= 0)
            return {};
        if (::read(stdout_, &c, 1) != 1)
            return {};
        if (c == '\n')
            return line;
        line += c;
    }
    return {};
}

// Returns what came before the end of output or the time limit, so a child that stays open costs
// the full time.
std::string SimBoardProcess::readstdout(std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    std::string text;
    char buffer[4096];
    while (stdout_ >= 0) {
        pollfd fd{stdout_, POLLIN, 0};
        if (::poll(&fd, 1, remainingms(end)) <= 0)
            break;
        const ssize_t n = ::read(stdout_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, std::size_t(n));
    }
    return text;
}

bool SimBoardProcess::connect() {
    slavepath_ = readpathline();
    return !slavepath_.empty() && connectto(slavepath_);
}

bool SimBoardProcess::connectto(const std::string& device) {
    // O_NOCTTY keeps the device from becoming the test's controlling terminal, and O_NONBLOCK
    // makes read() and write() give EAGAIN where they would wait.
    slave_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return slave_ >= 0;
}

Bytes SimBoardProcess::read(std::size_t count, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    Bytes bytes;
    while (bytes.size() < count) {
        pollfd fd{slave_, POLLIN, 0};
        // A hang-up alone also wakes poll(), without POLLIN, and ends the read with the bytes so
        // far.
        if (::poll(&fd, 1, remainingms(end)) <= 0 || !(fd.revents & POLLIN))
            break;
        std::uint8_t buffer[512];
        // Takes no more than was asked for, leaving the rest queued: for 600 bytes, at most 512
        // and then at most 88.
        const ssize_t n = ::read(slave_, buffer, std::min(sizeof buffer, count - bytes.size()));
        if (n <= 0) {
            if (n < 0 && errno == EAGAIN)
                continue;
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

// The quiet time starts anew after each chunk: with 50 ms and chunks at 0, 40 and 80 ms, it
// returns at about 130 ms.
Bytes SimBoardProcess::readrest(std::chrono::milliseconds quiet) {
    Bytes bytes;
    for (;;) {
        pollfd fd{slave_, POLLIN, 0};
        if (::poll(&fd, 1, int(quiet.count())) <= 0 || !(fd.revents & POLLIN))
            return bytes;
        std::uint8_t buffer[512];
        const ssize_t n = ::read(slave_, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EAGAIN)
                continue;
            return bytes; // EIO: the simulator has closed its end
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

// A full queue gives EAGAIN and the loop tries again with no time limit, so the simulator must be
// reading. Other errors drop the rest without a report.
void SimBoardProcess::write(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(slave_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        if (n > 0)
            done += std::size_t(n);
    }
}

void SimBoardProcess::signal(int signo) {
    if (pid_ > 0 && !reaped_)
        ::kill(pid_, signo);
}

bool SimBoardProcess::running() {
    if (pid_ <= 0 || reaped_)
        return false;
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
        // The status can be collected only once, so it is kept in status_ for wait().
        reaped_ = true;
        return false;
    }
    return true;
}

// Gives -1 for a child that was killed, never started or is still running; the last can be waited
// for again.
int SimBoardProcess::wait(std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (running() && Clock::now() < end)
        std::this_thread::sleep_for(5ms);
    if (!reaped_ || !WIFEXITED(status_))
        return -1;
    return WEXITSTATUS(status_);
}

std::string SimBoardProcess::stderrtext() const {
    std::ifstream file(stderrfile_);
    return {std::istreambuf_iterator<char>(file), {}};
}

// A last line without a newline still counts, and a missing file gives no lines.
std::vector<std::string> readlines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

Bytes readbytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace quindle::simboard::testing
