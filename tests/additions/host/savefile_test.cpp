// Writing files by one rule: what each kind of name gets, for a whole save and for the
// recordings' open. Every call returns: a FIFO is refused, with or without a reader.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include "savefile.h"

namespace {

namespace fs = std::filesystem;
using quindle::SaveFailure;

std::string readall(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

struct stat statof(const std::string& path) {
    struct stat s {};
    ::stat(path.c_str(), &s);
    return s;
}

// What a name is made of before the write, and what must hold after it.
struct Place {
    fs::path dir;
    std::string path;     // the name written to
    int master = -1;      // a pseudo-terminal's master, when the name is its slave
    int slave = -1;       // held open, so that what reaches it could be read at the master
    int reader = -1;      // a reader on the FIFO, when there is one
    std::string previous; // what the name held before
    ~Place() {
        for (int fd : {master, slave, reader})
            if (fd >= 0)
                ::close(fd);
    }
};

enum class Outcome { written, refused, missingfolder };

struct Kind {
    const char* name;
    std::function<void(Place&)> make;
    Outcome outcome;
    int error; // of a refusal
};

const std::string content = "index,level\n0,12\n1,200\n";

const Kind kinds[] = {
    {"NewFile", [](Place& p) { p.path = (p.dir / "new.csv").string(); }, Outcome::written, 0},
    {"ExistingFile",
     [](Place& p) {
         p.path = (p.dir / "old.csv").string();
         std::ofstream(p.path) << "an older and longer content than the new one, by far\n";
     },
     Outcome::written, 0},
    {"FifoWithoutReader",
     [](Place& p) {
         p.path = (p.dir / "fifo").string();
         ::mkfifo(p.path.c_str(), 0600);
     },
     Outcome::refused, SaveFailure::notregularfile},
    {"FifoWithReader",
     [](Place& p) {
         p.path = (p.dir / "fifo").string();
         ::mkfifo(p.path.c_str(), 0600);
         p.reader = ::open(p.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
     },
     Outcome::refused, SaveFailure::notregularfile},
    {"Folder",
     [](Place& p) {
         p.path = (p.dir / "folder").string();
         fs::create_directory(p.path);
     },
     Outcome::refused, EISDIR},
    {"Terminal",
     [](Place& p) {
         char name[256];
         if (::openpty(&p.master, &p.slave, name, nullptr, nullptr) == 0) {
             p.path = name;
             ::fcntl(p.master, F_SETFL, O_NONBLOCK);
         }
     },
     Outcome::refused, SaveFailure::notregularfile},
    {"DevNull", [](Place& p) { p.path = "/dev/null"; }, Outcome::written, 0},
    {"MissingFolder", [](Place& p) { p.path = (p.dir / "missing" / "x.csv").string(); },
     Outcome::missingfolder, ENOENT},
};

// A whole save, or the recordings' open followed by a write.
enum class Way { savefile, openforwriting };

class SaveFile : public ::testing::TestWithParam<std::tuple<Kind, Way>> {
protected:
    void SetUp() override {
        char name[] = "/tmp/quindle-savefile-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        place.dir = name;
    }
    void TearDown() override { fs::remove_all(place.dir); }

    // The failure, nothing when written.
    std::optional<SaveFailure> write() {
        if (std::get<Way>(GetParam()) == Way::savefile)
            return quindle::savefile(place.path, content.data(), content.size());
        SaveFailure failure;
        const int fd = quindle::openforwriting(place.path, &failure);
        if (fd < 0)
            return failure;
        EXPECT_EQ(::write(fd, content.data(), content.size()), ssize_t(content.size()));
        ::close(fd);
        return std::nullopt;
    }
    Place place;
};

TEST_P(SaveFile, EachKindOfNameIsWrittenOrRefusedAtOnce) {
    const Kind& kind = std::get<Kind>(GetParam());
    kind.make(place);
    ASSERT_FALSE(place.path.empty());
    const struct stat before = statof(place.path);

    const std::optional<SaveFailure> failure = write();

    const struct stat after = statof(place.path);
    switch (kind.outcome) {
    case Outcome::written:
        ASSERT_FALSE(failure) << failure->reason();
        if (place.path != "/dev/null")
            EXPECT_EQ(readall(place.path), content);
        else
            EXPECT_TRUE(quindle::isdevnull(after)) << "/dev/null stays itself";
        break;
    case Outcome::refused:
    case Outcome::missingfolder:
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->stage, SaveFailure::Stage::create);
        EXPECT_EQ(failure->error, kind.error) << failure->reason();
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "the name keeps its kind";
        EXPECT_EQ(after.st_ino, before.st_ino);
        break;
    }
    char byte;
    if (place.master >= 0) {
        EXPECT_EQ(::read(place.master, &byte, 1), -1) << "the terminal got nothing";
    }
    if (place.reader >= 0) {
        EXPECT_EQ(::read(place.reader, &byte, 1), 0) << "the FIFO's reader got nothing";
    }
    // Nothing beside the name stays behind.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(place.dir))
        ++entries;
    const bool inside = place.path.rfind(place.dir.string() + "/", 0) == 0 &&
                        kind.outcome != Outcome::missingfolder;
    EXPECT_EQ(entries, inside ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SaveFile,
                         ::testing::Combine(::testing::ValuesIn(kinds),
                                            ::testing::Values(Way::savefile, Way::openforwriting)),
                         [](const auto& info) {
                             return std::string(std::get<Kind>(info.param).name) +
                                    (std::get<Way>(info.param) == Way::savefile ? "_Save"
                                                                                : "_Open");
                         });

class SaveRule : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/quindle-saverule-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// The replaced file is a new one with the old one's permission bits; a new file has those the
// umask leaves; a link stays a link and the file it names is replaced.
TEST_F(SaveRule, ModesAndLinksAreKept) {
    const std::string old = (dir / "old.csv").string();
    std::ofstream(old) << "old";
    ASSERT_EQ(::chmod(old.c_str(), 0604), 0);
    const ino_t oldinode = statof(old).st_ino;
    ASSERT_FALSE(quindle::savefile(old, content.data(), content.size()));
    EXPECT_EQ(statof(old).st_mode & 07777, 0604u);
    EXPECT_NE(statof(old).st_ino, oldinode);

    const mode_t mask = ::umask(027);
    const std::string fresh = (dir / "fresh.csv").string();
    const auto failure = quindle::savefile(fresh, content.data(), content.size());
    ::umask(mask);
    ASSERT_FALSE(failure);
    EXPECT_EQ(statof(fresh).st_mode & 07777, 0640u);

    const std::string link = (dir / "link.csv").string();
    fs::create_symlink(old, link);
    ASSERT_FALSE(quindle::savefile(link, "linked", 6));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readall(old), "linked");
}

// The recordings' open empties an existing file and creates a missing one.
TEST_F(SaveRule, TheOpenEmptiesAnExistingFile) {
    const std::string path = (dir / "session.raw").string();
    std::ofstream(path) << "a session recorded before";
    SaveFailure failure;
    const int fd = quindle::openforwriting(path, &failure);
    ASSERT_GE(fd, 0) << failure.reason();
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ::close(fd);
    EXPECT_EQ(readall(path), "");
}

TEST(SaveMessage, NamesTheFileAndTheReason) {
    EXPECT_EQ(quindle::savemessage("/x/a.bmp", {SaveFailure::Stage::create, EACCES}),
              "Cannot create file /x/a.bmp");
    EXPECT_EQ(quindle::savemessage("/x/a.bmp", {SaveFailure::Stage::write, ENOSPC}),
              "Cannot write to /x/a.bmp: No space left on device");
    EXPECT_EQ(
        quindle::savemessage("/x/f", {SaveFailure::Stage::write, SaveFailure::notregularfile}),
        "Cannot write to /x/f: Not a regular file");
}

} // namespace
