// The playback library: recordings decoded into frames at the settings each was captured with,
// the CSV export and the frame log read back, and every bad file an error naming its byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "acquisition.h"
#include "casename.h"
#include "csvfile.h"
#include "measurements.h"
#include "playback.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quindle::FrameRecord;
using quindle::RecordKind;

// The 125 ms beyond a whole second make a header or CSV time that lost its milliseconds fail the
// comparisons below.
const std::chrono::system_clock::time_point started{std::chrono::milliseconds(1'766'275'200'125)};

// The string serves as a container of bytes: the length comes from bytes.size(), so a zero byte in
// a settings reply does not end the record early.
std::string record(RecordKind kind, std::uint64_t micros, const std::string& bytes) {
    return quindle::recordbytes(kind, micros, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                bytes.size());
}

// The start time given here is what the times of the records are added to, and the port is what
// the decoded frames carry. Several of the bad files below are this header cut, changed or
// followed by something else.
std::string head() {
    return quindle::recordinghead(quindle::recordingtext(
        {{"program", "Quindle 0.1.0"}, {"started", quindle::iso8601(started)}, {"port", "COM2"}}));
}

std::array<std::uint8_t, 240> wave(int seed) {
    // A square wave of its own period and levels for every seed, so frames differ.
    std::array<std::uint8_t, 240> s{};
    // Each period of 12 + 4 * seed samples begins with six high ones: seed 0 repeats every 12
    // samples between 200 and 40, seed 3 every 24 between 197 and 43. The two levels would meet at
    // seed 80.
    for (int i = 0; i < 240; ++i)
        s[std::size_t(i)] = std::uint8_t(i % (12 + 4 * seed) < 6 ? 200 - seed : 40 + seed);
    return s;
}

// One frame is 242 bytes: the letter R, 240 samples and the letter F. Copying by iterators keeps
// samples of any value, zero included.
std::string frame(const std::array<std::uint8_t, 240>& s) {
    return "R" + std::string(s.begin(), s.end()) + "F";
}

// The braces choose the constructor that takes a list of characters, so reply(0, 2) is the two
// bytes 0 and 2. Going through a C string would end at the zero of range 0.
std::string reply(int vrange, int timebase) {
    return std::string{char(vrange), char(timebase)};
}

// The folder's name holds the process id and the name of the test, so tests running at the same
// time in several processes do not meet each other's files.
class Files : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("quindle-playback-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The name of a parameterised test holds a slash, which puts its folder one level deeper;
        // create_directories makes the level between as well.
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& bytes) const {
        const fs::path p = dir / name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out for loading. Binary mode keeps line ends as they
        // are given.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    fs::path dir;
};

// What one frame of the session should come back as.
struct Expected {
    // The first two are indices into amplifierranges and timebases. The trigger level is the byte
    // of the last idle report before the frame.
    int vrange, timebase, triglevel;
    std::uint64_t micros;
    int seed;
};

