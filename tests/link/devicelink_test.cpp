// The receive decoder and the idle reply, driven through a recording window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicelink.h"

namespace {

using quindle::Lamp;

class FakePort : public quindle::TCommPortDriverBase {
public:
    bool open() override { return opened = true; }
    void close() override { opened = false; }
    bool isopen() const override { return opened; }
    std::int32_t send(const void* p, std::int32_t n) override {
        ++sends;
        if (stalled || room == 0)
            return 0; // the output has no room: nothing written
        if (room > 0)
            --room;
        const auto* b = static_cast<const std::uint8_t*>(p);
        sent.insert(sent.end(), b, b + n);
        return n;
    }
    bool opened = true, stalled = false;
    int room = -1; // sends taken before the output stalls; -1 takes every one
    std::vector<std::uint8_t> sent;
    int sends = 0;
};

// Records what the decoder shows, in order, as one text per event.
class RecordingLink : public quindle::TDeviceLink {
public:
    void Timer() override {
        events.push_back("timer");
        frames.emplace_back(samples.begin(), samples.end());
        EXPECT_EQ(samplecount, 0);
        EXPECT_EQ(rxstate, 0);
    }
    quindle::TCommPortDriverBase& commport() override { return port; }
    void setlamp(Lamp lamp, bool shown) override {
        lamps[int(lamp)] = shown;
        ++lampcalls;
    }
    void setstatustext(std::string_view text) override {
        status = text;
        events.push_back("status " + status + lampstring());
    }
    void setleveltext(std::string_view text) override { level = text; }
    void setvoltstext(std::string_view text) override {
        volts = text;
        events.push_back("idle " + level + " " + volts + " sent " +
                         std::to_string(port.sent.size()));
    }
    std::string decimalseparator() const override { return separator; }
    void replysent(const std::uint8_t* data, std::int32_t size) override {
        replies.emplace_back(data, data + size);
    }

    std::string lampstring() const {
        return std::string(" ") + (lamps[0] ? 'P' : '-') + (lamps[1] ? 'T' : '-') +
               (lamps[2] ? 'R' : '-');
    }

