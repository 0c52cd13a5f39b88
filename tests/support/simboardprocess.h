// quindle-simboard run as a child process, with its slave device open on the test's side.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quindle::simboard::testing {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// A fresh directory for a test's files, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

class SimBoardProcess {
public:
    // Starts the simulator with the arguments; stdout comes through a pipe, stderr goes to
    // stderrfile.
    SimBoardProcess(const std::vector<std::string>& args, const std::filesystem::path& stderrfile);
    ~SimBoardProcess();
    SimBoardProcess(const SimBoardProcess&) = delete;
    SimBoardProcess& operator=(const SimBoardProcess&) = delete;

    // The first line of stdout: the slave device path; empty if none came in time.
    std::string readpathline(std::chrono::milliseconds timeout = 10s);
    // All of stdout up to the end of the program.
    std::string readstdout(std::chrono::milliseconds timeout = 10s);
    // Reads the path line and opens the slave device; false when either fails.
    bool connect();
    bool connectto(const std::string& device);

    // Exactly count bytes, or fewer when the time-out passes first.
    Bytes read(std::size_t count, std::chrono::milliseconds timeout = 10s);
    // Every byte that arrives until the slave hangs up or nothing came for the quiet time.
    Bytes readrest(std::chrono::milliseconds quiet = 300ms);
    void write(const Bytes& bytes);

    void signal(int signo);
    // The exit status, or -1 when the program did not exit normally in time.
    int wait(std::chrono::milliseconds timeout = 10s);
    bool running();

    pid_t pid() const { return pid_; }
    const std::string& slavepath() const { return slavepath_; }
    std::string stderrtext() const;

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    int slave_ = -1;
    std::string slavepath_;
    std::filesystem::path stderrfile_;
    bool reaped_ = false;
    int status_ = 0;
};

std::vector<std::string> readlines(const std::filesystem::path& file);
Bytes readbytes(const std::filesystem::path& file);

} // namespace quindle::simboard::testing