// A session whose settings change between frames and inside a board record, with a reply cut
// to its range byte (the board keeps what it was told last) and an idle report the port took
// nothing of.
TEST_F(Files, EveryFrameOfARecordingComesAtItsOwnSettings) {
    std::string file = head();
    std::vector<Expected> want;
    file += record(RecordKind::board, 1000, "I\x50");
    file += record(RecordKind::settings, 1010, reply(0, 2));
    file += record(RecordKind::board, 2000, "PT" + frame(wave(0)));
    want.push_back({0, 2, 0x50, 2000, 0});
    // The idle report and the frame in one record: the reply goes out between them.
    file += record(RecordKind::board, 3000, "I\x90PT" + frame(wave(1)));
    // This reply stands after the frame it governs. Applying the records strictly in file order
    // would give the frame of wave(1) the old settings 0 and 2 instead of 3 and 6.
    file += record(RecordKind::settings, 3010, reply(3, 6));
    want.push_back({3, 6, 0x90, 3000, 1});
    // Only the range byte went out: the board still has the last whole reply.
    file += record(RecordKind::board, 4000, "I\x20");
    // The lone byte 1 must change neither the range nor the sample time. The trigger level still
    // moves on to 0x20, because it comes from the board's own report.
    file += record(RecordKind::settings, 4010, std::string(1, char(1)));
    file += record(RecordKind::board, 5000, frame(wave(2)));
    want.push_back({3, 6, 0x20, 5000, 2});
    // No reply at all for this report.
    file += record(RecordKind::board, 6000, "I\x21");
    // Replies cannot be paired with reports by counting: the 2 and 0 answer the report with 0x22,
    // not the unanswered one with 0x21.
    file += record(RecordKind::board, 6500, "I\x22");
    file += record(RecordKind::settings, 6510, reply(2, 0));
    // A frame split over records: the time is that of the record with its last sample.
    const std::string split = frame(wave(3));
    // The first 100 bytes are the R and 99 samples; the other 141 samples and the F follow in the
    // next record, so the time is 7250 and not 7000.
    file += record(RecordKind::board, 7000, split.substr(0, 100));
    file += record(RecordKind::board, 7250, split.substr(100));
    want.push_back({2, 0, 0x22, 7250, 3});
    const std::string path = write("session.qrec", file);

    const quindle::PlaybackLoad load = quindle::loadplayback(path);
    ASSERT_TRUE(load.file) << load.error;
    EXPECT_EQ(load.file->kind, quindle::PlaybackFile::Kind::recording);
    ASSERT_EQ(load.file->frames.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        const FrameRecord& f = load.file->frames[i];
        const Expected& w = want[i];
        EXPECT_EQ(f.number, i + 1);
        EXPECT_EQ(f.vrange, w.vrange);
        EXPECT_EQ(f.timebase, w.timebase);
        EXPECT_EQ(quindle::rangelabel(f.vrange),
                  quindle::amplifierranges[std::size_t(w.vrange)].label);
        EXPECT_EQ(quindle::timebaselabel(f.timebase),
                  quindle::timebases[std::size_t(w.timebase)].label);
        EXPECT_EQ(f.triglevel, w.triglevel);
        EXPECT_EQ(f.captured, started + std::chrono::microseconds(w.micros));
        EXPECT_EQ(f.samples, wave(w.seed));
        EXPECT_EQ(f.port, "COM2");
        // The readings in the units of the frame's own range.
        const quindle::VoltageStats v = quindle::voltagestats(f);
        // EXPECT_EQ on doubles asks for exact equality, so the order of multiplying and dividing
        // matters. A sample of 255 is full scale: the first frame's maximum is 200 * full / 255.
        const double full = double(quindle::amplifierranges[std::size_t(w.vrange)].fullscale);
        EXPECT_EQ(v.maximum, (200 - w.seed) * full / 255.0);
        EXPECT_EQ(v.minimum, (40 + w.seed) * full / 255.0);
    }
}

TEST_F(Files, ARawRecordingTakesTheSettingsItIsGiven) {
    // These are the board's bytes alone, without records, times or settings. The trigger levels
    // 0x33 and 0x34 follow each other so that the check below can add the frame's index.
    const std::string bytes = "I\x33PT" + frame(wave(0)) + "I\x34" + frame(wave(1));
    const std::string path = write("old.raw", bytes);
    const quindle::PlaybackLoad load = quindle::loadplayback(path);
    ASSERT_TRUE(load.file) << load.error;
    EXPECT_EQ(load.file->kind, quindle::PlaybackFile::Kind::rawrecording);
    for (const quindle::FrameSettings given :
         {quindle::FrameSettings{0, 0}, quindle::FrameSettings{3, 6},
          quindle::FrameSettings{2, 4}}) {
        // The load keeps the recording itself, so it is decoded again for other settings without
        // reading the file again. Samples and trigger levels must not depend on the settings
        // given.
        const std::vector<FrameRecord> frames =
            quindle::recordingframes(load.file->recording, load.file->start, given);
        ASSERT_EQ(frames.size(), 2U);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].vrange, given.vrange);
            EXPECT_EQ(frames[i].timebase, given.timebase);
            EXPECT_EQ(frames[i].samples, wave(int(i)));
            EXPECT_EQ(frames[i].triglevel, 0x33 + int(i));
        }
    }
}

// Frames of every range and sample time through the export and the frame log.
std::vector<FrameRecord> everysetting() {
    std::vector<FrameRecord> frames;
    for (std::int32_t r = 0; r < std::int32_t(quindle::amplifierranges.size()); ++r)
        for (std::int32_t t = 0; t < std::int32_t(quindle::timebases.size()); ++t) {
            FrameRecord f;
            // Range 1 with sample time 2 gives wave(9), trigger level 26, number 509 and a time
            // 1020 ms after the start, so a field taken from a neighbouring frame shows up.
            f.samples = wave(r * 7 + t);
            f.vrange = r;
            f.timebase = t;
            f.triglevel = 17 + r * 7 + t;
            f.captured = started + std::chrono::milliseconds(r * 1000 + t * 10);
            // The comma would split the field if the writer left it bare or the reader took it for
            // a separator.
            f.port = "/dev/ttyUSB0, the left one";
            f.number = std::uint64_t(500 + r * 7 + t);
            frames.push_back(f);
        }
    return frames;
}

