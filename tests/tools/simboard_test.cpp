// quindle-simboard as the PC sees it: the bytes on its pseudo-terminal, its log, its exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "acquisition.h"
#include "recordingreader.h"
#include "simboardprocess.h"
#include "testsignal.h"

// The environment handed on to the sleep program that one test spawns; POSIX leaves its
// declaration to the program.
extern char** environ;

namespace quindle::simboard::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t I = 'I', P = 'P', T = 'T', R = 'R', F = 'F';
constexpr std::size_t framebytes = 3 + framesamples + 1; // "P", "T", "R", samples, "F"

const Bytes idle127{I, 127};

// Cuts off the three letters before the samples and the "F" after them. The frame must be whole:
// with fewer than four bytes the two ends would cross.
Bytes samplesof(const Bytes& frame) {
    return Bytes(frame.begin() + 3, frame.end() - 1);
}

// Builds the frame with captureframe, the function the tests share with the simulator's library,
// so a comparison checks the settings used and the bytes on the line. The shape of the signal is
// checked by number in the tests of levels and of the trigger.
Bytes expectedframe(const SignalSettings& signal, int vrange, int timebase, int trigger) {
    const Frame f = captureframe(signal, vrange, timebase, std::uint8_t(trigger));
    Bytes bytes(framebytes);
    bytes[0] = P;
    bytes[1] = T;
    bytes[2] = R;
    std::copy(f.begin(), f.end(), bytes.begin() + 3);
    bytes.back() = F;
    return bytes;
}

// Compares whole lines: "drop 2" is not found in a line that merely starts with it.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines in this order, others allowed between them.
bool inorder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    auto at = lines.begin();
    for (const auto& w : wanted) {
        at = std::find(at, lines.end(), w);
        if (at == lines.end())
            return false;
        // Steps past the match, so a line wanted twice must be there twice. Three "idle 127" in
        // the wanted list need three such lines in the log.
        ++at;
    }
    return true;
}

// Gives a test its own directory and starts the simulator in it. A test normally reads an idle
// report, writes a reply of two indices, reads the frame, then ends the board and looks at its
// log, its messages and its exit status.
class SimBoard : public ::testing::Test {
protected:
    // For tests that need the path line themselves or expect the program to refuse its arguments:
    // nothing is read from stdout here.
    std::unique_ptr<SimBoardProcess> start(std::vector<std::string> args) {
        auto board = std::make_unique<SimBoardProcess>(args, dir / "stderr.txt");
        // A failed start is noted without leaving the function, since gtest's fatal checks work
        // only in functions that return void.
        EXPECT_GT(board->pid(), 0);
        return board;
    }
    // Uses up the path line of stdout by connecting, so a test that compares the path must call
    // start() and read the line itself.
    std::unique_ptr<SimBoardProcess> connected(std::vector<std::string> args) {
        auto board = start(std::move(args));
        EXPECT_TRUE(board->connect());
        return board;
    }
    std::string logpath() const { return (dir / "log.txt").string(); }
    // Reads the file again at every call, so the log can also be looked at while the board is
    // still running.
    std::vector<std::string> log() const { return readlines(dir / "log.txt"); }

    // A member of the fixture, so it outlives the boards, which are locals of the test bodies: a
    // process is gone before its files are removed.
    ScratchDir dir;
};

TEST_F(SimBoard, IdleReportThenFrameAfterTheReplyThenIdleAgain) {
    auto board = connected({"--flood", "--log", logpath()});
    // The idle report is "I" and the trigger level, which is 127 when no --trigger is given. It
    // must be read before the frame, or the next read would start in the wrong place.
    EXPECT_EQ(board->read(2), idle127);
    board->write({1, 3});
    EXPECT_EQ(board->read(framebytes), expectedframe({}, 1, 3, 127));
    EXPECT_EQ(board->read(2), idle127);

    board->signal(SIGTERM);
    EXPECT_EQ(board->wait(), 0);
    // The whole log is compared, not just the order of some lines, so an additional idle report or
    // a dropped one would fail here.
    EXPECT_EQ(log(), (std::vector<std::string>{"idle 127", "reply 1 3", "frame 1", "idle 127",
                                               "end signal"}));
    // Nothing was taken for a bad reply: the line passes the board's bytes without echo.
    EXPECT_EQ(board->stderrtext(), "");
}

