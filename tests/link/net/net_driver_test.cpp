// The network port's driver against a real ser2net on loopback, raw and with RFC 2217, with a
// pseudo-terminal as the board behind it; and the port that chooses between it and the serial
// driver.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <termios.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "casename.h"
#include "netportdriver.h"
#include "portdriver.h"
#include "ser2netprocess.h"
#include "serial_pty.h"

namespace {

using quindle::testsupport::freeport;
using quindle::testsupport::Ser2netProcess;
using serialtest::pattern;
using serialtest::Pty;
using serialtest::spinfor;
using serialtest::spinuntil;
using Kind = Ser2netProcess::Accepter::Kind;

// What a port told: its deliveries, stream starts, losses and returns, and its lines, with
// the number of stream starts seen at each delivery.
struct Got {
    std::string bytes;
    std::vector<std::int32_t> sizes;
    std::vector<int> startsateach;
    int starts = 0;
    std::vector<bool> lost;
    std::vector<std::string> lines;
    void* sender = nullptr;

    template <class Port> void listen(Port& port) {
        port.OnReceiveData = [this](void* s, const void* data, std::int32_t size) {
            sender = s;
            sizes.push_back(size);
            startsateach.push_back(starts);
            bytes.append(static_cast<const char*>(data), std::size_t(size));
        };
        port.OnStreamStart = [this] { ++starts; };
        port.OnDeviceLost = [this](bool l) { lost.push_back(l); };
        port.OnMessage = [this](const std::string& line) { lines.push_back(line); };
    }
    bool has(std::size_t n) const { return bytes.size() >= n; }
};

// A board on a pseudo-terminal behind ser2net, and the driver on the board's network name.
struct Served {
    explicit Served(Kind kind, const std::string& linesettings = "19200n81")
        : server({{kind, pty.path, linesettings, 0}}) {
        started = server.start();
        driver.DevicePath = server.name(0);
        driver.PortText = driver.DevicePath;
        driver.ReconnectDelay = 50;
        driver.ReconnectMaxDelay = 400;
        got.listen(driver);
    }
    bool open() {
        const bool ok = started && driver.open();
        EXPECT_TRUE(ok) << driver.lasterror() << "\n" << server.output();
        return ok;
    }

