// The idle report's round trip through ser2net on loopback, raw and with RFC 2217, beside the
// same on a pseudo-terminal opened directly; and the program's CPU while the server is away.
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>

#include "e2e_processes.h"

namespace quindle::bench {

namespace {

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
    return port;
}

// Whether a socket listens on the loopback port, from /proc/net/tcp: asking by connecting
// would have ser2net open the device.
bool listening(std::uint16_t port) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const std::size_t colon = local.rfind(':');
        if (colon != std::string::npos && state == "0A" &&
            std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port)
            return true;
    }
    return false;
}

// ser2net in a child of its own with one accepter on the device, `chardelay: false` as the
// user guide's configuration has it, on a free loopback port.
class Ser2net {
public:
    Ser2net(bool rfc2217, const std::string& device) : rfc2217_(rfc2217), port_(freeport()) {
        char dir[] = "/tmp/quindle-bench-ser2net-XXXXXX";
        if (!::mkdtemp(dir))
            return;
        dir_ = dir;
        std::ofstream(dir_ + "/ser2net.yaml")
            << "%YAML 1.1\n---\nconnection: &board\n    accepter: "
            << (rfc2217 ? "telnet(rfc2217),tcp" : "tcp") << ",127.0.0.1," << port_
            << "\n    connector: serialdev," << device
            << ",19200n81,local\n    options:\n      chardelay: false\n";
    }
    ~Ser2net() {
        stop();
        if (!dir_.empty()) {
            ::unlink((dir_ + "/ser2net.yaml").c_str());
            ::rmdir(dir_.c_str());
        }
    }
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    bool start() {
        if (dir_.empty() || port_ == 0)
            return false;
        const std::string config = dir_ + "/ser2net.yaml";
        std::fflush(stdout);
        pid_ = ::fork();
        if (pid_ == 0) {
            for (int fd : boardfds())
                ::close(fd);
            // Its start-up notes (no mDNS here) would only clutter the figures.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::execl("/usr/sbin/ser2net", "ser2net", "-n", "-u", "-c", config.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 1000 && pid_ > 0; ++i) {
            if (listening(port_))
                return true;
            sleepms(10);
        }
        std::fprintf(stderr,
                     "ser2net did not listen on port %u (is it installed? "
                     "tools/deps.sh installs it)\n",
                     unsigned(port_));
        return false;
    }
    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        reap(pid_, 5000);
        pid_ = -1;
    }
    std::string name() const {
        return std::string(rfc2217_ ? "rfc2217://" : "tcp://") +
               "127.0.0.1:" + std::to_string(port_);
    }

private:
    bool rfc2217_;
    std::uint16_t port_;
    std::string dir_;
    pid_t pid_ = -1;
};

} // namespace

bool network(const Settings& set, Figures& out) {
    auto add = [&](const std::string& what, const std::vector<double>& us, const char* target) {
        out.push_back({what + ", median", percentile(us, 0.5), 1, "us", target});
        out.push_back({what + ", p99", percentile(us, 0.99), 1, "us", ""});
    };
    const std::string n = std::to_string(set.rounds);

    // The same program side and the same reports, 2 ms apart as behind a board: first on the
    // pseudo-terminal itself, then with ser2net between them.
    std::vector<double> direct;
    {
        Session session(set);
        if (!session.up() || !idleroundtrips(session.line.master, set.rounds, 2, direct))
            return false;
        if (session.program->quit() != 0)
            return false;
    }
    add("direct pty, " + n + " reports 2 ms apart", direct, "");

    for (const bool rfc2217 : {false, true}) {
        Line line;
        Ser2net server(rfc2217, line.path);
        if (!line.ok() || !server.start())
            return false;
        ProgramSide program("", set.platform, Side::window, {}, server.name());
        if (!program.waitready())
            return false;
        std::vector<double> through;
        if (!idleroundtrips(line.master, set.rounds, 2, through))
            return false;
        const std::string kind = rfc2217 ? "ser2net telnet(rfc2217)" : "ser2net raw tcp";
        add(kind + ", " + n + " reports 2 ms apart", through, "median within 1000 of direct");
        out.push_back({kind + ", median - direct median",
                       percentile(through, 0.5) - percentile(direct, 0.5), 1, "us", "<= 1000"});

        if (!rfc2217)
            continue;
        // The server goes away: the program waits, trying again with a growing pause up to
        // 5 s, and must not spin meanwhile.
        server.stop();
        sleepms(1000);
        const auto before = program.status();
        const std::int64_t t0 = monotonicns();
        sleepms(set.cpuseconds * 1000);
        const auto after = program.status();
        const double seconds = ms(monotonicns() - t0) / 1000.0;
        if (!before || !after)
            return false;
        out.push_back({"server away, CPU of the program",
                       (after->cpums - before->cpums) / (seconds * 10.0), 3, "%", "<= 1"});
        out.push_back({"server away, context switches a second",
                       double(after->switches - before->switches) / seconds, 1, "/s", ""});
        // Back: the first report answered after the restart, the pause in between included.
        if (!server.start())
            return false;
        const std::int64_t restarted = monotonicns();
        std::vector<double> again;
        bool answered = false;
        while (!answered && monotonicns() - restarted < 15000 * msns) {
            const std::uint8_t report[2] = {'I', 0x40};
            if (::write(line.master, report, 2) != 2)
                return false;
            std::uint8_t reply[2];
            answered = readexact(line.master, reply, 2, 100);
        }
        if (!answered) {
            std::fprintf(stderr, "no reply after the server's restart\n");
            return false;
        }
        out.push_back({"server back, first reply after its restart", ms(monotonicns() - restarted),
                       0, "ms", "within the pause, at most 5000"});
        if (program.quit() != 0)
            return false;
    }
    return true;
}

} // namespace quindle::bench
