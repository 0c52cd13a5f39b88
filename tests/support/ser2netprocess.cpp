// ser2net for the tests: its configuration, its start on free loopback ports and its end.
#include "ser2netprocess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quindle::testsupport {

namespace {

// Puts ser2net in front of the tests' devices: a configuration is written once, the program runs
// on it as a child, and its readiness is read from the kernel's socket tables. The constructor
// settles the ports and the file, so start() can run again on the same ones after kill(). A pid_
// above 0 marks a child to be ended, and -1 none. The child's output gathers beside the
// configuration, and start() quotes both when ser2net does not come up.
std::string readall(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Matches the port alone, whatever the local address. A row's second column is ADDRESS:PORT in
// hexadecimal, so 0100007F:1F90 is port 8080, and state 0A is a listening socket. A table that
// cannot be opened counts as no listener.
bool listenedin(const char* table, std::uint16_t port) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line); // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const std::size_t colon = local.rfind(':');
        if (colon == std::string::npos || state != "0A")
            continue;
        if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port)
            return true;
    }
    return false;
}

} // namespace

// Binding to port 0 lets the kernel choose, and getsockname() tells which it took. The number is
// not reserved once the socket closes. A failure returns 0 and fails the test.
std::uint16_t freeport() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    std::uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    EXPECT_NE(port, 0) << "no free loopback port: " << std::strerror(errno);
    return port;
}

// An IPv6 socket that also takes IPv4 connections stands only in the tcp6 table, so both are
// searched.
bool listening(std::uint16_t port) {
    return listenedin("/proc/net/tcp", port) || listenedin("/proc/net/tcp6", port);
}

Ser2netProcess::Ser2netProcess(std::vector<Accepter> accepters) : accepters_(std::move(accepters)) {
    char name[] = "/tmp/quindle-ser2net-XXXXXX";
    if (::mkdtemp(name))
        dir_ = name;
    for (Accepter& a : accepters_)
        if (a.port == 0)
            a.port = freeport();
    // The stream closes as the constructor ends, so the whole text is in the file before start()
    // can run.
    std::ofstream yaml(dir_ / "ser2net.yaml");
    yaml << "%YAML 1.1\n---\n";
    for (std::size_t i = 0; i < accepters_.size(); ++i) {
        const Accepter& a = accepters_[i];
        const char* stack = a.kind == Accepter::Kind::rfc2217 ? "telnet(rfc2217),tcp" : "tcp";
        yaml << "connection: &board" << i << "\n"
             << "    accepter: " << stack << ",127.0.0.1," << a.port << "\n"
             << "    connector: serialdev," << a.device << "," << a.linesettings << ",local\n"
             << "    options:\n"
             << "      chardelay: false\n";
    }
}

Ser2netProcess::~Ser2netProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill();
    }
    if (!dir_.empty()) {
        // With an error code, a folder that cannot be removed throws nothing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

std::string Ser2netProcess::program() {
    for (const char* path : {"/usr/sbin/ser2net", "/usr/bin/ser2net"})
        if (::access(path, X_OK) == 0)
            return path;
    return {};
}

bool Ser2netProcess::start() {
    const std::string ser2net = program();
    if (ser2net.empty()) {
        ADD_FAILURE() << "ser2net is not installed (tools/deps.sh installs the Debian package)";
        return false;
    }
    // The old child must go first: it holds the ports, and its sockets would make listening()
    // report the new one ready too early.
    if (pid_ > 0)
        kill();
    const std::string config = (dir_ / "ser2net.yaml").string();
    const std::string log = (dir_ / "output.txt").string();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Appending keeps the output of earlier starts. Only the copies on 1 and 2 outlive the
        // exec, since dup2() does not pass on O_CLOEXEC.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        // -n: in the foreground, a child of the test; -u: no UUCP lock files, which an
        // ordinary user may not write.
        ::execl(ser2net.c_str(), "ser2net", "-n", "-u", "-c", config.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid_ < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return false;
    }
    // 1000 rounds with 10 ms between them make the 10 s of the message below.
    for (int i = 0; i < 1000; ++i) {
        bool all = true;
        for (const Accepter& a : accepters_)
            all = all && listening(a.port);
        if (all)
            return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child is already reaped, so its number must not be signalled or waited for
            // again.
            pid_ = -1;
            ADD_FAILURE() << "ser2net ended at its start:\n" << output() << configuration();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The child is left running here; the next start() or the destructor ends it.
    ADD_FAILURE() << "ser2net did not listen within 10 s:\n" << output() << configuration();
    return false;
}

void Ser2netProcess::kill() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string Ser2netProcess::name(std::size_t accepter) const {
    const Accepter& a = accepters_.at(accepter);
    return std::string(a.kind == Accepter::Kind::rfc2217 ? "rfc2217://" : "tcp://") +
           "127.0.0.1:" + std::to_string(a.port);
}

std::string Ser2netProcess::configuration() const {
    return readall(dir_ / "ser2net.yaml");
}

std::string Ser2netProcess::output() const {
    return readall(dir_ / "output.txt");
}

} // namespace quindle::testsupport