    FakePort port;
    bool lamps[3] = {false, false, false};
    int lampcalls = 0;
    std::string status = "Waiting ...", level = "127", volts = "127", separator = ".";
    std::vector<std::string> events;
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::vector<std::uint8_t>> replies;
};

std::vector<std::uint8_t> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

void append(std::vector<std::uint8_t>& v, const std::vector<std::uint8_t>& more) {
    v.insert(v.end(), more.begin(), more.end());
}

std::vector<std::uint8_t> frame(std::uint8_t first) {
    std::vector<std::uint8_t> f{'R'};
    for (int i = 0; i < 240; ++i)
        f.push_back(std::uint8_t(first + i));
    return f;
}

// A stream with every letter, noise, two frames and idle reports whose levels are letter codes.
std::vector<std::uint8_t> mixedstream() {
    std::vector<std::uint8_t> s = bytes("G\r\n");
    append(s, {'I', 0x7F, 'P', 'T'});
    append(s, frame(0));
    append(s, {'F', 'I', 'R', 'x', 'P'});
    append(s, frame(0x49));
    append(s, {'F', 'I', 0x00, 'I', 0xFF, 'T', 0x00});
    return s;
}

struct Outcome {
    std::vector<std::string> events;
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::uint8_t> sent;
    std::int32_t rxstate, samplecount, triglevel;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome feed(const std::vector<std::uint8_t>& stream, const std::vector<std::size_t>& cuts) {
    RecordingLink link;
    link.vrange = 1;
    link.timebase = 3;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        link.CommPortDriverReceiveData(&link.port, stream.data() + from, std::int32_t(cut - from));
        EXPECT_GE(link.rxstate, 0);
        EXPECT_LE(link.rxstate, 5);
        EXPECT_GE(link.samplecount, 0);
        EXPECT_LE(link.samplecount, 239);
        from = cut;
    }
    link.CommPortDriverReceiveData(&link.port, stream.data() + from,
                                   std::int32_t(stream.size() - from));
    return {link.events,  link.frames,      link.port.sent,
            link.rxstate, link.samplecount, link.triglevel};
}

TEST(Decoder, OneChunkShowsStatusesInOrderAndDrawsTwoFrames) {
    const Outcome whole = feed(mixedstream(), {});
    const std::vector<std::string> expected{
        "status Idle... ---",
        "idle 127 2.49V sent 0",
        "status Pre-Triggering... P--",
        "status Triggering... -T-",
        "status Running... --R",
        "timer",
        "status Waiting... --R",
        "status Idle... ---",
        // 'R' is the trigger level of that report; 'x' is noise; "P" shows with the next 'R'.
        "idle 82 1.61V sent 2",
        "status Pre-Triggering... P--",
        "status Running... --R",
        "timer",
        "status Waiting... --R",
        "status Idle... ---",
        "idle 0 0.00V sent 4",
        "idle 255 5.00V sent 6",
        "status Triggering... -T-",
    };
    EXPECT_EQ(whole.events, expected);
    ASSERT_EQ(whole.frames.size(), 2u);
    for (int i = 0; i < 240; ++i) {
        EXPECT_EQ(whole.frames[0][i], std::uint8_t(i));
        EXPECT_EQ(whole.frames[1][i], std::uint8_t(0x49 + i));
    }
    EXPECT_EQ(whole.sent, (std::vector<std::uint8_t>{1, 3, 1, 3, 1, 3, 1, 3}));
    EXPECT_EQ(whole.rxstate, 0);
    EXPECT_EQ(whole.samplecount, 0);
    EXPECT_EQ(whole.triglevel, 255);
}

TEST(Decoder, EverySplitPointGivesTheSameOutcome) {
    const auto stream = mixedstream();
    const Outcome whole = feed(stream, {});
    for (std::size_t cut = 1; cut < stream.size(); ++cut)
        ASSERT_EQ(feed(stream, {cut}), whole) << "split at " << cut;
    std::vector<std::size_t> everybyte;
    for (std::size_t cut = 1; cut < stream.size(); ++cut)
        everybyte.push_back(cut);
    EXPECT_EQ(feed(stream, everybyte), whole);
    // Chunks of a few odd sizes, as a port delivers them.
    for (std::size_t size : {2u, 3u, 7u, 64u, 241u}) {
        std::vector<std::size_t> cuts;
        for (std::size_t c = size; c < stream.size(); c += size)
            cuts.push_back(c);
        EXPECT_EQ(feed(stream, cuts), whole) << "chunks of " << size;
    }
}

TEST(Decoder, StatusOfALetterShowsOnlyWithTheNextByte) {
    RecordingLink link;
    const std::uint8_t i = 'I', level = 0x7F, f = 'F', noise = 'G';
    link.CommPortDriverReceiveData(nullptr, &i, 1);
    EXPECT_TRUE(link.events.empty());
    EXPECT_EQ(link.rxstate, 1);
    link.CommPortDriverReceiveData(nullptr, &level, 1);
    EXPECT_EQ(link.status, "Idle...");
    EXPECT_EQ(link.triglevel, 127);

    link.CommPortDriverReceiveData(nullptr, &f, 1);
    EXPECT_EQ(link.status, "Idle...");
    link.CommPortDriverReceiveData(nullptr, &noise, 1);
    EXPECT_EQ(link.status, "Waiting...");
    EXPECT_EQ(link.lampstring(), " --R");
    EXPECT_EQ(link.rxstate, 0);
}

TEST(Decoder, EveryByteOfAFrameIsDataAndTheRestIsDecodedAfterIt) {
    RecordingLink link;
    std::vector<std::uint8_t> s{'R'};
    s.insert(s.end(), 240, 0x49);
    // 10 more bytes: "P" shows with 'G', 'I' takes 0x01 as its level, the rest is noise.
    append(s, {'P', 'G', 'I', 0x01, 'i', 0x00, 0x0D, 'z', 'a', 0x80});
    link.CommPortDriverReceiveData(nullptr, s.data(), std::int32_t(s.size()));
    ASSERT_EQ(link.frames.size(), 1u);
    EXPECT_EQ(link.frames[0], std::vector<std::uint8_t>(240, 73));
    EXPECT_EQ(link.port.sends, 2);
    EXPECT_EQ(link.triglevel, 1);
    EXPECT_EQ(link.rxstate, 0);
}

TEST(Decoder, NoiseAndEmptyChunksChangeNothing) {
    RecordingLink link;
    const std::uint8_t noise[] = {'G', 'i', 0x00, 0x0D, 0xFF, 'p'};
    link.CommPortDriverReceiveData(nullptr, noise, sizeof noise);
    link.CommPortDriverReceiveData(nullptr, noise, 0);
    link.CommPortDriverReceiveData(nullptr, noise, -5);
    link.CommPortDriverReceiveData(nullptr, nullptr, 10);
    EXPECT_EQ(link.rxstate, 0);
    EXPECT_TRUE(link.events.empty());
    EXPECT_EQ(link.lampcalls, 0);
}

TEST(Decoder, TheRunningStatusIsSetOnceAFrameNotOnceASample) {
    RecordingLink link;
    const auto f = frame(0);
    link.CommPortDriverReceiveData(nullptr, f.data(), std::int32_t(f.size()));
    EXPECT_EQ(link.lampcalls, 3);
    link.CommPortDriverReceiveData(nullptr, f.data(), std::int32_t(f.size()));
    EXPECT_EQ(link.lampcalls, 3);
}

TEST(Decoder, TheBufferKeepsThePreviousFrameBeyondTheSamplesReceived) {
    RecordingLink link;
    const auto first = frame(0);
    link.CommPortDriverReceiveData(nullptr, first.data(), std::int32_t(first.size()));
    const std::uint8_t part[] = {'R', 200, 201, 202};
    link.CommPortDriverReceiveData(nullptr, part, sizeof part);
    EXPECT_EQ(link.samplecount, 3);
    EXPECT_EQ(link.samples[0], 200);
    EXPECT_EQ(link.samples[2], 202);
    EXPECT_EQ(link.samples[3], 3);
    EXPECT_EQ(link.samples[239], 239);
}

struct ReplyCase {
    std::uint8_t level;
    std::int32_t vrange, timebase;
    const char* leveltext;
    const char* volts;
};

class IdleReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(IdleReply, ShowsTheReadoutsAndSendsBothIndices) {
    const ReplyCase c = GetParam();
    RecordingLink link;
    link.vrange = c.vrange;
    link.timebase = c.timebase;
    link.samplecount = 17;
    const std::uint8_t report[] = {'I', c.level};
    link.CommPortDriverReceiveData(nullptr, report, 2);
    EXPECT_EQ(link.level, c.leveltext);
    EXPECT_EQ(link.volts, c.volts);
    EXPECT_EQ(link.triglevel, c.level);
    EXPECT_EQ(link.port.sent,
              (std::vector<std::uint8_t>{std::uint8_t(c.vrange), std::uint8_t(c.timebase)}));
    EXPECT_EQ(link.port.sends, 2); // one byte per send
    EXPECT_EQ(link.samplecount, 0);
    EXPECT_EQ(link.rxstate, 0);
}

INSTANTIATE_TEST_SUITE_P(Reports, IdleReply,
                         ::testing::Values(ReplyCase{0x7F, 1, 3, "127", "2.49V"},
                                           ReplyCase{0xFF, 3, 6, "255", "20.00V"},
                                           ReplyCase{0x00, 0, 0, "0", "0.00V"},
                                           ReplyCase{0x00, 3, 2, "0", "0.00V"},
                                           ReplyCase{200, 2, 5, "200", "7.84V"}),
                         [](const auto& info) {
                             const ReplyCase& c = info.param;
                             return "level" + std::to_string(c.level) + "range" +
                                    std::to_string(c.vrange) + "timebase" +
                                    std::to_string(c.timebase);
                         });

TEST(IdleReply, ARangeChangedBetweenReportsShowsAtTheSecond) {
    RecordingLink link;
    link.vrange = 1;
    link.timebase = 3;
    const std::uint8_t report[] = {'I', 127};
    link.CommPortDriverReceiveData(nullptr, report, 2);
    link.vrange = 0;
    EXPECT_EQ(link.volts, "2.49V");
    link.CommPortDriverReceiveData(nullptr, report, 2);
    EXPECT_EQ(link.volts, "0.25V");
    EXPECT_EQ(link.port.sent, (std::vector<std::uint8_t>{1, 3, 0, 3}));
}

TEST(IdleReply, UsesTheWindowsDecimalSeparator) {
    RecordingLink link;
    link.vrange = 1;
    link.separator = ",";
    const std::uint8_t report[] = {'I', 127};
    link.CommPortDriverReceiveData(nullptr, report, 2);
    EXPECT_EQ(link.volts, "2,49V");
}

TEST(IdleReply, ARangeWithoutARowLeavesTheVoltsAndStillReplies) {
    RecordingLink link;
    link.vrange = 4;
    const std::uint8_t report[] = {'I', 9};
    link.CommPortDriverReceiveData(nullptr, report, 2);
    EXPECT_EQ(link.level, "9");
    EXPECT_EQ(link.volts, "127");
    EXPECT_EQ(link.port.sent.size(), 2u);
}

} // namespace

