// The session recording and the frame log: bytes in the file at once, and errors as values
// that leave what was written readable.
#include <gtest/gtest.h>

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

TEST_F(Recording, EveryChunkIsInTheFileAsSoonAsItIsAppended) {
    quindle::SessionRecorder recorder;
    const fs::path path = dir / "session.raw";
    ASSERT_FALSE(recorder.start(path.string()));
    EXPECT_TRUE(recorder.running());
    std::string want;
    for (int chunk = 0; chunk < 5; ++chunk) {
        const auto b = bytes(chunk * 50, 256);
        ASSERT_FALSE(recorder.received(b.data(), b.size()));
        want.append(b.begin(), b.end());
        // Another reader sees it while the recording runs: nothing waits in the program.
        EXPECT_EQ(readall(path), want);
    }
    EXPECT_FALSE(recorder.sync());
    EXPECT_FALSE(recorder.stop());
    EXPECT_FALSE(recorder.running());
    EXPECT_EQ(readall(path), want);
    EXPECT_EQ(recorder.file().written(), want.size());
    // A new recording under the same name starts empty.
    ASSERT_FALSE(recorder.start(path.string()));
    EXPECT_FALSE(recorder.stop());
    EXPECT_EQ(readall(path), "");
}

TEST_F(Recording, AFileThatCannotBeMadeIsAnError) {
    quindle::SessionRecorder recorder;
    const std::string path = (dir / "missing" / "session.raw").string();
    const quindle::RecordError error = recorder.start(path);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Cannot create file " + path + ": No such file or directory");
    EXPECT_FALSE(recorder.running());
    const std::uint8_t b = 1;
    EXPECT_TRUE(recorder.received(&b, 1));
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
        const quindle::RecordError error = recorder.start(row.path);
        if (!row.reason) {
            ASSERT_FALSE(error) << *error;
            const auto b = bytes(0, 300);
            EXPECT_FALSE(recorder.received(b.data(), b.size()));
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

// A file size limit makes writes fail past it as a full disk does; the file keeps exactly the
// bytes before the failure.
TEST_F(Recording, AFailedWriteLeavesWhatCameBeforeIt) {
    const fs::path path = dir / "session.raw";
    quindle::SessionRecorder recorder;
    ASSERT_FALSE(recorder.start(path.string()));
    const auto b = bytes(0, 600);
    quindle::RecordError first, second;
    {
        const quindle::testsupport::FileSizeLimit limit(1000);
        first = recorder.received(b.data(), b.size());
        second = recorder.received(b.data(), b.size());
    }
    EXPECT_FALSE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, "Cannot write to " + path.string() + ": File too large");
    EXPECT_FALSE(recorder.stop());
    const std::string kept = readall(path);
    ASSERT_EQ(kept.size(), 1000u);
    std::string want(b.begin(), b.end());
    want += std::string(b.begin(), b.begin() + 400);
    EXPECT_EQ(kept, want);
}

TEST_F(Recording, AFileWhoseFolderWentIsAnErrorAtTheNextSync) {
    const fs::path sub = dir / "sub";
    fs::create_directories(sub);
    quindle::SessionRecorder recorder;
    ASSERT_FALSE(recorder.start((sub / "session.raw").string()));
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