TEST_F(SimBoard, FramesFollowTheRangeAndTimebaseOfEachReply) {
    SignalSettings signal;
    signal.waveform = Waveform::triangle;
    auto board = connected({"--flood", "--signal", "triangle", "--trigger", "140"});
    struct Reply {
        int vrange, timebase;
    };
    // Timebase 0 comes with ranges 0 and 3, the two whose levels are compared below. The other
    // pairs vary the range and timebase between neighbouring frames, so a setting left over from
    // the previous reply would show.
    const Reply replies[] = {{0, 0}, {3, 0}, {1, 2}, {2, 4}, {1, 1}, {1, 6}, {1, 3}};
    int low[4] = {}, high[4] = {};
    for (const Reply& r : replies) {
        // Reads the report that the next reply answers. A reply sent without one waiting would be
        // ignored as extra.
        ASSERT_EQ(board->read(2), (Bytes{I, 140}));
        board->write({std::uint8_t(r.vrange), std::uint8_t(r.timebase)});
        const Bytes frame = board->read(framebytes);
        // Stops the test on a short frame, so the samples taken from it below are known to be
        // complete.
        ASSERT_EQ(frame, expectedframe(signal, r.vrange, r.timebase, 140))
            << r.vrange << " " << r.timebase;
        const Bytes samples = samplesof(frame);
        auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
        if (r.timebase == 0) {
            low[r.vrange] = *lo;
            high[r.vrange] = *hi;
        }
    }
    // The 0.5..4.5 V signal lies above the 0.5 V range's full scale, clipped at the top; at
    // 20 V it is a small swing low on the screen.
    EXPECT_EQ(low[0], 255);
    EXPECT_EQ(high[0], 255);
    // At 20 V full scale, 0.5 V is 0.5 / 20 * 255, about 6, and the swing of 4 V is 4 / 20 * 255 =
    // 51. The tolerance of 1 allows for rounding and for samples that miss the exact peaks.
    EXPECT_NEAR(low[3], 6, 1);
    EXPECT_NEAR(high[3] - low[3], 51, 1);
}

TEST_F(SimBoard, FirstSampleSitsOnTheTriggerLevelOfARisingEdge) {
    for (const char* waveform : {"sine", "triangle", "sine2"}) {
        auto board = connected({"--flood", "--signal", waveform, "--trigger", "100"});
        ASSERT_EQ(board->read(2), (Bytes{I, 100})) << waveform;
        board->write({1, 0});
        const Bytes samples = samplesof(board->read(framebytes));
        ASSERT_EQ(samples.size(), std::size_t(framesamples));
        // The first sample may lie on the level or one step above it, as the signal can cross the
        // level between two samples.
        EXPECT_GE(samples[0], 100) << waveform;
        EXPECT_LE(samples[0], 101) << waveform;
        // Compares with the sample two further on, which gives the rising edge more room to climb
        // by a whole level than its direct neighbour would.
        EXPECT_GT(samples[2], samples[0]) << waveform;
    }
}

TEST_F(SimBoard, IdleReportIsRepeatedWhileNoReplyComes) {
    auto board = connected({"--flood", "--log", logpath()});
    ASSERT_EQ(board->read(2), idle127);
    for (int repeat = 0; repeat < 2; ++repeat) {
        // The clock starts after the previous report was read, so the measured gap can be a little
        // shorter than the board's own. The lower limit of 400 ms leaves room for that, and the 3
        // s of the read limit the wait from above.
        const auto before = Clock::now();
        EXPECT_EQ(board->read(2, 3s), idle127);
        EXPECT_GE(Clock::now() - before, 400ms);
    }
    // Answers the third report; the two before it were repeats of the same wait, so the log shows
    // a single reply and frame 1.
    board->write({2, 5});
    EXPECT_EQ(board->read(framebytes), expectedframe({}, 2, 5, 127));
    board->signal(SIGTERM);
    EXPECT_EQ(board->wait(), 0);
    EXPECT_TRUE(inorder(log(), {"idle 127", "idle 127", "idle 127", "reply 2 5", "frame 1"}));
    EXPECT_FALSE(contains(log(), "drop 2")); // every idle report was read
}