namespace {

void receive(RecordingLink& link, const std::vector<std::uint8_t>& b) {
    link.CommPortDriverReceiveData(nullptr, b.data(), std::int32_t(b.size()));
}

} // namespace

// A reply whose range byte cannot be written is not sent at all: a lone timebase byte would be
// taken for a range by a board that pairs the bytes.
TEST(IdleReply, GoesOutWholeOrNotAtAll) {
    RecordingLink link;
    link.vrange = 2;
    link.timebase = 5;
    link.port.stalled = true;
    receive(link, bytes("I\x10"));
    EXPECT_EQ(link.port.sends, 1);
    EXPECT_TRUE(link.port.sent.empty());
    link.port.stalled = false;
    receive(link, bytes("I\x10"));
    EXPECT_EQ(link.port.sent, (std::vector<std::uint8_t>{2, 5}));
}

// The window is told of each reply as far as the port took it: nothing when the range byte
// stalls, the range alone when the timebase byte does.
TEST(IdleReply, TellsTheWindowTheBytesThePortTook) {
    using Replies = std::vector<std::vector<std::uint8_t>>;
    struct Row {
        const char* what;
        int room;
        Replies told;
    };
    const Row rows[] = {
        {"no room", 0, {}},
        {"room for the range", 1, {{2}}},
        {"room for both", 2, {{2, 5}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RecordingLink link;
        link.vrange = 2;
        link.timebase = 5;
        link.port.room = row.room;
        receive(link, bytes("I\x10"));
        EXPECT_EQ(link.replies, row.told);
        std::vector<std::uint8_t> joined;
        for (const auto& r : link.replies)
            joined.insert(joined.end(), r.begin(), r.end());
        EXPECT_EQ(joined, link.port.sent);
        // Every later reply is told once, whole.
        link.port.room = -1;
        link.timebase = 6;
        receive(link, bytes("I\x11"));
        ASSERT_EQ(link.replies.size(), row.told.size() + 1);
        EXPECT_EQ(link.replies.back(), (std::vector<std::uint8_t>{2, 6}));
    }
}

// A frame carries the settings of the last reply sent before its "R", not those of the track
// bars when it is drawn; the start values before the first reply.
TEST(Decoder, AFrameKeepsTheSettingsTheBoardWasLastSent) {
    RecordingLink link;
    link.vrange = 1;
    link.timebase = 3;
    std::vector<std::uint8_t> stream = frame(0);
    stream.pop_back();
    receive(link, stream);
    EXPECT_EQ(link.capturevrange(), 1);
    EXPECT_EQ(link.capturetimebase(), 3);
    link.vrange = 0; // the user moves the bars in the middle of the frame
    link.timebase = 6;
    receive(link, {0});
    EXPECT_EQ(link.frames.size(), 1u);
    EXPECT_EQ(link.capturevrange(), 1);
    EXPECT_EQ(link.capturetimebase(), 3);

    receive(link, bytes("I\x7f"));
    link.vrange = 3; // moved after the reply: the board still captures with 0 / 6
    link.timebase = 2;
    receive(link, frame(0));
    EXPECT_EQ(link.capturevrange(), 0);
    EXPECT_EQ(link.capturetimebase(), 6);

    link.port.stalled = true; // a reply that did not go out changes nothing
    receive(link, bytes("I\x7f"));
    receive(link, frame(0));
    EXPECT_EQ(link.capturevrange(), 0);
    EXPECT_EQ(link.capturetimebase(), 6);
}

// A new stream after any cut of the old one: the first idle report is answered and the next
// frame is drawn whole, whatever the old stream left half decoded (an 'I' without its level,
// a frame in the middle, a letter whose status waits for the next byte).
TEST(Decoder, ARestartAnswersTheFirstReportAndDrawsTheNextFrameAfterEveryCut) {
    const std::vector<std::uint8_t> old = mixedstream();
    std::vector<std::uint8_t> fresh = bytes("I\x40");
    append(fresh, frame(0x20));
    for (std::size_t cut = 0; cut <= old.size(); ++cut) {
        SCOPED_TRACE(cut);
        RecordingLink link;
        link.vrange = 2;
        link.timebase = 4;
        link.CommPortDriverReceiveData(nullptr, old.data(), std::int32_t(cut));
        const std::size_t sent = link.port.sent.size(), frames = link.frames.size();
        link.restart();
        EXPECT_EQ(link.rxstate, 0);
        EXPECT_EQ(link.samplecount, 0);
        receive(link, bytes("I\x40"));
        ASSERT_EQ(link.port.sent.size(), sent + 2) << "the report was not answered";
        EXPECT_EQ(link.port.sent[sent], 2);
        EXPECT_EQ(link.port.sent[sent + 1], 4);
        EXPECT_EQ(link.triglevel, 0x40);
        receive(link, frame(0x20));
        ASSERT_EQ(link.frames.size(), frames + 1);
        for (int i = 0; i < 240; ++i)
            ASSERT_EQ(link.frames.back()[std::size_t(i)], std::uint8_t(0x20 + i)) << i;
        EXPECT_EQ(link.capturevrange(), 2) << "the frame has the settings of the new reply";
        EXPECT_EQ(link.capturetimebase(), 4);
    }
}

// Without a restart the stream goes on as one, however long the pause: a frame cut between
// two chunks is completed by the next, and its bytes are never read as letters.
TEST(Decoder, WithoutARestartACutFrameIsCompletedByTheNextChunk) {
    RecordingLink link;
    const std::vector<std::uint8_t> f = frame(0);
    receive(link, {f.begin(), f.begin() + 101});
    receive(link, bytes("I\x40"));
    EXPECT_TRUE(link.port.sent.empty()) << "the report's bytes are samples of the frame";
    EXPECT_EQ(link.samplecount, 102);
}