// The number is passed separately because reading a CSV file counts its frames from 1, while the
// frames written carry numbers from 500 up.
void expectsame(const FrameRecord& got, const FrameRecord& want, std::uint64_t number) {
    EXPECT_EQ(got.samples, want.samples);
    EXPECT_EQ(got.vrange, want.vrange);
    EXPECT_EQ(got.timebase, want.timebase);
    EXPECT_EQ(got.triglevel, want.triglevel);
    EXPECT_EQ(got.captured, want.captured);
    EXPECT_EQ(got.port, want.port);
    EXPECT_EQ(got.number, number);
}

TEST(CsvFrames, AnExportComesBackAsItsFrame) {
    for (const FrameRecord& f : everysetting()) {
        SCOPED_TRACE(quindle::rangelabel(f.vrange) + " " + quindle::timebaselabel(f.timebase));
        const quindle::CsvFrames read = quindle::csvframes(quindle::framecsv(f, "Quindle 0.1.0"));
        ASSERT_FALSE(read.error) << read.error->message;
        ASSERT_EQ(read.frames.size(), 1U);
        expectsame(read.frames[0], f, 1);
    }
}

TEST(CsvFrames, AFrameLogComesBackFrameByFrame) {
    const std::vector<FrameRecord> frames = everysetting();
    // The head is written once and the rows of all frames follow, so the reader has to find by
    // itself where one frame ends and the next begins.
    std::string log = quindle::frameloghead("Quindle 0.1.0", started);
    for (const FrameRecord& f : frames)
        log += quindle::framelogrows(f);
    const quindle::CsvFrames read = quindle::csvframes(log);
    ASSERT_FALSE(read.error) << read.error->message;
    ASSERT_EQ(read.frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        expectsame(read.frames[i], frames[i], i + 1);
}

struct BadFile {
    const char* name;
    const char* filename;
    std::string bytes;
    std::string message; // what the error says after the file's name
    std::size_t offset;
};

// GoogleTest finds this overload through the namespace of the type and prints a case by its name
// instead of dumping the object's bytes.
void PrintTo(const BadFile& c, std::ostream* os) {
    *os << c.name;
}

class BadFiles : public Files, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFiles, AreAnErrorNamingTheFileAndTheByte) {
    const std::string path = write(GetParam().filename, GetParam().bytes);
    const quindle::PlaybackLoad load = quindle::loadplayback(path);
    ASSERT_FALSE(load.file);
    EXPECT_EQ(load.error, path + ": " + GetParam().message);
    EXPECT_EQ(load.offset, GetParam().offset);
    EXPECT_NE(load.error.find("at byte " + std::to_string(GetParam().offset)), std::string::npos);
}

const std::string goodhead = head();
// The search for cutlog below starts at size() - 2 to pass over the newline that ends the last
// row; the + 1 keeps the newline before it. In this way "a\nb\n" would become "a\n".
const std::string onelog =
    quindle::frameloghead("Quindle 0.1.0", started) + quindle::framelogrows(everysetting()[3]);
// The log without its last row.
const std::string cutlog = onelog.substr(0, onelog.rfind('\n', onelog.size() - 2) + 1);

std::string futureversion() {
    std::string b = goodhead;
    // The version lies in bytes 8 and 9, the low one first. Raising byte 8 alone gives the next
    // version and leaves the rest of the header valid.
    b[8] = char(quindle::recordingversion + 1);
    return b;
}