TEST_F(SimBoard, IdleReportsNobodyReadsAreDropped) {
    // Started without connecting, so nobody has the slave device open while the reports are sent.
    auto board = start({"--flood", "--log", logpath()});
    const std::string device = board->readpathline();
    ASSERT_FALSE(device.empty());
    std::this_thread::sleep_for(1300ms); // two idle reports go unread and are dropped
    ASSERT_TRUE(board->connectto(device));
    EXPECT_EQ(board->read(2), idle127);
    // The quiet time of 100 ms is well below the interval between reports, so the next regular
    // report does not arrive within it. Anything read here would be an old report.
    EXPECT_EQ(board->readrest(100ms), Bytes{}); // no pile of stale reports
    // Both drops show the same number 2, so it is not a running count. The third "idle 127" is the
    // report that was read above.
    EXPECT_TRUE(inorder(log(), {"idle 127", "drop 2", "idle 127", "drop 2", "idle 127"}));
}

TEST_F(SimBoard, BadRepliesAreReportedAndIgnored) {
    auto board = connected({"--flood", "--log", logpath()});
    ASSERT_EQ(board->read(2), idle127);
    // 200 is refused by itself, without waiting for a partner, so the 1 of the next write starts a
    // new pair.
    board->write({200});  // no range index
    board->write({1, 9}); // no timebase index
    board->write({2});    // alone
    // Lets the time for a second byte run out. Without the pause, 2 and the following 1 would form
    // the valid reply 2 1, and the 3 would be left over.
    std::this_thread::sleep_for(400ms);
    board->write({1, 3});
    // Skip the idle reports repeated meanwhile; the frame must carry the settings 1 3.
    Bytes got = board->read(1);
    // An idle report is taken as a pair, "I" and 127, until another byte comes. A read that times
    // out gives no bytes, which also ends the loop and then fails the check for "P".
    while (got == Bytes{I}) {
        ASSERT_EQ(board->read(1), Bytes{127});
        got = board->read(1);
    }
    ASSERT_EQ(got, Bytes{P});
    Bytes frame{P};
    // The "P" has been read already, so one byte less than a frame is left.
    const Bytes rest = board->read(framebytes - 1);
    frame.insert(frame.end(), rest.begin(), rest.end());
    EXPECT_EQ(frame, expectedframe({}, 1, 3, 127));

    // A second reply in the same write has no idle report to answer.
    ASSERT_EQ(board->read(2), idle127);
    // Two valid replies at once: 0 2 answers the waiting report and gives the frame, 3 6 is
    // ignored. The same 3 6 is accepted further down, after the next idle report has been read.
    board->write({0, 2, 3, 6});
    EXPECT_EQ(board->read(framebytes), expectedframe({}, 0, 2, 127));
    ASSERT_EQ(board->read(2), idle127);
    board->write({3, 6});
    EXPECT_EQ(board->read(framebytes), expectedframe({}, 3, 6, 127));

    board->signal(SIGTERM);
    EXPECT_EQ(board->wait(), 0);
    // The order shows which reply made which frame: "extra 3 6" stands before frame 2, which still
    // has the settings 0 2, and the later "reply 3 6" leads to frame 3.
    EXPECT_TRUE(inorder(log(), {"bad 200", "bad 1 9", "lone 2", "reply 1 3", "frame 1", "reply 0 2",
                                "extra 3 6", "frame 2", "reply 3 6", "frame 3"}));
    const std::string errors = board->stderrtext();
    EXPECT_NE(errors.find("ignored byte 200"), std::string::npos) << errors;
    EXPECT_NE(errors.find("ignored bytes 1 9"), std::string::npos) << errors;
    EXPECT_NE(errors.find("ignored byte 2"), std::string::npos) << errors;
    EXPECT_NE(errors.find("ignored reply 3 6"), std::string::npos) << errors;
}

