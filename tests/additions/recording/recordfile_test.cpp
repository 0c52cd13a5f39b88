// The session recording and the frame log: records in the file at once, and errors as values
// that leave what was written readable.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "csvparse.h"
#include "filesizelimit.h"
#include "recordfile.h"
#include "tmpfs.h"

namespace {

namespace fs = std::filesystem;

std::string readall(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("quindle-recording-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

std::vector<std::uint8_t> bytes(int from, int count) {
    std::vector<std::uint8_t> b;
    for (int i = 0; i < count; ++i)
        b.push_back(std::uint8_t(from + i));
    return b;
}

const std::chrono::system_clock::time_point begun{std::chrono::milliseconds(1'766'279'537'123)};

quindle::RecordError startsession(quindle::SessionRecorder& recorder, const std::string& path) {
    return recorder.start(path, "Quindle 0.1.0", begun, "COM2");
}

quindle::RecordingRead readrecording(const fs::path& p) {
    const std::string b = readall(p);
    return quindle::readrecording(reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
}

TEST_F(Recording, EveryChunkIsInTheFileAsSoonAsItIsAppended) {
    quindle::SessionRecorder recorder;
    const fs::path path = dir / "session.qrec";
    ASSERT_FALSE(startsession(recorder, path.string()));
    EXPECT_TRUE(recorder.running());
    // The header is there before the first record.
    {
        const quindle::RecordingRead read = readrecording(path);
        ASSERT_TRUE(read.recording) << read.error.message;
        EXPECT_FALSE(read.recording->raw);
        EXPECT_EQ(read.recording->version, 1);
        EXPECT_EQ(read.recording->fields, (std::vector<std::pair<std::string, std::string>>{
                                              {"program", "Quindle 0.1.0"},
                                              {"started", "2025-12-21T01:12:17.123Z"},
                                              {"port", "COM2"}}));
        EXPECT_TRUE(read.recording->records.empty());
    }
    std::vector<quindle::SessionRecord> want;
    for (int chunk = 0; chunk < 5; ++chunk) {
        const auto b = bytes(chunk * 50, 256);
        const std::uint64_t at = 1000u * std::uint64_t(chunk) + 7;
        ASSERT_FALSE(recorder.received(at, b.data(), b.size()));
        want.push_back({quindle::RecordKind::board, at, b});
        const std::uint8_t reply[2] = {std::uint8_t(chunk % 4), std::uint8_t(chunk % 7)};
        ASSERT_FALSE(recorder.sent(at + 3, reply, 2));
        want.push_back({quindle::RecordKind::settings, at + 3, {reply, reply + 2}});
        // Another reader sees it while the recording runs: nothing waits in the program.
        const quindle::RecordingRead read = readrecording(path);
        ASSERT_TRUE(read.recording) << read.error.message;
        EXPECT_EQ(read.recording->records, want);
        EXPECT_FALSE(read.recording->warning);
        EXPECT_EQ(read.recording->whole, recorder.file().written());
    }
    EXPECT_FALSE(recorder.sync());
    EXPECT_FALSE(recorder.stop());
    EXPECT_FALSE(recorder.running());
    EXPECT_EQ(readrecording(path).recording->records, want);
    EXPECT_EQ(recorder.file().written(), fs::file_size(path));
    // A new recording under the same name starts with its header alone.
    ASSERT_FALSE(startsession(recorder, path.string()));
    EXPECT_FALSE(recorder.stop());
    const quindle::RecordingRead again = readrecording(path);
    ASSERT_TRUE(again.recording);
    EXPECT_TRUE(again.recording->records.empty());
    EXPECT_EQ(again.recording->whole, fs::file_size(path));
}

// A chunk longer than a record holds goes into records of the same time, one after the other.
TEST_F(Recording, AChunkLongerThanARecordHoldsTakesSeveral) {
    quindle::SessionRecorder recorder;
    const fs::path path = dir / "long.qrec";
    ASSERT_FALSE(startsession(recorder, path.string()));
    std::vector<std::uint8_t> b;
    for (int i = 0; i < 2 * 65535 + 10; ++i)
        b.push_back(std::uint8_t(i * 7));
    ASSERT_FALSE(recorder.received(42, b.data(), b.size()));
    EXPECT_FALSE(recorder.stop());
    const quindle::RecordingRead read = readrecording(path);
    ASSERT_TRUE(read.recording) << read.error.message;
    const auto& records = read.recording->records;
    ASSERT_EQ(records.size(), 3u);
    std::vector<std::uint8_t> joined;
    for (const auto& r : records) {
        EXPECT_EQ(r.kind, quindle::RecordKind::board);
        EXPECT_EQ(r.micros, 42u);
        joined.insert(joined.end(), r.bytes.begin(), r.bytes.end());
    }
    EXPECT_EQ(records[0].bytes.size(), 65535u);
    EXPECT_EQ(records[2].bytes.size(), 10u);
    EXPECT_EQ(joined, b);
}

TEST_F(Recording, AFileThatCannotBeMadeIsAnError) {
    quindle::SessionRecorder recorder;
    const std::string path = (dir / "missing" / "session.qrec").string();
    const quindle::RecordError error = startsession(recorder, path);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Cannot create file " + path + ": No such file or directory");
    EXPECT_FALSE(recorder.running());
    const std::uint8_t b = 1;
    EXPECT_TRUE(recorder.received(0, &b, 1));
    EXPECT_TRUE(recorder.sent(0, &b, 1));
}

// Only a regular file or /dev/null is recorded into: a FIFO without a reader would hold the
// window at its open, and a device would get the board's bytes. The open returns at once.
TEST_F(Recording, AnythingButARegularFileOrDevNullIsRefusedAtItsOpen) {
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = dir / "folder";
    fs::create_directories(folder);
    struct Row {
        const char* name;
        std::string path;
        const char* reason; // nullptr: accepted
    };
    const Row rows[] = {
        {"fifo", fifo.string(), "Not a regular file"},
        {"folder", folder.string(), "Is a directory"},
        {"device", "/dev/full", "Not a regular file"},
        {"devnull", "/dev/null", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        quindle::SessionRecorder recorder;
        const quindle::RecordError error = startsession(recorder, row.path);
        if (!row.reason) {
            ASSERT_FALSE(error) << *error;
            const auto b = bytes(0, 300);
            EXPECT_FALSE(recorder.received(5, b.data(), b.size()));
            EXPECT_FALSE(recorder.sync());
            EXPECT_FALSE(recorder.stop());
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, "Cannot create file " + row.path + ": " + row.reason);
        EXPECT_FALSE(recorder.running());
    }
    EXPECT_TRUE(fs::is_fifo(fifo)) << "the FIFO stays a FIFO";
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A descriptor given (standard output in quindle-capture) takes the log whatever it is, here a
// pipe, through a copy: the stop closes the copy alone, and a reader that went away is an error
// that names the descriptor.
TEST_F(Recording, ADescriptorTakesTheLogAndStaysOpenAfterTheStop) {
    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    quindle::FrameLog log;
    ASSERT_FALSE(log.start(quindle::RecordTarget::descriptor(pipefd[1], "standard output"),
                           "quindle-capture 0.1.0", begun));
    quindle::FrameRecord frame;
    frame.number = 1;
    EXPECT_FALSE(log.frame(frame));
    EXPECT_FALSE(log.sync()) << "a pipe has nothing to hand to a disk";
    EXPECT_FALSE(log.stop());
    ASSERT_EQ(::write(pipefd[1], "end", 3), 3) << "the descriptor given is still open";
    ::close(pipefd[1]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;)
        got.append(buf, std::size_t(n));
    const csvtest::Parsed parsed = csvtest::parse(got.substr(0, got.size() - 3));
    EXPECT_EQ(parsed.comments.at(0), "quindle-capture 0.1.0");
    EXPECT_EQ(parsed.rows.size(), 240u);
    EXPECT_EQ(got.substr(got.size() - 3), "end");

    // The reader gone: the write fails with the reason, under the descriptor's name.
    ASSERT_EQ(::pipe(pipefd), 0);
    ::close(pipefd[0]);
    const auto ignored = std::signal(SIGPIPE, SIG_IGN);
    quindle::FrameLog readings;
    const quindle::RecordError error = readings.start(
        quindle::RecordTarget::descriptor(pipefd[1], "standard output"), "quindle-capture", begun);
    std::signal(SIGPIPE, ignored);
    ::close(pipefd[1]);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Cannot write to standard output: Broken pipe");
}

// A full disk fails the write that does not fit with the system's reason, and the file keeps
// what was written before it.
TEST_F(Recording, AFullDiskIsAnErrorThatNamesTheFileAndKeepsWhatCameBefore) {
    const fs::path disk = dir / "disk";
    fs::create_directories(disk);
    quindle::testsupport::Tmpfs tmpfs(disk.string(), 64);
    if (!tmpfs.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root and mount rights)";
    const fs::path path = disk / "session.raw";
    quindle::RecordFile file;
    ASSERT_FALSE(file.open(path.string()));
    ASSERT_FALSE(file.append("I\x7f"));
    ASSERT_TRUE(quindle::testsupport::fill((disk / "filler").string()));
    const quindle::RecordError error = file.append(std::string(8192, 'x'));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Cannot write to " + path.string() + ": No space left on device");
    EXPECT_EQ(readall(path).substr(0, 2), "I\x7f");
}

// A file size limit makes writes fail past it as a full disk does; the file is cut back to its
// last whole record, so it reads without a warning.
TEST_F(Recording, AFailedWriteLeavesWhatCameBeforeIt) {
    const fs::path path = dir / "session.qrec";
    quindle::SessionRecorder recorder;
    ASSERT_FALSE(startsession(recorder, path.string()));
    const std::uint64_t head = recorder.file().written();
    const auto b = bytes(0, 600);
    quindle::RecordError first, second;
    {
        const quindle::testsupport::FileSizeLimit limit(1000);
        first = recorder.received(10, b.data(), b.size());
        second = recorder.received(20, b.data(), b.size());
    }
    EXPECT_FALSE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, "Cannot write to " + path.string() + ": File too large");
    EXPECT_FALSE(recorder.stop());
    EXPECT_EQ(fs::file_size(path), head + quindle::recordheadsize + 600);
    const quindle::RecordingRead read = readrecording(path);
    ASSERT_TRUE(read.recording) << read.error.message;
    EXPECT_FALSE(read.recording->warning);
    EXPECT_EQ(read.recording->records,
              (std::vector<quindle::SessionRecord>{{quindle::RecordKind::board, 10, b}}));
}

TEST_F(Recording, AFileWhoseFolderWentIsAnErrorAtTheNextSync) {
    const fs::path sub = dir / "sub";
    fs::create_directories(sub);
    quindle::SessionRecorder recorder;
    ASSERT_FALSE(startsession(recorder, (sub / "session.qrec").string()));
    EXPECT_FALSE(recorder.sync());
    fs::remove_all(sub);
    const quindle::RecordError error = recorder.sync();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("The file was removed"), std::string::npos) << *error;
}

TEST_F(Recording, TheFrameLogHoldsEveryFrameInOrder) {
    const fs::path path = dir / "frames.csv";
    quindle::FrameLog log;
    ASSERT_FALSE(log.start(path.string(), "Quindle 0.1.0", std::chrono::system_clock::now()));
    // Its head is there before any frame: two comment lines and the header row.
    const csvtest::Parsed head = csvtest::parse(readall(path));
    EXPECT_EQ(head.comments.size(), 2u);
    EXPECT_EQ(head.names, (std::vector<std::string>{"frame", "index", "time_s", "level", "volts"}));
    for (int n = 1; n <= 20; ++n) {
        quindle::FrameRecord f;
        f.number = std::uint64_t(n);
        f.vrange = n % 4;
        f.timebase = n % 7;
        for (int i = 0; i < 240; ++i)
            f.samples[i] = std::uint8_t(n * 3 + i);
        ASSERT_FALSE(log.frame(f));
    }
    EXPECT_EQ(log.frames(), 20u);
    EXPECT_FALSE(log.stop());
    const csvtest::Parsed p = csvtest::parse(readall(path));
    EXPECT_TRUE(p.wellformed);
    ASSERT_EQ(p.rows.size(), 20 * 240u);
    int wrong = 0;
    for (std::size_t r = 0; r < p.rows.size(); ++r) {
        const double n = double(r / 240 + 1), i = double(r % 240);
        wrong += p.rows[r][0] != n || p.rows[r][1] != i ||
                 p.rows[r][3] != double(std::uint8_t(n * 3 + i)) ||
                 p.rows[r][2] != csvtest::exacttime(std::int64_t(i), int(r / 240 + 1) % 7);
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
