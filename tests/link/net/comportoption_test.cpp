// The COM port option's requests on the wire, the server's replies read as confirmations, and
// the names of network ports.
#include <gtest/gtest.h>

#include "casename.h"
#include "comportoption.h"
#include "netaddress.h"
#include "netmessages.h"
#include "telnetcodec.h"

namespace {

using namespace quindle;
using namespace quindle::comport;
using telnet::IAC;
using telnet::SB;
using telnet::SE;

TEST(ComPortRequests, TheSixLineSettingsOnTheWire) {
    std::vector<Bytes> wire;
    // The order of the requests is part of what is checked, and the baud rate travels as four
    // bytes, highest first: 19200 is 0x4B00.
    for (const Request& r : linerequests(19200))
        wire.push_back(encode(r));
    EXPECT_EQ(wire, (std::vector<Bytes>{
                        {IAC, SB, 44, 1, 0x00, 0x00, 0x4B, 0x00, IAC, SE}, // 19200 baud
                        {IAC, SB, 44, 2, 8, IAC, SE},                      // 8 data bits
                        {IAC, SB, 44, 3, 1, IAC, SE},                      // no parity
                        {IAC, SB, 44, 4, 1, IAC, SE},                      // 1 stop bit
                        {IAC, SB, 44, 5, 1, IAC, SE},                      // no flow control
                        {IAC, SB, 44, 5, 8, IAC, SE},                      // DTR on
                    }));
    // A rate with a 255 in it has the byte doubled.
    EXPECT_EQ(encode(linerequests(0x0001FF00)[0]),
              (Bytes{IAC, SB, 44, 1, 0x00, 0x01, 0xFF, 0xFF, 0x00, IAC, SE}));
}

// Server replies, each the payload of a subnegotiation of the option, and what they confirm.
struct Reply {
    const char* name;
    // Each payload starts at the command byte; the IAC SB 44 in front and the IAC SE behind are
    // already taken off.
    std::vector<Bytes> payloads;
    // Listed in the order of the requests, because the test compares the whole vector.
    std::vector<Setting> unconfirmed;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Reply.
void PrintTo(const Reply& r, std::ostream* os) {
    *os << r.name;
}

// A server answers with the command plus 100, so 101 replies to the baud rate request 1, and
// 0x2580 is 9600. Flow control and DTR share 105 and are told apart by the value: 1 and 3 speak of
// flow control, 8 and 9 of DTR. In the last row 105 8 is followed by 105 1 and both settings count
// as confirmed, so a reply for one must not replace the reply for the other.
const Reply replies[] = {
    {"none",
     {},
     {Setting::baudrate, Setting::datasize, Setting::parity, Setting::stopsize,
      Setting::flowcontrol, Setting::dtr}},
    {"every setting as asked",
     {{101, 0, 0, 0x4B, 0}, {102, 8}, {103, 1}, {104, 1}, {105, 1}, {105, 8}},
     {}},
    {"all but flow control, as ser2net answers",
     {{101, 0, 0, 0x4B, 0}, {102, 8}, {103, 1}, {104, 1}, {105, 8}},
     {Setting::flowcontrol}},
    {"another baud rate and even parity",
     {{101, 0, 0, 0x25, 0x80}, {102, 8}, {103, 3}, {104, 1}, {105, 1}, {105, 8}},
     {Setting::baudrate, Setting::parity}},
    {"hardware flow control and DTR off",
     {{101, 0, 0, 0x4B, 0}, {102, 8}, {103, 1}, {104, 1}, {105, 3}, {105, 9}},
     {Setting::flowcontrol, Setting::dtr}},
    {"replies of other commands and malformed ones confirm nothing",
     {{107, 0x30}, {106, 0}, {105, 11}, {105, 14}, {101, 0, 0x4B}, {102}, {}, {1, 0, 0, 0x4B, 0}},
     {Setting::baudrate, Setting::datasize, Setting::parity, Setting::stopsize,
      Setting::flowcontrol, Setting::dtr}},
    {"a later reply replaces an earlier one",
     {{101, 0, 0, 0x25, 0x80},
      {101, 0, 0, 0x4B, 0},
      {102, 7},
      {102, 8},
      {103, 1},
      {104, 2},
      {104, 1},
      {105, 8},
      {105, 1}},
     {}},
};

class ComPortReplies : public ::testing::TestWithParam<Reply> {};

TEST_P(ComPortReplies, ConfirmOnlyTheValueAskedFor) {
    const Reply& r = GetParam();
    // The confirmations are judged against the same 19200 baud requests that the payloads in the
    // table were written for.
    Confirmations c(linerequests(19200));
    for (const Bytes& p : r.payloads)
        c.take(p);
    std::vector<Setting> missing;
    for (const Request& q : c.unconfirmed())
        missing.push_back(q.setting);
    // A reply with another value leaves its setting in this list just as silence does: 9600 baud
    // and no answer at all both leave the baud rate unconfirmed.
    EXPECT_EQ(missing, r.unconfirmed);
    EXPECT_EQ(c.all(), r.unconfirmed.empty());
}

// The prefix makes this suite Server/ComPortReplies, so the plain TEST below can use the same
// suite name without clashing with the fixture.
INSTANTIATE_TEST_SUITE_P(Server, ComPortReplies, ::testing::ValuesIn(replies),
                         testsupport::PrintedName());

// The line names what is missing and what the server set instead.
TEST(ComPortReplies, TheLineNamesTheSettingsNotConfirmedAndWhatTheServerSet) {
    Confirmations c(linerequests(19200));
    // The baud rate is answered with 9600, so the line can add what the server set.
    c.take({101, 0, 0, 0x25, 0x80});
    c.take({102, 8});
    c.take({103, 1});
    c.take({104, 1});
    // This confirms DTR only. Flow control gets no reply, so the line names it with nothing in
    // parentheses.
    c.take({105, 8});
    EXPECT_EQ(netline::unconfirmed("rfc2217://board:2000", c, 300),
              "quindle: rfc2217://board:2000: the server did not confirm 19200 baud (it set 9600 "
              "baud), no flow control within 300 ms; the link goes on");
    // With no reply taken, all six settings are listed and the line ends with the hint about the
    // kind of accepter. The 300 is only text here; nothing waits.
    Confirmations none(linerequests(19200));
    EXPECT_EQ(netline::unconfirmed("rfc2217://board:2000", none, 300),
              "quindle: rfc2217://board:2000: the server did not confirm 19200 baud, 8 data bits, "
              "no parity, 1 stop bit, no flow control, DTR on within 300 ms; the link goes on (no "
              "setting was confirmed: is it a telnet(rfc2217) accepter? a raw tcp accepter takes "
              "tcp://)");
}

struct Name {
    const char* name;
    const char* text;
    bool network; // starts like a network port
    std::optional<NetAddress> address;
};

void PrintTo(const Name& n, std::ostream* os) {
    *os << n.name;
}

// This operator is outside the namespace of NetAddress, so the templates behind EXPECT_EQ would
// not find it; the test below therefore compares inside EXPECT_TRUE and prints host and port
// itself.
bool operator==(const NetAddress& a, const NetAddress& b) {
    return a.mode == b.mode && a.host == b.host && a.port == b.port;
}

using Mode = NetAddress::Mode;

const Name names[] = {
    {"an IPv4 address", "tcp://192.168.1.20:2000", true,
     NetAddress{Mode::raw, "192.168.1.20", 2000}},
    {"a host name with RFC 2217", "rfc2217://scope-server.local:3001", true,
     NetAddress{Mode::rfc2217, "scope-server.local", 3001}},
    {"an IPv6 address at the highest port", "tcp://[::1]:65535", true,
     NetAddress{Mode::raw, "::1", 65535}},
    {"an underscore and the lowest port", "rfc2217://my_board:1", true,
     NetAddress{Mode::rfc2217, "my_board", 1}},
    {"the scheme alone", "tcp://", true, std::nullopt},
    {"no port", "tcp://host", true, std::nullopt},
    {"an empty port", "tcp://host:", true, std::nullopt},
    {"no host", "tcp://:2000", true, std::nullopt},
    {"port 0", "tcp://host:0", true, std::nullopt},
    {"a port above 65535", "tcp://host:65536", true, std::nullopt},
    {"a path after the port", "tcp://host:2000/", true, std::nullopt},
    {"a letter in the port", "tcp://host:20x0", true, std::nullopt},
    {"a space in the host", "tcp://ho st:2000", true, std::nullopt},
    {"IPv6 without the colon before the port", "tcp://[::1]2000", true, std::nullopt},
    {"empty brackets", "tcp://[]:2000", true, std::nullopt},
    {"six digits of port", "rfc2217://host:123456", true, std::nullopt},
    {"the scheme in capitals", "TCP://host:2000", false, std::nullopt},
    {"another scheme", "telnet://host:2000", false, std::nullopt},
    {"a device path", "/dev/ttyUSB0", false, std::nullopt},
    {"a COM name", "COM2", false, std::nullopt},
};

class NetworkNames : public ::testing::TestWithParam<Name> {};

TEST_P(NetworkNames, AreReadStrictly) {
    const Name& n = GetParam();
    EXPECT_EQ(isnetworkname(n.text), n.network);
    const std::optional<NetAddress> got = parsenetaddress(n.text);
    EXPECT_EQ(got.has_value(), n.address.has_value());
    // Both sides must hold an address before they are dereferenced; if only one does, the check
    // above has already reported it.
    if (got && n.address) {
        EXPECT_TRUE(*got == *n.address) << got->host << " " << got->port;
    }
}

INSTANTIATE_TEST_SUITE_P(Typed, NetworkNames, ::testing::ValuesIn(names),
                         testsupport::PrintedName());

} // namespace