// Answers idle reports until the board has sent `frames` frames; returns every byte received.
Bytes playsession(SimBoardProcess& board, int frames) {
    Bytes all;
    int sent = 0;
    int replies = 0;
    while (sent < frames) {
        // Reads byte by byte, since with --noise an unknown number of bytes can come before an
        // idle report. Noise, "P" and "T" are merely stored.
        const Bytes b = board.read(1, 5s);
        if (b.empty())
            break;
        all.push_back(b[0]);
        if (b[0] == I) {
            const Bytes level = board.read(1);
            all.insert(all.end(), level.begin(), level.end());
            // The remainders keep the indices valid, 0 to 3 and 0 to 6, and change the settings
            // from reply to reply: 0 0, 1 1, 2 2 for the first three.
            board.write({std::uint8_t(replies % 4), std::uint8_t(replies % 7)});
            ++replies;
        } else if (b[0] == R) {
            // The samples are read as one block, so a sample with the value of "I" or "R" is not
            // taken for the start of a report or a frame.
            const Bytes samples = board.read(framesamples + 1); // and "F"
            all.insert(all.end(), samples.begin(), samples.end());
            ++sent;
        }
    }
    return all;
}

TEST_F(SimBoard, RecordThenReplayGivesBackTheSameBytes) {
    const std::string recording = (dir / "session.bin").string();
    Bytes session;
    {
        auto board = connected({"--flood", "--record", recording, "--frames", "3", "--noise", "0.7",
                                "--seed", "11", "--log", logpath()});
        session = playsession(*board, 3);
        // The board stops by itself after the third frame: no further idle report follows.
        EXPECT_EQ(board->readrest(), Bytes{});
        EXPECT_EQ(board->wait(), 0);
        EXPECT_EQ(log().back(), "end frames");
    }
    // Three reports and three frames are the least there can be; noise and repeated reports add to
    // it.
    ASSERT_GE(session.size(), 3 * (2 + framebytes));
    EXPECT_EQ(readbytes(recording), session);
    {
        auto board = connected({"--replay", recording, "--flood", "--log", logpath()});
        // No replies are written here: a replay sends its frames without waiting for any.
        EXPECT_EQ(board->read(session.size()), session);
        EXPECT_EQ(board->wait(), 0);
        EXPECT_EQ(log().back(), "end replay");
        EXPECT_TRUE(inorder(log(), {"frame 1", "frame 2", "frame 3"}));
    }
    {
        // Looping, stopped after the fourth frame: the file once, then its first frame.
        auto board = connected({"--replay", recording, "--flood", "--loop", "--frames", "4"});
        // Noise and trigger levels hold no "R": the first one starts the first frame.
        const auto firstR = std::find(session.begin(), session.end(), R);
        ASSERT_LE(firstR + framesamples + 2, session.end());
        Bytes expected = session;
        // From the first "R" on, a frame has the "R", framesamples samples and the "F", so
        // framesamples + 2 leads just past its end. What stands before the "R", noise included, is
        // played again too.
        expected.insert(expected.end(), session.begin(), firstR + framesamples + 2);
        const Bytes got = board->read(expected.size());
        EXPECT_EQ(got, expected);
        EXPECT_EQ(board->readrest(), Bytes{});
        EXPECT_EQ(board->wait(), 0);
    }
}

