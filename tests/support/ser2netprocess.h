// ser2net as a child process on loopback ports chosen free at run time, with a configuration
// written for the test, for the tests of boards on the network.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quindle::testsupport {

// A loopback TCP port that nothing listened on when it was asked for.
std::uint16_t freeport();
// True while a socket listens on the loopback port (read from /proc/net/tcp, so that asking
// makes no connection, which would have ser2net open its device).
bool listening(std::uint16_t port);

// ser2net on a configuration of accepters, each a pseudo-terminal behind a loopback port,
// every one with `chardelay: false`: bytes from the device go on at once, not gathered for a
// character time or more. It is killed at the end.
class Ser2netProcess {
public:
    struct Accepter {
        enum class Kind { raw, rfc2217 };
        Kind kind = Kind::raw;
        std::string device;                    // the pseudo-terminal's slave
        std::string linesettings = "19200n81"; // what ser2net sets at each connection
        std::uint16_t port = 0;                // 0: one chosen free
    };

    // Writes the configuration into a folder of its own; start() runs it.
    explicit Ser2netProcess(std::vector<Accepter> accepters);
    ~Ser2netProcess();
    Ser2netProcess(const Ser2netProcess&) = delete;
    Ser2netProcess& operator=(const Ser2netProcess&) = delete;

    // The installed program, or empty when there is none.
    static std::string program();

    // Starts ser2net (again) on the same ports and waits until every one listens; false, with a
    // test failure that says why, when it did not come up.
    bool start();
    // Ends it at once, as a crash or a power cut would, and waits for it.
    void kill();
    bool running() const { return pid_ > 0; }

    std::uint16_t port(std::size_t accepter) const { return accepters_.at(accepter).port; }
    // "tcp://127.0.0.1:PORT" or "rfc2217://127.0.0.1:PORT".
    std::string name(std::size_t accepter) const;
    // The configuration as written, and what ser2net wrote on its standard output and error.
    std::string configuration() const;
    std::string output() const;

private:
    std::vector<Accepter> accepters_;
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

} // namespace quindle::testsupport