// Offsets count from 0 and name the first byte that cannot be used, or the file's size where
// something is lacking at its end. The wrong magic has six good bytes, so it fails at byte 6; the
// recording without a frame ends after one record head and two bytes.
INSTANTIATE_TEST_SUITE_P(
    Playback, BadFiles,
    ::testing::Values(
        BadFile{"Empty recording", "empty.qrec", "", "empty file: no recording at byte 0", 0},
        BadFile{"Empty CSV", "empty.csv", "", "empty file: no frame at byte 0", 0},
        BadFile{"Header cut short", "cut.qrec", goodhead.substr(0, 9),
                "header cut short: the format version needs bytes 8 and 9, the file ends at "
                "byte 9",
                9},
        BadFile{"Wrong magic", "magic.qrec", "QREC\r\n\n" + goodhead.substr(7),
                "damaged magic (a copy as text changes it) at byte 6", 6},
        BadFile{"Future version", "future.qrec", futureversion(),
                "format version " + std::to_string(quindle::recordingversion + 1) +
                    " (this reader reads " + std::to_string(quindle::recordingversion) +
                    ") at byte 8",
                8},
        BadFile{"Garbage after the header", "garbage.qrec", goodhead + "garbage",
                "unknown record kind 0x67 at byte " + std::to_string(goodhead.size()),
                goodhead.size()},
        BadFile{"No start time", "nostart.qrec",
                quindle::recordinghead(quindle::recordingtext({{"port", "COM2"}})),
                "no start time in the header at byte 12", 12},
        BadFile{"Recording without a frame", "idle.qrec",
                goodhead + record(RecordKind::board, 10, "I\x10"),
                "no frame in the file at byte " +
                    std::to_string(goodhead.size() + quindle::recordheadsize + 2),
                goodhead.size() + quindle::recordheadsize + 2},
        BadFile{"CSV of other columns", "other.csv", "a,b\n1,2\n",
                "line 1: not a frame file of Quindle's: no column names at byte 0", 0},
        BadFile{"Frame log cut inside a frame", "cut.csv", cutlog,
                "the file ends inside a frame of 239 samples at byte " +
                    std::to_string(cutlog.size()),
                cutlog.size()}),
    quindle::testsupport::PrintedName());

// Names that are no regular file are refused before they are opened: a FIFO without a writer
// would block an open for reading.
TEST_F(Files, NamesThatAreNoFileAreRefusedWithoutWaiting) {
    const fs::path fifo = dir / "fifo.qrec";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The folder carries the extension of a recording, so its name alone cannot give it away.
    const fs::path folder = dir / "folder.qrec";
    fs::create_directories(folder);
    const struct {
        fs::path path;
        std::string message;
    } cases[] = {
        {fifo, "not a regular file, nothing to play at byte 0"},
        {folder, "a folder, nothing to play at byte 0"},
        {dir / "missing.qrec", "cannot open: No such file or directory at byte 0"},
    };
    for (const auto& c : cases) {
        const quindle::PlaybackLoad load = quindle::loadplayback(c.path.string());
        EXPECT_FALSE(load.file);
        EXPECT_EQ(load.error, c.path.string() + ": " + c.message);
        EXPECT_EQ(load.offset, 0U);
    }
}

TEST_F(Files, ARecordingCutShortPlaysItsWholeRecords) {
    const std::string whole = goodhead + record(RecordKind::board, 10, "I\x10") +
                              record(RecordKind::settings, 20, reply(2, 5)) +
                              record(RecordKind::board, 30, frame(wave(4)));
    const std::string cut = record(RecordKind::board, 40, frame(wave(5)));
    // Thirty bytes cannot hold the 240 samples of the last frame, so that record must be dropped
    // as a whole.
    const std::string path = write("cut.qrec", whole + cut.substr(0, 30));
    const quindle::PlaybackLoad load = quindle::loadplayback(path);
    ASSERT_TRUE(load.file) << load.error;
    ASSERT_EQ(load.file->frames.size(), 1U);
    EXPECT_EQ(load.file->frames[0].samples, wave(4));
    EXPECT_EQ(load.file->frames[0].vrange, 2);
    EXPECT_EQ(load.file->frames[0].timebase, 5);
    ASSERT_TRUE(load.file->warning);
    // The warning names the byte where the unfinished record begins, not the end of the file.
    EXPECT_NE(load.file->warning->find("at byte " + std::to_string(whole.size())),
              std::string::npos)
        << *load.file->warning;
}

TEST(Iso8601, ReadsWhatIsWrittenAndNothingElse) {
    // Adding 999 ms to a time with 125 ms carries into the next second and leaves 124 ms. The
    // epoch shows that zero is a valid time and not a failure.
    for (const auto t : {started, started + 999ms, std::chrono::system_clock::time_point{}})
        EXPECT_EQ(quindle::parseiso8601(quindle::iso8601(t)), t);
    // Besides the empty text, each of these breaks one part of the form: no milliseconds, no Z, a
    // space for the T, and a character too many at the end.
    for (const char* text : {"", "2026-12-21T01:12:17Z", "2026-12-21T01:12:17.123",
                             "2026-12-21 "
                             "01:12:17.123Z",
                             "2026-12-21T01:12:17.123Zx"})
        EXPECT_FALSE(quindle::parseiso8601(text)) << text;
}

} // namespace