TEST_F(SimBoard, ReplaySaysOnceThatTheRecordingHoldsNoSettings) {
    // Recorded at 20 V and 200 us: nothing of that is in the board's bytes.
    const std::string recording = (dir / "session.bin").string();
    {
        auto board = connected({"--flood", "--record", recording, "--frames", "2"});
        for (int i = 0; i < 2; ++i) {
            // Each report is answered as soon as it is read, so none is repeated and the recording
            // holds exactly two cycles of 2 + framebytes bytes. The count further down relies on
            // that.
            ASSERT_EQ(board->read(2), idle127);
            board->write({3, 4});
            ASSERT_EQ(board->read(framebytes).size(), framebytes);
        }
        EXPECT_EQ(board->wait(), 0);
        EXPECT_EQ(board->stderrtext(), "");
    }
    const std::string note = "quindle-simboard: " + recording +
                             " holds no settings: set Quindle to the range and sample time it "
                             "was recorded with\n";
    for (const bool loop : {false, true}) {
        std::vector<std::string> args{"--replay", recording, "--flood", "--frames", "5"};
        if (loop)
            args.push_back("--loop");
        auto board = connected(args);
        const Bytes got = board->readrest();
        EXPECT_EQ(board->wait(), 0) << loop;
        // The file has two frames. Without --loop the replay ends there although --frames allows
        // five; with --loop it plays frames 1, 2, 1, 2, 1.
        EXPECT_EQ(got.size(), (loop ? 5 : 2) * (2 + framebytes)) << loop;
        // One line however often the file is played.
        EXPECT_EQ(board->stderrtext(), note) << loop;
    }
}

TEST_F(SimBoard, ReplayPassesEveryByteValueUnchanged) {
    // Carriage return, line feed, XON, XOFF and the rest: the line is raw both ways.
    Bytes values;
    // Two rounds give 512 bytes, so the step from 255 back to 0 is covered as well. The counter is
    // an int because an 8-bit one would not get to 256.
    for (int round = 0; round < 2; ++round)
        for (int v = 0; v < 256; ++v)
            values.push_back(std::uint8_t(v));
    const auto file = dir / "values.bin";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the simulator opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size()));
    auto board = connected({"--replay", file.string()});
    EXPECT_EQ(board->read(values.size()), values);
    EXPECT_EQ(board->wait(), 0);
}