    Pty pty;
    Ser2netProcess server;
    bool started = false;
    TNetPortDriver driver;
    Got got;
};

// The accepter of a case, named for the case.
struct Accepter {
    Kind kind;
    const char* name;
};

void PrintTo(const Accepter& a, std::ostream* os) {
    *os << a.name;
}

class NetLink : public ::testing::TestWithParam<Accepter> {};

TEST_P(NetLink, EveryByteValueFromTheBoardArrivesIntactInChunksOfAtMost2048) {
    Served s(GetParam().kind);
    ASSERT_TRUE(s.open());
    const std::string sent = pattern(20000);
    s.pty.write(sent);
    ASSERT_TRUE(spinuntil([&] { return s.got.has(sent.size()); }, 10000)) << s.got.bytes.size();
    spinfor(50);
    EXPECT_EQ(s.got.bytes, sent);
    for (std::size_t i = 0; i < s.got.sizes.size(); ++i) {
        EXPECT_GE(s.got.sizes[i], 1);
        EXPECT_LE(s.got.sizes[i], 2048);
        EXPECT_EQ(s.got.startsateach[i], 1) << "the stream started once, before the first byte";
    }
    EXPECT_EQ(s.got.sender, static_cast<void*>(&s.driver));
    EXPECT_TRUE(s.got.lost.empty());
}

TEST_P(NetLink, EveryByteValueSentReachesTheBoardIntact) {
    Served s(GetParam().kind);
    ASSERT_TRUE(s.open());
    const std::string sent = pattern(4096);
    for (std::size_t at = 0; at < sent.size(); at += 512)
        EXPECT_EQ(s.driver.send(sent.data() + at, 512), 512);
    std::string got;
    spinuntil(
        [&] {
            got += s.pty.drain(20);
            return got.size() >= sent.size();
        },
        10000);
    EXPECT_EQ(got, sent);
}

// The server killed as a crash or a power cut would, then started again on the same port: one
// line when it goes, quiet attempts with a growing pause, one line when it is back, a new
// stream, and the bytes flow both ways again.
TEST_P(NetLink, AServerThatGoesAndComesBackIsOneLineEachAndTheLinkCarriesOn) {
    Served s(GetParam().kind);
    ASSERT_TRUE(s.open());
    const std::vector<std::string> atopen = s.got.lines;
    s.pty.write("I\x7F");
    ASSERT_TRUE(spinuntil([&] { return s.got.has(2); }));

    s.server.kill();
    ASSERT_TRUE(spinuntil([&] { return !s.driver.connected(); }));
    EXPECT_TRUE(s.driver.isopen()) << "the link stays open while the server is away";
    EXPECT_EQ(s.driver.send("x", 1), 0);
    // Each failed attempt doubles the pause: 50, 100, 200, then 400 ms from then on.
    EXPECT_TRUE(
        spinuntil([&] { return s.driver.retrydelay() == s.driver.ReconnectMaxDelay; }, 5000))
        << s.driver.retrydelay();
    const std::uint64_t attempts = s.driver.attempts();
    EXPECT_GE(attempts, 3u);
    spinfor(300);
    const std::string name = s.server.name(0);
    std::vector<std::string> want = atopen;
    want.push_back("quindle: " + name +
                   " is gone (the server closed the connection); the link waits for it to come "
                   "back");
    EXPECT_EQ(s.got.lines, want);
    EXPECT_EQ(s.got.lost, std::vector<bool>{true});

    ASSERT_TRUE(s.server.start());
    ASSERT_TRUE(spinuntil([&] { return s.driver.connected(); }, 5000)) << s.server.output();
    want.push_back("quindle: " + name + " is back");
    EXPECT_EQ(s.got.lines, want) << "the same unconfirmed settings are not said again";
    EXPECT_EQ(s.got.lost, (std::vector<bool>{true, false}));
    EXPECT_EQ(s.got.starts, 2);
    EXPECT_EQ(s.driver.reconnects(), 1u);

    const std::string more = pattern(3000);
    s.pty.write(more);
    ASSERT_TRUE(spinuntil([&] { return s.got.has(2 + more.size()); }, 10000));
    EXPECT_EQ(s.got.bytes.substr(2), more);
    EXPECT_EQ(s.got.startsateach.back(), 2);
    EXPECT_EQ(s.driver.send("\x01\xFF", 2), 2);
    std::string reply;
    spinuntil(
        [&] {
            reply += s.pty.drain(20);
            return reply.size() >= 2;
        },
        5000);
    EXPECT_EQ(reply, "\x01\xFF");
}

// A trickle after a short delivery: with a hold-off the pieces that come meanwhile arrive as
// one chunk.
TEST_P(NetLink, AHoldOffGathersWhatComesMeanwhileIntoOneChunk) {
    Served s(GetParam().kind);
    ASSERT_TRUE(s.open());
    s.pty.write("I");
    ASSERT_TRUE(spinuntil([&] { return s.got.has(1); }));
    s.driver.ReadHoldOff = 400;
    s.pty.write("T");
    ASSERT_TRUE(spinuntil([&] { return s.got.has(2); }));
    // The hold-off runs from this delivery on.
    for (const char* piece : {"ab", "cd", "ef"}) {
        s.pty.write(piece);
        spinfor(15);
    }
    ASSERT_TRUE(spinuntil([&] { return s.got.has(8); }));
    EXPECT_EQ(s.got.bytes, "ITabcdef");
    EXPECT_EQ(s.got.sizes, (std::vector<std::int32_t>{1, 1, 6}));
}

TEST_P(NetLink, AServerThatCannotOpenItsDeviceFailsTheOpenWithItsWords) {
    Ser2netProcess server({{GetParam().kind, "/nonexistent/ttyUSB9", "19200n81", 0}});
    ASSERT_TRUE(server.start());
    TNetPortDriver driver;
    Got got;
    got.listen(driver);
    driver.DevicePath = server.name(0);
    EXPECT_FALSE(driver.open());
    EXPECT_FALSE(driver.isopen());
    const std::string said = ", saying \"Device open failure: Value or file not found\"";
    const std::string subject =
        "quindle: " + server.name(0) + ": the server closed the connection at once";
    const std::string fix = " (it may not have opened its serial device: check the device in "
                            "its configuration, and that no other client holds the port)";
    // With Telnet the client's negotiation may cross the server's close: the reset that its
    // system answers with can drop the words before they are read. Raw, the client writes
    // nothing and the words always come.
    const std::string line = driver.lasterror();
    if (GetParam().kind == Kind::raw || line.find("saying") != std::string::npos)
        EXPECT_EQ(line, subject + said + fix);
    else
        EXPECT_EQ(line, subject + fix);
    EXPECT_EQ(got.lines, std::vector<std::string>{line});
    EXPECT_EQ(got.starts, 0);
}

INSTANTIATE_TEST_SUITE_P(Ser2net, NetLink,
                         ::testing::Values(Accepter{Kind::raw, "raw tcp"},
                                           Accepter{Kind::rfc2217, "telnet rfc2217"}),
                         quindle::testsupport::PrintedName());

// ser2net opens the device at 9600 baud, 7 data bits, even parity and 2 stop bits; the line
// settings asked over RFC 2217 are what the board's side of the terminal then has, read from
// the terminal itself.
TEST(NetLinkSettings, TheServersLineIsSetTo19200Baud8N1WithoutFlowControl) {
    Served s(Kind::rfc2217, "9600e72");
    ASSERT_TRUE(s.open());
    termios t{};
    ASSERT_EQ(::tcgetattr(s.pty.slave, &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B19200));
    EXPECT_EQ(::cfgetispeed(&t), speed_t(B19200));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & PARENB, 0u);
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);

    // The server confirmed the baud rate and the framing. What it left unanswered (on a
    // pseudo-terminal ser2net 4.3 never answers DTR on: there are no modem lines) the open did
    // not wait for: it is named in one line, and the link went on.
    const auto& c = s.driver.confirmations();
    EXPECT_EQ(c.reply(quindle::comport::Setting::baudrate),
              (quindle::comport::Bytes{0, 0, 0x4B, 0}));
    for (const auto& r : c.unconfirmed())
        EXPECT_TRUE(r.setting == quindle::comport::Setting::flowcontrol ||
                    r.setting == quindle::comport::Setting::dtr)
            << quindle::comport::describe(r);
    ASSERT_FALSE(c.all()) << "this server answers every request: the line below is untested";
    ASSERT_EQ(s.got.lines.size(), 1u);
    const std::string& line = s.got.lines[0];
    const std::string start = "quindle: " + s.server.name(0) + ": the server did not confirm ";
    EXPECT_EQ(line.substr(0, start.size()), start) << line;
    for (const auto& r : c.unconfirmed())
        EXPECT_NE(line.find(quindle::comport::describe(r)), std::string::npos) << line;
    EXPECT_EQ(line.find("19200 baud"), std::string::npos) << line;
    EXPECT_NE(line.find("; the link goes on"), std::string::npos) << line;
    EXPECT_TRUE(s.got.bytes.empty()) << "no negotiation leaked into the data";
}

