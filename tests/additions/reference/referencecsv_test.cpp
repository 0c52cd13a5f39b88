// Reading references from CSV: Quindle's frame export, other files with the two columns, and
// the files and lines it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include "casename.h"
#include "csvfile.h"
#include "csvparse.h"
#include "referencecsv.h"

namespace {

namespace fs = std::filesystem;
using quindle::Reference;
using quindle::ReferenceError;

// A folder of the test's own under the system's temporary folder, removed at the end.
class Folder {
public:
    // mkdtemp replaces the six X characters in place, so it needs the string's own buffer. path_
    // is set only when the folder was made; otherwise it stays empty and the destructor has
    // nothing to remove.
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "quindle-ref-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    // The overload with an error code does not throw for a failed removal, which matters in a
    // destructor, where an escaping exception would end the program.
    ~Folder() {
        std::error_code e;
        fs::remove_all(path_, e);
    }
    // Binary mode keeps \r\n and \n as the test wrote them. The temporary stream is closed within
    // its statement, so the text is in the file before its path is returned.
    std::string write(const std::string& name, const std::string& text) const {
        const std::string p = (path_ / name).string();
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    fs::path path() const { return path_; }

private:
    fs::path path_;
};

TEST(ReferenceFromFrameExport, TakesEveryTimeAndVoltsOfTheFrame) {
    quindle::FrameRecord f;
    f.vrange = 3;   // 20 V
    f.timebase = 4; // 200 us
    f.number = 12;
    // 7 is odd, so the 240 levels are all different: 0, 7, 14 and so on, wrapping from 252 to 3. A
    // sample taken from the wrong row would show.
    for (std::size_t i = 0; i < 240; ++i)
        f.samples[i] = std::uint8_t((i * 7) % 256);
    Folder folder;
    const std::string path = folder.write("saved frame.csv", quindle::framecsv(f, "Quindle test"));
    const Reference r = quindle::readreferencefile(path);
    EXPECT_EQ(r.name, "saved frame");
    // The frame's settings do not come back from CSV; only the points do, and a name taken from
    // the file name without its ending.
    EXPECT_FALSE(r.frame.has_value());
    ASSERT_EQ(r.points.size(), 240u);
    for (std::size_t i = 0; i < 240; ++i) {
        EXPECT_DOUBLE_EQ(r.points[i].time, csvtest::exacttime(std::int64_t(i), 4)) << i;
        EXPECT_NEAR(r.points[i].volts, quindle::levelvolts(f.samples[i], 3), 1e-12) << i;
    }
}

TEST(ReferenceFromOtherFiles, FindsTheColumnsByTheirNames) {
    // One text covers several liberties: columns in another order, spaces around a name, an unused
    // column, blank and comment lines, \r\n ends, signs, exponents and no line end after the last
    // row.
    const Reference r = quindle::referencefromcsv("# made by hand\r\n"
                                                  "volts, extra ,time_s\r\n"
                                                  "\r\n"
                                                  "1.5,x,0\r\n"
                                                  "# a comment between the rows\r\n"
                                                  "-2.25,y,+0.001\r\n"
                                                  "3e-1,z,2E-3",
                                                  "hand.csv", "hand");
    EXPECT_EQ(r.name, "hand");
    ASSERT_EQ(r.points.size(), 3u);
    EXPECT_EQ(r.points[0], (quindle::ReferencePoint{0, 1.5}));
    EXPECT_EQ(r.points[1], (quindle::ReferencePoint{0.001, -2.25}));
    EXPECT_EQ(r.points[2], (quindle::ReferencePoint{0.002, 0.3}));
}

struct BadCase {
    const char* name;
    const char* text;
    const char* message; // after "bad.csv"
};

void PrintTo(const BadCase& c, std::ostream* out) {
    *out << c.name;
}

class ReferenceFromBadText : public testing::TestWithParam<BadCase> {};

TEST_P(ReferenceFromBadText, NamesTheFileAndTheLine) {
    try {
        quindle::referencefromcsv(GetParam().text, "bad.csv", "bad");
        ADD_FAILURE() << "read without an error";
    } catch (const ReferenceError& e) {
        EXPECT_EQ(std::string(e.what()), std::string("bad.csv") + GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReferenceFromBadText,
    testing::Values(
        BadCase{"a bad number", "# c\ntime_s,volts\n0,1\n0.001,1,5x\n0.002,one\n",
                ", line 5: \"one\" is not a number"},
        BadCase{"a number with a comma", "time_s,volts\n0,1\n0.001,\"1,5\"\n",
                ", line 3: \"\"1\" is not a number"},
        BadCase{"a time that is not finite", "time_s,volts\n0,1\ninf,2\n",
                ", line 3: \"inf\" is not a number"},
        BadCase{"no volts column", "# c\n\ntime_s,level\n0,1\n", ", line 3: no volts column"},
        BadCase{"no time column", "index,volts\n0,1\n", ", line 1: no time_s column"},
        BadCase{"a short row", "time_s,level,volts\n0,1,2\n0.1,1\n", ", line 3: no volts value"},
        BadCase{"a time that goes back", "time_s,volts\n0,1\n0.2,1\n0.1,1\n",
                ", line 4: the time does not come after the line before's"},
        BadCase{"one point", "time_s,volts\n0,1\n", ": fewer than 2 points"},
        BadCase{"no points", "time_s,volts\n", ": fewer than 2 points"},
        BadCase{"only comments", "# one\n# two\n", ": no line names the time_s and volts columns"}),
    quindle::testsupport::PrintedName());

// Turns the error into text so a test can compare it. If nothing is thrown, the fixed sentence
// fails the comparison and says why.
std::string readerror(const std::string& path) {
    try {
        quindle::readreferencefile(path);
    } catch (const ReferenceError& e) {
        return e.what();
    }
    return "read without an error";
}

TEST(ReferenceFromBadFiles, AreRefusedWithTheFilesName) {
    Folder folder;
    const std::string missing = (folder.path() / "missing.csv").string();
    EXPECT_EQ(readerror(missing), missing + ": no such file");
    const std::string dir = (folder.path() / "folder.csv").string();
    ASSERT_TRUE(fs::create_directory(dir));
    EXPECT_EQ(readerror(dir), dir + ": not a regular file");
    const std::string empty = folder.write("empty.csv", "");
    EXPECT_EQ(readerror(empty), empty + ": no line names the time_s and volts columns");
    const std::string bad = folder.write("bad.csv", "time_s,volts\n0,1\n1,?\n");
    EXPECT_EQ(readerror(bad), bad + ", line 3: \"?\" is not a number");
}

TEST(ReferenceFromAPipe, IsRefusedWithoutOpeningIt) {
    // Opening a pipe that nobody writes would wait for ever.
    Folder folder;
    const std::string pipe = (folder.path() / "pipe.csv").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(readerror(pipe), pipe + ": not a regular file");
}

TEST(ReferenceFromAnUnreadableFile, SaysItCannotBeRead) {
    // The superuser passes permission checks, so mode 0 would not stop the read.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    Folder folder;
    // Written first and locked afterwards, since write has to open the file. The destructor can
    // still delete it, because that needs rights on the folder and not on the file.
    const std::string locked = folder.write("locked.csv", "time_s,volts\n0,1\n1,2\n");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    EXPECT_EQ(readerror(locked), locked + ": cannot be read");
}

} // namespace