// A session recording as Quindle writes one: its header, then records of the board's bytes
// and of the settings replies, in the format's own encoding.
struct RecordingFile {
    // Starts with the header, so the records can be appended directly. Tests may also add damaged
    // bytes here without changing boardbytes.
    std::string bytes = quindle::recordinghead("program Quindle 0.1.0\nport COM2\n");
    // Adds to the file and also to boardbytes, which is what a replay is expected to send. It
    // returns the object so that records can be chained in the order of their times.
    RecordingFile& board(std::uint64_t micros, const Bytes& b) {
        bytes += quindle::recordbytes(quindle::RecordKind::board, micros, b.data(), b.size());
        boardbytes.insert(boardbytes.end(), b.begin(), b.end());
        return *this;
    }
    // Leaves boardbytes alone: a reply went from the PC to the board and is not replayed.
    RecordingFile& reply(std::uint64_t micros, const Bytes& b) {
        bytes += quindle::recordbytes(quindle::RecordKind::settings, micros, b.data(), b.size());
        return *this;
    }
    std::string write(const ScratchDir& dir, const std::string& name) const {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    Bytes boardbytes;
};

// One idle report and its frame, with samples that count up from first and wrap after 255.
// Counting from 0 they pass 70, 73, 80, 82 and 84, the codes of the letters "F", "I", "P", "R" and
// "T", so a replay that took samples for markers would be noticed.
Bytes cycle(std::uint8_t level, std::uint8_t first) {
    Bytes b{I, level, P, T, R};
    for (int i = 0; i < framesamples; ++i)
        b.push_back(std::uint8_t(first + i));
    b.push_back(F);
    return b;
}

// The board's bytes of every record, in order and unchanged; the replies are not sent, and
// --replay names the settings of the first reply.
TEST_F(SimBoard, ReplaySendsTheBoardRecordsOfARecordingAndNotItsReplies) {
    RecordingFile file;
    const Bytes first = cycle(40, 0), second = cycle(41, 100);
    // Splits each cycle after its idle report and puts the reply in between, as in a live session.
    // The board's bytes must join up again without a gap.
    file.board(7'000'000, Bytes(first.begin(), first.begin() + 2))
        .reply(7'000'100, {3, 4})
        .board(7'000'200, Bytes(first.begin() + 2, first.end()))
        .board(7'050'000, {I, 41})
        .reply(7'050'100, {0, 0})
        .board(7'050'200, Bytes(second.begin() + 2, second.end()));
    const std::string path = file.write(dir, "session.qrec");
    for (const char* pace : {"--fast", "--flood"}) {
        SCOPED_TRACE(pace);
        auto board = connected({"--replay", path, pace, "--log", logpath()});
        EXPECT_EQ(board->read(file.boardbytes.size()), file.boardbytes);
        EXPECT_EQ(board->readrest(), Bytes{});
        EXPECT_EQ(board->wait(), 0);
        EXPECT_EQ(log().back(), "end replay");
        EXPECT_TRUE(inorder(log(), {"frame 1", "frame 2"}));
        // Names range 3 and timebase 4 from the first reply; the later reply 0 0 does not change
        // the message. The text is compared whole, so nothing else may be printed.
        EXPECT_EQ(board->stderrtext(), "quindle-simboard: " + path + ": recorded at " +
                                           amplifierrange(3)->label + " and " +
                                           timebaseat(4)->label +
                                           " (its first settings reply); set Quindle to them\n");
    }
}

// Without --fast the board's bytes keep their times: the first record at once, each other one
// no sooner than as long after it as it was recorded.
TEST_F(SimBoard, ReplayKeepsTheRecordedTimesUnlessFast) {
    RecordingFile file;
    // The records lie 600 ms apart.
    file.board(2'000'000, idle127).board(2'600'000, {I, 90});
    const std::string path = file.write(dir, "timed.qrec");
    auto board = connected({"--replay", path});
    EXPECT_EQ(board->read(2), idle127);
    const auto before = Clock::now();
    EXPECT_EQ(board->read(2), (Bytes{I, 90}));
    // The clock starts after the first report has been read, so a little of the 600 ms may be gone
    // already; 550 ms allows for it.
    EXPECT_GE(Clock::now() - before, 550ms);
    EXPECT_EQ(board->wait(), 0);
}

// --frames stops the replay after the frame that reaches it, with the "F" that ends it also
// when that "F" came in the next record; --loop plays the records again from the first.
TEST_F(SimBoard, ReplayOfRecordsLoopsAndStopsAfterTheLastFrame) {
    RecordingFile file;
    const Bytes a = cycle(50, 10), b = cycle(51, 20);
    // The first record lacks the closing "F" of a, which follows in a record of its own after the
    // reply.
    file.board(0, Bytes(a.begin(), a.end() - 1)).reply(10, {1, 3}).board(20, {F}).board(30, b);
    const std::string path = file.write(dir, "loop.qrec");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Bytes want;
    };
    // Three frames from a file of two: a and b once, then a again, including its "F" from the
    // second board record.
    Bytes twice = file.boardbytes;
    twice.insert(twice.end(), a.begin(), a.end());
    const Case cases[] = {
        {"one frame", {"--frames", "1"}, a},
        {"three frames looped", {"--frames", "3", "--loop"}, twice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"--replay", path, "--fast"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto board = connected(args);
        EXPECT_EQ(board->read(c.want.size()), c.want);
        // With --frames 1 nothing of b may follow, though it is the very next record.
        EXPECT_EQ(board->readrest(), Bytes{});
        EXPECT_EQ(board->wait(), 0);
    }
}

// A recording cut short inside a record plays the whole records before it and says so; one
// that is not a recording is a bad command line that names the byte.
TEST_F(SimBoard, ReplayOfACutOrBadRecording) {
    RecordingFile file;
    file.board(0, idle127).board(5, cycle(60, 0));
    const std::string whole = file.bytes;
    // Appends the first five bytes of a record straight to the file's bytes, so boardbytes still
    // holds just what the whole records contain.
    file.bytes +=
        quindle::recordbytes(quindle::RecordKind::board, 9, idle127.data(), 2).substr(0, 5);
    const std::string cut = file.write(dir, "cut.qrec");
    {
        auto board = connected({"--replay", cut, "--fast"});
        EXPECT_EQ(board->read(file.boardbytes.size()), file.boardbytes);
        EXPECT_EQ(board->readrest(), Bytes{});
        EXPECT_EQ(board->wait(), 0);
        const std::string err = board->stderrtext();
        // Two positions are named: the end of the file, and the start of the cut record, which is
        // the length of the file before the cut part was added.
        EXPECT_NE(err.find("quindle-simboard: record cut short: the file ends at byte " +
                           std::to_string(file.bytes.size()) + " inside the record at byte " +
                           std::to_string(whole.size()) + "; the records before it are played\n"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("holds no settings reply"), std::string::npos) << err;
    }
    // Puts "A", 0x41, where the next record's kind is expected, so the position in the message is
    // the length of the whole records.
    file.bytes = whole + "A" + whole.substr(whole.size() - 1);
    const std::string bad = file.write(dir, "bad.qrec");
    // Uses start(), as the file is refused before a device path is printed: stdout stays empty and
    // there is nothing to connect to.
    auto board = start({"--replay", bad, "--fast"});
    EXPECT_EQ(board->readstdout(), "");
    EXPECT_EQ(board->wait(), 2);
    EXPECT_NE(board->stderrtext().find("quindle-simboard: " + bad +
                                       ": unknown record kind 0x41 at byte " +
                                       std::to_string(whole.size())),
              std::string::npos)
        << board->stderrtext();
}

TEST_F(SimBoard, PacedLikeA19200BaudLine) {
    // Without --flood, so the bytes come at the speed of the line.
    auto board = connected({"--trigger", "90"});
    ASSERT_EQ(board->read(2), (Bytes{I, 90}));
    board->write({1, 0});
    // The clock runs from just after the reply. Just a lower limit is checked, as a loaded machine
    // can make the frame later but not earlier.
    const auto before = Clock::now();
    EXPECT_EQ(board->read(framebytes), expectedframe({}, 1, 0, 90));
    // 244 bytes of ten bits at 19200 baud take 127 ms; capture at 10.4 us adds 2.5 ms.
    EXPECT_GE(Clock::now() - before, 120ms);
}

TEST_F(SimBoard, NoiseBeforeIdleReportsHoldsNoLetters) {
    auto first = [&](const std::string& seed) {
        auto board = connected({"--flood", "--noise", "1", "--seed", seed});
        Bytes noise;
        // Collects bytes up to the first "I". An "I" inside the noise would end the loop too
        // early, and the byte after it would then have to be 127 by chance to pass the next check.
        for (Bytes b = board->read(1); !b.empty() && b[0] != I; b = board->read(1))
            noise.push_back(b[0]);
        EXPECT_EQ(board->read(1), Bytes{127});
        EXPECT_GE(noise.size(), 1u);
        EXPECT_LE(noise.size(), 16u);
        for (std::uint8_t b : noise)
            EXPECT_EQ(std::string("IPTRF").find(char(b)), std::string::npos) << int(b);
        // The board goes on as usual after the noise.
        board->write({1, 3});
        // The frame is read directly after the reply, so noise between the two would fail here.
        EXPECT_EQ(board->read(framebytes), expectedframe({}, 1, 3, 127));
        return noise;
    };
    // Two separate runs with the same seed must give the same noise, in length and in values.
    const Bytes a = first("5");
    EXPECT_EQ(first("5"), a); // the seed makes the noise repeatable
}

TEST_F(SimBoard, StopSignalsEndWithStatusZeroAndRemoveTheLink) {
    for (int signo : {SIGTERM, SIGINT}) {
        const auto link = dir / "ttySIM";
        // The link leads nowhere, but its name is taken, so the simulator has to replace it to set
        // its own.
        std::filesystem::create_symlink("/nonexistent/device", link); // replaced
        // Started without connecting, because the path line is needed to compare with the link's
        // target.
        auto board = start({"--link", link.string()});
        const std::string device = board->readpathline();
        ASSERT_FALSE(device.empty());
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), device);
        ASSERT_TRUE(board->connectto(link.string()));
        EXPECT_EQ(board->read(2), idle127);
        board->signal(signo);
        EXPECT_EQ(board->wait(), 0) << signo;
        // symlink_status looks at the link itself. A plain exists() would follow it and also say
        // false for a leftover link whose device is gone. In the next round create_symlink needs
        // the name to be free again.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link))) << signo;
    }
}