// The user typed rfc2217:// for a raw accepter: nothing is confirmed, and the line says what
// the likely mistake is.
TEST(NetLinkSettings, AnRfc2217NameOnARawAccepterSaysWhatToType) {
    Pty pty;
    Ser2netProcess server({{Kind::raw, pty.path, "19200n81", 0}});
    ASSERT_TRUE(server.start());
    TNetPortDriver driver;
    Got got;
    got.listen(driver);
    driver.DevicePath = "rfc2217://127.0.0.1:" + std::to_string(server.port(0));
    ASSERT_TRUE(driver.open()) << driver.lasterror();
    ASSERT_EQ(got.lines.size(), 1u);
    EXPECT_NE(got.lines[0].find("no setting was confirmed: is it a telnet(rfc2217) accepter? a "
                                "raw tcp accepter takes tcp://"),
              std::string::npos)
        << got.lines[0];
}

// Opens that fail before any server is reached, each with its one line.
struct Failure {
    const char* name;
    std::string port;
    std::string line; // "" for the refused port, whose number is only known at run time
};

void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.name;
}

// A host name no resolver is asked about: its first label is longer than the 63 bytes a DNS
// label may have, so the lookup fails on this machine without a packet sent.
const std::string unknownhost = std::string(64, 'a') + ".invalid";

const Failure failures[] = {
    {"refused port", "", ""},
    {"unknown host", "tcp://" + unknownhost + ":2000",
     "quindle: tcp://" + unknownhost + ":2000: cannot connect: unknown host " + unknownhost +
         " (check the name, or type the server's address, such as tcp://192.168.1.20:2000)"},
    {"no port", "rfc2217://127.0.0.1",
     "quindle: rfc2217://127.0.0.1: not a network port (type tcp://HOST:PORT or "
     "rfc2217://HOST:PORT, such as tcp://192.168.1.20:2000)"},
    {"port out of range", "tcp://127.0.0.1:70000",
     "quindle: tcp://127.0.0.1:70000: not a network port (type tcp://HOST:PORT or "
     "rfc2217://HOST:PORT, such as tcp://192.168.1.20:2000)"},
};

class NetOpenFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(NetOpenFailure, FailsWithItsReasonLineAndTheFix) {
    Failure f = GetParam();
    if (f.port.empty()) {
        const std::uint16_t free = freeport();
        f.port = "tcp://127.0.0.1:" + std::to_string(free);
        f.line = "quindle: " + f.port +
                 ": cannot connect: Connection refused (nothing takes connections on port " +
                 std::to_string(free) +
                 " of 127.0.0.1: is ser2net running there, with an accepter on that port?)";
    }
    TNetPortDriver driver;
    Got got;
    got.listen(driver);
    driver.DevicePath = f.port;
    EXPECT_FALSE(driver.open());
    EXPECT_FALSE(driver.isopen());
    EXPECT_EQ(driver.lasterror(), f.line);
    EXPECT_EQ(got.lines, std::vector<std::string>{f.line});
    EXPECT_EQ(driver.send("x", 1), 0);
    EXPECT_EQ(got.starts, 0);
}

INSTANTIATE_TEST_SUITE_P(Open, NetOpenFailure, ::testing::ValuesIn(failures),
                         quindle::testsupport::PrintedName());

// The port the program opens: a network name opens the network driver, a device path the
// serial one, on the same port object one after the other, with the handlers its user set.
TEST(PortDriver, ChoosesTheDriverByTheNameAtEachOpenAndPassesEverythingThrough) {
    Pty board;
    Ser2netProcess server({{Kind::raw, board.path, "19200n81", 0}});
    ASSERT_TRUE(server.start());
    TPortDriver port;
    Got got;
    got.listen(port);
    // The window sets the hold-off inside its handler; it must reach the driver that reads.
    port.OnReceiveData = [&](void* s, const void* data, std::int32_t size) {
        got.sender = s;
        got.sizes.push_back(size);
        got.bytes.append(static_cast<const char*>(data), std::size_t(size));
        port.ReadHoldOff = 7;
    };
    port.DevicePath = server.name(0);
    ASSERT_TRUE(port.open()) << port.lasterror();
    EXPECT_EQ(&port.active(), static_cast<quindle::TCommPortDriverBase*>(&port.network()));
    EXPECT_EQ(got.starts, 1);
    board.write("I\x10");
    ASSERT_TRUE(spinuntil([&] { return got.has(2); }));
    EXPECT_EQ(got.sender, static_cast<void*>(&port));
    EXPECT_EQ(port.network().ReadHoldOff, 7);
    EXPECT_EQ(port.send("\x01\x03", 2), 2);
    std::string reply;
    spinuntil(
        [&] {
            reply += board.drain(20);
            return reply.size() >= 2;
        },
        5000);
    EXPECT_EQ(reply, "\x01\x03");
    port.close();
    EXPECT_FALSE(port.isopen());

    Pty serial;
    port.DevicePath = serial.path;
    port.ReadHoldOff = 0;
    ASSERT_TRUE(port.open()) << port.lasterror();
    EXPECT_EQ(&port.active(), static_cast<quindle::TCommPortDriverBase*>(&port.serial()));
    EXPECT_EQ(port.serial().devicename(), serial.path);
    EXPECT_EQ(got.starts, 2);
    serial.write("I\x20");
    ASSERT_TRUE(spinuntil([&] { return got.has(4); }));
    EXPECT_EQ(got.bytes, "I\x10I\x20");
    EXPECT_EQ(got.sender, static_cast<void*>(&port));
    EXPECT_EQ(port.serial().ReadHoldOff, 7);

    // A failure names itself through the port's own line handler, whichever driver failed.
    port.close();
    port.DevicePath = "tcp://127.0.0.1";
    EXPECT_FALSE(port.open());
    EXPECT_EQ(port.lasterror(), got.lines.back());
    port.DevicePath = "/nonexistent/ttyUSB9";
    EXPECT_FALSE(port.open());
    EXPECT_EQ(port.lasterror(), got.lines.back());
    EXPECT_NE(port.lasterror().find("cannot open"), std::string::npos) << port.lasterror();
}

} // namespace
