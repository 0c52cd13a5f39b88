// The Telnet codec: every data byte through escaping and decoding, commands parsed apart at
// every split of the stream, and the client's answers to option negotiation.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "casename.h"
#include "telnetcodec.h"

namespace {

using namespace quindle::telnet;
using Kind = Event::Kind;

// Data, events, and the data that came before each event, from one decoding.
struct Decoded {
    Bytes data;
    std::vector<Event> events;
    bool operator==(const Decoded&) const = default;
};

// Decodes the stream in chunks that end at the given positions, ascending.
Decoded decodesplit(const Bytes& wire, const std::vector<std::size_t>& cuts) {
    Decoder d;
    Decoded out;
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        d.feed(wire.data() + at, cut - at, out.data, out.events);
        at = cut;
    }
    d.feed(wire.data() + at, wire.size() - at, out.data, out.events);
    return out;
}

Decoded decodewhole(const Bytes& wire) {
    return decodesplit(wire, {});
}

Bytes escaped(const Bytes& data) {
    Bytes out;
    appendescaped(out, data.data(), data.size());
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes everybyte() {
    Bytes b(256);
    for (int i = 0; i < 256; ++i)
        b[std::size_t(i)] = std::uint8_t(i);
    return b;
}

TEST(TelnetData, EveryByteValueComesBackAsItselfAndOnly255IsDoubled) {
    for (int value = 0; value < 256; ++value) {
        SCOPED_TRACE(value);
        const Bytes data{std::uint8_t(value), 'x', std::uint8_t(value), std::uint8_t(value)};
        const Bytes wire = escaped(data);
        EXPECT_EQ(wire.size(), value == 255 ? 7u : 4u);
        const Decoded back = decodewhole(wire);
        EXPECT_EQ(back.data, data);
        EXPECT_TRUE(back.events.empty());
    }
}

// Random data over every value, with runs of 255 as a full-scale trace brings them, through
// chunks of every size from 1 to 7 bytes.
TEST(TelnetData, RandomDataWithRunsOf255SurvivesEveryChunkSize) {
    std::mt19937 random(2217);
    Bytes data = everybyte();
    for (int i = 0; i < 3000; ++i)
        data.push_back(random() % 4 == 0 ? 255 : std::uint8_t(random()));
    const Bytes wire = escaped(data);
    for (std::size_t size = 1; size <= 7; ++size) {
        SCOPED_TRACE(size);
        std::vector<std::size_t> cuts;
        for (std::size_t at = size; at < wire.size(); at += size)
            cuts.push_back(at);
        const Decoded back = decodesplit(wire, cuts);
        EXPECT_EQ(back.data, data);
        EXPECT_TRUE(back.events.empty());
    }
}

// A stream as a server sends it: its opening negotiations, data with 255 in it, a
// subnegotiation whose data holds SE (240) and a doubled 255, plain commands, and data again.
struct Stream {
    const char* name;
    Bytes wire;
    Decoded want;
};

void PrintTo(const Stream& s, std::ostream* os) {
    *os << s.name;
}

const std::vector<Stream>& streams() {
    static const std::vector<Stream> all = {
        {"negotiation between data",
         concat({{'a', IAC, IAC, 'b'}, {IAC, DO, OPT_COMPORT}, {'c', IAC, IAC}}),
         {{'a', 255, 'b', 'c', 255}, {{Kind::negotiation, DO, OPT_COMPORT, {}}}}},
        {"ser2net's opening",
         concat({{IAC, WILL, OPT_SGA, IAC, DO, OPT_SGA, IAC, WILL, OPT_ECHO, IAC, DONT, OPT_ECHO},
                 {IAC, DO, OPT_BINARY, IAC, WILL, OPT_BINARY, IAC, DO, OPT_COMPORT},
                 {'I', IAC, IAC}}),
         {{'I', 255},
          {{Kind::negotiation, WILL, OPT_SGA, {}},
           {Kind::negotiation, DO, OPT_SGA, {}},
           {Kind::negotiation, WILL, OPT_ECHO, {}},
           {Kind::negotiation, DONT, OPT_ECHO, {}},
           {Kind::negotiation, DO, OPT_BINARY, {}},
           {Kind::negotiation, WILL, OPT_BINARY, {}},
           {Kind::negotiation, DO, OPT_COMPORT, {}}}}},
        {"subnegotiation with SE and a doubled 255 in its data",
         concat({{1, 2}, {IAC, SB, OPT_COMPORT, 101, 0, SE, IAC, IAC, 0, IAC, SE}, {3}}),
         {{1, 2, 3}, {{Kind::subnegotiation, SB, OPT_COMPORT, {101, 0, SE, 255, 0}}}}},
        {"baud rate reply of 19200",
         {IAC, SB, OPT_COMPORT, 101, 0, 0, 0x4B, 0, IAC, SE},
         {{}, {{Kind::subnegotiation, SB, OPT_COMPORT, {101, 0, 0, 0x4B, 0}}}}},
        {"plain commands and a stray SE",
         {'x', IAC, NOP, 'y', IAC, GA, IAC, DM, IAC, SE, 'z'},
         {{'x', 'y', 'z'},
          {{Kind::command, NOP, 0, {}},
           {Kind::command, GA, 0, {}},
           {Kind::command, DM, 0, {}},
           {Kind::command, SE, 0, {}}}}},
        {"a command that cuts a subnegotiation short",
         {IAC, SB, OPT_COMPORT, 105, IAC, WILL, OPT_BINARY, 'd'},
         {{'d'}, {{Kind::negotiation, WILL, OPT_BINARY, {}}}}},
        {"data bytes that look like commands",
         {SE, NOP, SB, WILL, WONT, DO, DONT, IAC, IAC},
         {{SE, NOP, SB, WILL, WONT, DO, DONT, 255}, {}}},
        {"empty subnegotiation",
         {IAC, SB, OPT_COMPORT, IAC, SE},
         {{}, {{Kind::subnegotiation, SB, OPT_COMPORT, {}}}}},
    };
    return all;
}

class TelnetStream : public ::testing::TestWithParam<Stream> {};

TEST_P(TelnetStream, ParsesAlikeWholeAndSplitAtEveryPosition) {
    const Stream& s = GetParam();
    EXPECT_EQ(decodewhole(s.wire), s.want);
    for (std::size_t cut = 1; cut < s.wire.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(decodesplit(s.wire, {cut}), s.want);
    }
    // Every pair of cuts, so that a command is also split into three.
    for (std::size_t a = 1; a < s.wire.size(); ++a)
        for (std::size_t b = a + 1; b < s.wire.size(); ++b)
            ASSERT_EQ(decodesplit(s.wire, {a, b}), s.want) << "cuts at " << a << " and " << b;
    std::vector<std::size_t> eachbyte;
    for (std::size_t cut = 1; cut < s.wire.size(); ++cut)
        eachbyte.push_back(cut);
    EXPECT_EQ(decodesplit(s.wire, eachbyte), s.want);
}

INSTANTIATE_TEST_SUITE_P(Server, TelnetStream, ::testing::ValuesIn(streams()),
                         quindle::testsupport::PrintedName());

// The whole table at once: one stream made of every case, each byte value of data between
// them, decoded at every split, gives every case's data and events in order.
TEST(TelnetStreams, AllCasesInOneStreamSplitAnywhere) {
    Bytes wire;
    Decoded want;
    for (const Stream& s : streams()) {
        // The case that cuts a subnegotiation short leaves the decoder in data; the others end
        // cleanly, so cases may follow one another.
        wire.insert(wire.end(), s.wire.begin(), s.wire.end());
        want.data.insert(want.data.end(), s.want.data.begin(), s.want.data.end());
        want.events.insert(want.events.end(), s.want.events.begin(), s.want.events.end());
        const Bytes data = everybyte();
        const Bytes e = escaped(data);
        wire.insert(wire.end(), e.begin(), e.end());
        want.data.insert(want.data.end(), data.begin(), data.end());
    }
    for (std::size_t cut = 1; cut < wire.size(); ++cut)
        ASSERT_EQ(decodesplit(wire, {cut}), want) << "cut at " << cut;
}

TEST(TelnetStreams, ALongSubnegotiationIsCutAtItsLimitAndTheDataAfterItKept) {
    Bytes wire{IAC, SB, OPT_COMPORT};
    wire.insert(wire.end(), 1000, 'q');
    wire.insert(wire.end(), {IAC, SE, 'a', 'b'});
    const Decoded back = decodewhole(wire);
    EXPECT_EQ(back.data, (Bytes{'a', 'b'}));
    ASSERT_EQ(back.events.size(), 1u);
    EXPECT_EQ(back.events[0].data, Bytes(Decoder::subnegotiationlimit, 'q'));
}

TEST(TelnetStreams, AResetForgetsACommandCutOffByTheEndOfAStream) {
    Decoder d;
    Decoded out;
    const Bytes cut{'a', IAC, SB, OPT_COMPORT, 1};
    d.feed(cut.data(), cut.size(), out.data, out.events);
    d.reset();
    const Bytes next{'b', 'c'};
    d.feed(next.data(), next.size(), out.data, out.events);
    EXPECT_EQ(out.data, (Bytes{'a', 'b', 'c'}));
    EXPECT_TRUE(out.events.empty());
}

TEST(TelnetEncoding, NegotiationsAndSubnegotiationsOnTheWire) {
    EXPECT_EQ(negotiation(WILL, OPT_COMPORT), (Bytes{IAC, WILL, 44}));
    EXPECT_EQ(subnegotiation(OPT_COMPORT, {1, 0, 0, 0x4B, 0}),
              (Bytes{IAC, SB, 44, 1, 0, 0, 0x4B, 0, IAC, SE}));
    EXPECT_EQ(subnegotiation(OPT_COMPORT, {1, 0, 0xFF, 0xFF, 0xFF}),
              (Bytes{IAC, SB, 44, 1, 0, 255, 255, 255, 255, 255, 255, IAC, SE}));
    // What the encoder writes, the decoder reads back.
    const Bytes payload{5, 255, SE, 255};
    const Decoded back = decodewhole(subnegotiation(OPT_COMPORT, payload));
    ASSERT_EQ(back.events.size(), 1u);
    EXPECT_EQ(back.events[0].data, payload);
}

// One server negotiation after the client's opening: the answer, and the states afterwards.
struct Answer {
    const char* name;
    std::vector<Bytes> server; // the negotiations before the one looked at, each IAC verb option
    std::uint8_t verb, option;
    Bytes reply;
    bool local, remote, refused; // of option, afterwards
};

void PrintTo(const Answer& a, std::ostream* os) {
    *os << a.name;
}

const Answer answers[] = {
    {"DO COM port after the offer agrees quietly", {}, DO, OPT_COMPORT, {}, true, false, false},
    {"DONT COM port after the offer is a refusal", {}, DONT, OPT_COMPORT, {}, false, false, true},
    {"DO binary after the offer agrees quietly", {}, DO, OPT_BINARY, {}, true, false, false},
    {"WILL binary after the request agrees quietly", {}, WILL, OPT_BINARY, {}, false, true, false},
    {"WILL echo is refused", {}, WILL, OPT_ECHO, {IAC, DONT, OPT_ECHO}, false, false, false},
    {"DO echo is refused", {}, DO, OPT_ECHO, {IAC, WONT, OPT_ECHO}, false, false, false},
    {"DONT echo changes nothing and is not answered", {}, DONT, OPT_ECHO, {}, false, false, false},
    {"WONT echo changes nothing and is not answered", {}, WONT, OPT_ECHO, {}, false, false, false},
    {"DO suppress go-ahead again is not answered",
     {{IAC, DO, OPT_SGA}},
     DO,
     OPT_SGA,
     {},
     true,
     false,
     false},
    {"DONT binary once agreed is answered WONT",
     {{IAC, DO, OPT_BINARY}},
     DONT,
     OPT_BINARY,
     {IAC, WONT, OPT_BINARY},
     false,
     false,
     false},
    {"WONT binary once agreed is answered DONT",
     {{IAC, WILL, OPT_BINARY}},
     WONT,
     OPT_BINARY,
     {IAC, DONT, OPT_BINARY},
     false,
     false,
     false},
    {"WILL binary again after its WONT is asked for again",
     {{IAC, WILL, OPT_BINARY}, {IAC, WONT, OPT_BINARY}},
     WILL,
     OPT_BINARY,
     {IAC, DO, OPT_BINARY},
     false,
     true,
     false},
    {"DO COM port after a refusal agrees and says so",
     {{IAC, DONT, OPT_COMPORT}},
     DO,
     OPT_COMPORT,
     {IAC, WILL, OPT_COMPORT},
     true,
     false,
     false},
    {"WILL COM port from the server is refused",
     {},
     WILL,
     OPT_COMPORT,
     {IAC, DONT, OPT_COMPORT},
     false,
     false,
     false},
};

class TelnetNegotiation : public ::testing::TestWithParam<Answer> {};

TEST_P(TelnetNegotiation, AnswersAsTheStateRequires) {
    const Answer& a = GetParam();
    Negotiator n;
    n.start(true);
    for (const Bytes& b : a.server)
        n.answer(b[1], b[2]);
    EXPECT_EQ(n.answer(a.verb, a.option), a.reply);
    EXPECT_EQ(n.local(a.option), a.local);
    EXPECT_EQ(n.remote(a.option), a.remote);
    EXPECT_EQ(n.refusedlocal(a.option), a.refused);
}

INSTANTIATE_TEST_SUITE_P(Client, TelnetNegotiation, ::testing::ValuesIn(answers),
                         quindle::testsupport::PrintedName());

TEST(TelnetNegotiationStart, OffersBinaryAndNoGoAheadBothWaysAndTheComPortOptionWhenAsked) {
    Negotiator n;
    EXPECT_EQ(n.start(true), (Bytes{IAC, WILL, OPT_BINARY, IAC, DO, OPT_BINARY, IAC, WILL, OPT_SGA,
                                    IAC, DO, OPT_SGA, IAC, WILL, OPT_COMPORT}));
    Negotiator plain;
    EXPECT_EQ(plain.start(false), (Bytes{IAC, WILL, OPT_BINARY, IAC, DO, OPT_BINARY, IAC, WILL,
                                         OPT_SGA, IAC, DO, OPT_SGA}));
    // Without line settings the COM port option is refused like any other.
    EXPECT_EQ(plain.answer(DO, OPT_COMPORT), (Bytes{IAC, WONT, OPT_COMPORT}));
}

// Two clients' worth of answers fed back as the server would: the exchange dies out.
TEST(TelnetNegotiationStart, AServerThatEchoesEveryAnswerBackGetsNoEndlessReplies) {
    Negotiator n;
    n.start(true);
    std::vector<Bytes> pending = {
        {IAC, WILL, OPT_ECHO}, {IAC, DO, OPT_ECHO}, {IAC, DONT, OPT_BINARY}, {IAC, WONT, OPT_SGA}};
    int rounds = 0;
    while (!pending.empty() && rounds < 10) {
        std::vector<Bytes> next;
        for (const Bytes& b : pending) {
            const Bytes reply = n.answer(b[1], b[2]);
            // The server takes the refusal as said and confirms it with the same verb.
            if (!reply.empty())
                next.push_back(reply);
        }
        pending = next;
        ++rounds;
    }
    EXPECT_TRUE(pending.empty()) << "still answering after " << rounds << " rounds";
}

} // namespace