TEST_F(SimBoard, EndsWhenTheWatchedProcessEnds) {
    pid_t sleeper = -1;
    // Writable arrays, as posix_spawnp takes pointers to non-const characters. The 30 s also limit
    // how long the sleeper stays if the test stops early.
    char sleep[] = "sleep", thirty[] = "30";
    char* argv[] = {sleep, thirty, nullptr};
    ASSERT_EQ(posix_spawnp(&sleeper, "sleep", nullptr, nullptr, argv, environ), 0);
    auto board = connected({"--until-pid", std::to_string(sleeper), "--log", logpath()});
    EXPECT_EQ(board->read(2), idle127);
    std::this_thread::sleep_for(200ms);
    // While the watched process lives, the board must keep running, so the end seen below comes
    // from the kill.
    EXPECT_TRUE(board->running());
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
    // The sleeper has been collected by waitpid before this: until then a killed child would keep
    // its pid as a zombie.
    EXPECT_EQ(board->wait(3s), 0);
    EXPECT_EQ(log().back(), "end pid");
}

TEST_F(SimBoard, LinkDoesNotReplaceAFile) {
    const auto path = dir / "notalink";
    std::ofstream(path) << "keep";
    auto board = start({"--link", path.string()});
    EXPECT_EQ(board->wait(), 2);
    // Four bytes are the length of "keep": the file is neither removed nor emptied.
    EXPECT_EQ(std::filesystem::file_size(path), 4u);
}

TEST_F(SimBoard, BadCommandLinesGiveAMessageAndStatusTwo) {
    // Covers values just outside the limits, such as 256 for a trigger level of one byte, text
    // after a number, a missing value, unusable paths, and --loop and --fast without the --replay
    // they belong to.
    const std::vector<std::vector<std::string>> cases = {
        {"--trigger", "256"},
        {"--trigger", "-1"},
        {"--trigger", "12x"},
        {"--trigger"},
        {"--signal", "sawtooth"},
        {"--freq", "0"},
        {"--freq", "-5"},
        {"--freq", "nan"},
        {"--amplitude", "-1"},
        {"--noise", "1.5"},
        {"--frames", "0"},
        {"--seed", "abc"},
        {"--until-pid", "0"},
        {"--loop"},
        {"--fast"},
        {"--replay", "/nonexistent/file"},
        {"--log", "/nonexistent/dir/log"},
        {"--bogus"},
        {"--flood=yes"},
        {"extra"},
    };
    for (const auto& args : cases) {
        auto board = start(args);
        // Reads until the program ends. An empty stdout shows that the arguments were refused
        // before a device path was printed.
        EXPECT_EQ(board->readstdout(), "") << args[0];
        EXPECT_EQ(board->wait(), 2) << args[0];
        EXPECT_NE(board->stderrtext().find("quindle-simboard: "), std::string::npos) << args[0];
    }
}

TEST_F(SimBoard, HelpPrintsTheUsage) {
    auto board = start({"--help"});
    const std::string text = board->readstdout();
    // With the start position 0, rfind can match at the very beginning only, so this checks that
    // the text starts with the usage line.
    EXPECT_EQ(text.rfind("Usage: quindle-simboard", 0), 0u) << text;
    EXPECT_NE(text.find("--replay FILE"), std::string::npos);
    EXPECT_NE(text.find("--fast"), std::string::npos);
    // The volts and the replay are explained in the window's terms.
    for (const char* words : {"0 V is level 0", "clips at 0 V and at full scale",
                              "Nothing in it names the range or the sample time"})
        EXPECT_NE(text.find(words), std::string::npos) << words;
    // Asking for help is no error: the status is 0, not the 2 of a bad command line.
    EXPECT_EQ(board->wait(), 0);
}

} // namespace
} // namespace quindle::simboard::testing
