// Lock files, the search of other processes' descriptors, the device list and the failure lines.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pty.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "holderprocess.h"
#include "nodacoverride.h"
#include "portlock.h"
#include "portmessages.h"
#include "serialdevices.h"
#include "stuckfs.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
    TempDir() {
        char name[] = "/tmp/quindle-portlock-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

std::string contents(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write(const fs::path& file, const std::string& text) {
    std::ofstream(file) << text;
}

using Child = quindle::testsupport::HolderProcess;

// A PID that no process has: a child that has ended and been reaped.
pid_t deadpid() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

std::string lockline(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", int(pid));
    return text;
}

TEST(PortLockName, IsThePathAfterDevWithSlashesMadeUnderscores) {
    const std::pair<const char*, const char*> rows[] = {
        {"/dev/ttyUSB0", "LCK..ttyUSB0"}, {"/dev/pts/3", "LCK..pts_3"},
        {"/dev/ttyS0", "LCK..ttyS0"},     {"/dev/usb/tts/1", "LCK..usb_tts_1"},
        {"/tmp/board", "LCK..tmp_board"},
    };
    for (const auto& [device, name] : rows)
        EXPECT_EQ(quindle::lockname(device), name) << device;
}

TEST(PortLockFolder, ComesFromTheEnvironmentForTests) {
    const char* set = std::getenv("QUINDLE_LOCK_DIR");
    const std::string saved = set ? set : "";
    ::setenv("QUINDLE_LOCK_DIR", "/tmp/elsewhere", 1);
    EXPECT_EQ(quindle::lockfolder(), "/tmp/elsewhere");
    ::setenv("QUINDLE_LOCK_DIR", "", 1);
    EXPECT_EQ(quindle::lockfolder(), fs::is_directory("/run/lock") ? "/run/lock" : "/var/lock");
    if (set)
        ::setenv("QUINDLE_LOCK_DIR", saved.c_str(), 1);
    else
        ::unsetenv("QUINDLE_LOCK_DIR");
}

TEST(PortLock, WritesTheProcessIdAsTenDigitsAndANewlineAndRemovesItsFile) {
    TempDir dir;
    const fs::path file = dir.path / "LCK..ttyUSB0";
    {
        quindle::PortLock lock;
        ASSERT_EQ(lock.take(file), quindle::PortLock::Outcome::taken);
        EXPECT_EQ(lock.path(), file.string());
        EXPECT_EQ(contents(file), lockline(::getpid()));
        EXPECT_EQ(contents(file).size(), 11u);

        // Held by this process: a second taker here is refused and told who holds it.
        quindle::PortLock second;
        quindle::PortUser holder;
        EXPECT_EQ(second.take(file, &holder), quindle::PortLock::Outcome::refused);
        EXPECT_EQ(holder.pid, ::getpid());
        EXPECT_EQ(second.path(), "");

        // Moving the lock keeps the one file.
        quindle::PortLock moved = std::move(lock);
        EXPECT_EQ(lock.path(), "");
        EXPECT_EQ(moved.path(), file.string());
        EXPECT_TRUE(fs::exists(file));
    }
    EXPECT_FALSE(fs::exists(file)) << "released with its holder";
}

// What another program's lock file means, by what it holds.
TEST(PortLock, AnotherProgramsLockFile) {
    Child running("minicom");
    ASSERT_TRUE(running.held());
    const pid_t dead = deadpid();
    struct Row {
        const char* what;
        std::string content;
        quindle::PortLock::Outcome outcome;
        pid_t holder;
        const char* name;
    };
    const Row rows[] = {
        {"running program", lockline(running.pid()), quindle::PortLock::Outcome::refused,
         running.pid(), "minicom"},
        {"running program, no padding", std::to_string(running.pid()) + "\n",
         quindle::PortLock::Outcome::refused, running.pid(), "minicom"},
        {"stale: its program has ended", lockline(dead), quindle::PortLock::Outcome::taken, 0, ""},
        {"names no process", "garbage\n", quindle::PortLock::Outcome::refused, 0, ""},
        {"being written: empty", "", quindle::PortLock::Outcome::refused, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const fs::path file = dir.path / "LCK..ttyUSB0";
        write(file, row.content);
        quindle::PortLock lock;
        quindle::PortUser holder{-1, "?"};
        EXPECT_EQ(lock.take(file, &holder), row.outcome);
        if (row.outcome == quindle::PortLock::Outcome::taken) {
            EXPECT_EQ(contents(file), lockline(::getpid())) << "taken over";
            lock.release();
            EXPECT_FALSE(fs::exists(file));
        } else {
            EXPECT_EQ(holder.pid, row.holder);
            EXPECT_EQ(holder.name, row.name);
            EXPECT_EQ(contents(file), row.content) << "left as it was";
        }
    }
}

// Processes racing for one stale lock, released at once. A Quindle taker runs the real take;
// an exclusive creator stands for a serial program that only ever creates its lock with O_EXCL
// and never removes a file, and tries again and again while the others race.
struct StaleRace {
    const char* name;
    int quindles;
    int exclusives;
    int rounds;
};

void PrintTo(const StaleRace& race, std::ostream* out) {
    *out << race.name;
}

class StaleLockRace : public ::testing::TestWithParam<StaleRace> {};

// What one racer tells the parent: who it is and whether it believes it holds the lock.
struct RaceReport {
    pid_t pid;
    char outcome; // 't' taken, 'r' refused, 'u' unusable
};

// The pipes of a round: the start, the reports and the end, each [read, write].
struct RacePipes {
    int start[2], report[2], end[2];
};

pid_t racer(const fs::path& file, bool quindle, const RacePipes& p) {
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // Only the parent holds the write ends of the start and the end.
    ::close(p.start[1]);
    ::close(p.end[1]);
    ::close(p.report[0]);
    const int start = p.start[0], report = p.report[1], end = p.end[0];
    char c;
    (void)!::read(start, &c, 1); // ends when the parent closes its side: everyone goes at once
    RaceReport r{::getpid(), 'r'};
    quindle::PortLock lock;
    bool created = false;
    if (quindle) {
        const quindle::PortLock::Outcome o = lock.take(file);
        r.outcome = o == quindle::PortLock::Outcome::taken      ? 't'
                    : o == quindle::PortLock::Outcome::unusable ? 'u'
                                                                : 'r';
    } else {
        const std::string line = lockline(::getpid());
        for (int attempt = 0; attempt < 1000 && !created; ++attempt) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd >= 0) {
                created = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
                ::close(fd);
            } else {
                ::sched_yield();
            }
        }
        r.outcome = created ? 't' : 'r';
    }
    (void)!::write(report, &r, sizeof r);
    (void)!::read(end, &c, 1); // holds the lock until the parent has looked
    lock.release();
    if (created)
        ::unlink(file.c_str());
    ::_exit(0);
}

// Every round starts from a stale lock of an ended process; after it exactly one racer
// believes it holds the lock, the file names that one, and no file of the take is left over.
TEST_P(StaleLockRace, ExactlyOneHolderEveryRound) {
    const StaleRace& race = GetParam();
    TempDir dir;
    const fs::path file = dir.path / "LCK..ttyUSB0";
    const int racers = race.quindles + race.exclusives;
    for (int round = 0; round < race.rounds; ++round) {
        write(file, lockline(deadpid()));
        RacePipes p{};
        ASSERT_EQ(::pipe(p.start), 0);
        ASSERT_EQ(::pipe(p.report), 0);
        ASSERT_EQ(::pipe(p.end), 0);
        std::vector<pid_t> pids;
        for (int i = 0; i < racers; ++i)
            pids.push_back(racer(file, i < race.quindles, p));
        ::close(p.start[0]);
        ::close(p.report[1]);
        ::close(p.end[0]);
        ::close(p.start[1]);

        std::vector<RaceReport> reports;
        RaceReport r{};
        while (reports.size() < std::size_t(racers) &&
               ::read(p.report[0], &r, sizeof r) == sizeof r)
            reports.push_back(r);
        const std::string held = contents(file);
        ::close(p.report[0]);
        ::close(p.end[1]);
        for (const pid_t pid : pids)
            ::waitpid(pid, nullptr, 0);

        std::vector<pid_t> holders;
        std::string outcomes;
        for (const RaceReport& each : reports) {
            outcomes += each.outcome;
            if (each.outcome == 't')
                holders.push_back(each.pid);
        }
        bool good = reports.size() == std::size_t(racers) && holders.size() == 1 &&
                    held == lockline(holders.front());
        EXPECT_TRUE(good) << "round " << round << ": outcomes " << outcomes << ", "
                          << holders.size() << " holders, the file holds \"" << held << "\"";
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir.path))
            left.push_back(e.path().filename().string());
        EXPECT_TRUE(left.empty()) << "round " << round << ": " << left.front() << " left over";
        if (!good || !left.empty())
            break;
    }
}

const StaleRace staleraces[] = {
    {"EightQuindles", 8, 0, 500},
    {"SixteenQuindles", 16, 0, 200},
    {"SixQuindlesAndTwoExclusiveCreators", 6, 2, 500},
};

INSTANTIATE_TEST_SUITE_P(Takers, StaleLockRace, ::testing::ValuesIn(staleraces),
                         [](const ::testing::TestParamInfo<StaleRace>& info) {
                             return std::string(info.param.name);
                         });

// Anyone may make files in the lock folder. A FIFO under the lock's name would block a plain
// open until someone writes to it; it is refused at once, like a file that names no process.
// The take runs in a child so that a hang ends in its alarm, not in the test's time-out.
TEST(PortLock, AFifoUnderTheLocksNameIsRefusedWithoutWaiting) {
    TempDir dir;
    const fs::path file = dir.path / "LCK..ttyUSB0";
    ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30);
        quindle::PortLock lock;
        quindle::PortUser holder{-1, "?"};
        const bool refused = lock.take(file, &holder) == quindle::PortLock::Outcome::refused;
        ::_exit(refused && holder.pid == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "the take hung on the FIFO";
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    EXPECT_TRUE(fs::is_fifo(file)) << "left as it was";
}

// The holder's name goes to standard error; a name with an escape sequence must not drive
// the user's terminal.
TEST(PortUsers, ControlCharactersInAProgramNameAreShownAsQuestionMarks) {
    Child odd("x\x1b[2J\ty\x7f");
    ASSERT_TRUE(odd.held());
    EXPECT_EQ(quindle::programname(odd.pid()), "x?[2J?y?");
}

TEST(PortLock, AFolderThatTakesNoFileLetsThePortGoUnlocked) {
    TempDir dir;
    quindle::PortLock lock;
    EXPECT_EQ(lock.take(dir.path / "missing" / "LCK..ttyUSB0"),
              quindle::PortLock::Outcome::unusable);
    EXPECT_EQ(lock.path(), "");
}

// A folder this user may not write in still holds other programs' locks: a running holder's
// keeps the port, one that names no process is refused, and a stale one leaves the port to be
// used without a lock, since it cannot be taken over.
TEST(PortLock, AFolderThatTakesNoFileStillHoldsOtherProgramsLocks) {
    Child running("minicom");
    ASSERT_TRUE(running.held());
    struct Row {
        const char* what;
        std::string content;
        quindle::PortLock::Outcome outcome;
        pid_t holder;
    };
    const Row rows[] = {
        {"running program", lockline(running.pid()), quindle::PortLock::Outcome::refused,
         running.pid()},
        {"names no process", "garbage\n", quindle::PortLock::Outcome::refused, 0},
        {"stale", lockline(deadpid()), quindle::PortLock::Outcome::unusable, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const fs::path file = dir.path / "LCK..ttyUSB0";
        write(file, row.content);
        ASSERT_EQ(::chmod(dir.path.c_str(), 0555), 0);
        quindle::PortUser holder{-1, "?"};
        quindle::PortLock::Outcome outcome;
        {
            const WithoutDacOverride asuser;
            quindle::PortLock lock;
            outcome = lock.take(file, &holder);
            EXPECT_EQ(lock.path(), "");
        }
        ::chmod(dir.path.c_str(), 0755);
        EXPECT_EQ(outcome, row.outcome);
        EXPECT_EQ(holder.pid, row.holder);
        EXPECT_EQ(contents(file), row.content) << "left as it was";
    }
}

// Other users' programs read the PID, whatever this process's umask.
TEST(PortLock, TheLockIsReadableByEveryoneWhateverTheUmask) {
    TempDir dir;
    const fs::path file = dir.path / "LCK..ttyUSB0";
    const mode_t old = ::umask(077);
    quindle::PortLock lock;
    const quindle::PortLock::Outcome outcome = lock.take(file);
    ::umask(old);
    ASSERT_EQ(outcome, quindle::PortLock::Outcome::taken);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(PortLock, AFileThatIsNoLongerOursIsLeft) {
    TempDir dir;
    const fs::path file = dir.path / "LCK..ttyUSB0";
    quindle::PortLock lock;
    ASSERT_EQ(lock.take(file), quindle::PortLock::Outcome::taken);
    write(file, lockline(1));
    lock.release();
    EXPECT_EQ(contents(file), lockline(1));
}

TEST(PortUsers, TheDescriptorSearchFindsAnotherProcessHoldingTheDevice) {
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    struct stat st {};
    ASSERT_EQ(::fstat(slave, &st), 0);
    EXPECT_TRUE(quindle::pseudoterminal(st.st_rdev));
    EXPECT_TRUE(quindle::terminalclass(st.st_rdev));

    // This process holds it, and does not count.
    EXPECT_EQ(quindle::findopener(st.st_rdev), std::nullopt);
    {
        Child holder("picocom", name);
        ASSERT_TRUE(holder.held());
        const std::optional<quindle::PortUser> found = quindle::findopener(st.st_rdev);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->pid, holder.pid());
        EXPECT_EQ(found->name, "picocom");
    }
    EXPECT_EQ(quindle::findopener(st.st_rdev), std::nullopt) << "gone with the holder";
    ::close(slave);
    ::close(master);

    // /dev/null is open everywhere, and no terminal: no lock and no search for it.
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_FALSE(quindle::pseudoterminal(st.st_rdev));
    EXPECT_FALSE(quindle::terminalclass(st.st_rdev));
}

// A pseudo-terminal made for a test, closed with it.
struct TestPty {
    TestPty() {
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            path = name;
            ::fstat(slave, &st);
        }
    }
    ~TestPty() {
        ::close(slave);
        ::close(master);
    }
    int master = -1, slave = -1;
    std::string path;
    struct stat st {};
};

// A process that holds a file on a file system that does not answer must not hold the search
// up: the file's link text does not name a device, so it is never looked up. The server counts
// the lookups that reach it; the search is given far more time than the server would take.
TEST(PortUsers, TheSearchLooksUpNoFileThatCannotBeTheDevice) {
    StuckFs stuck(STUCKFS);
    if (!stuck.mounted())
        GTEST_SKIP() << stuck.why();
    const int unseen = stuck.getattrs();
    struct stat st {};
    ASSERT_EQ(::stat(stuck.file().c_str(), &st), 0);
    ASSERT_GT(stuck.getattrs(), unseen) << "the server sees a lookup of its file";

    // Made in this order, each child holds only what it should: they inherit the descriptors.
    Child blocked("stuckholder", stuck.file());
    ASSERT_TRUE(blocked.held());
    TestPty held;
    ASSERT_FALSE(held.path.empty());
    Child holder("picocom", held.path);
    ASSERT_TRUE(holder.held());
    TestPty free;
    stuck.arm(true);
    const int armed = stuck.getattrs();

    // Nobody holds the second terminal: every process is looked at.
    const quindle::OpenerSearch none =
        quindle::searchopeners(free.st.st_rdev, free.path, std::chrono::seconds(60));
    EXPECT_EQ(none.user, std::nullopt);
    EXPECT_FALSE(none.cut);
    EXPECT_GE(none.processes, 3) << "the holders and the server at least";
    const quindle::OpenerSearch found =
        quindle::searchopeners(held.st.st_rdev, held.path, std::chrono::seconds(60));
    ASSERT_TRUE(found.user.has_value());
    EXPECT_EQ(found.user->pid, holder.pid());
    EXPECT_EQ(stuck.getattrs(), armed) << "the search looked up the file that does not answer";
    stuck.arm(false);
}

// A device node outside /dev is looked up only under the device's own path. A terminal's node
// elsewhere does not open, so the node is one of /dev/full, which hardly any program holds.
TEST(PortUsers, ADeviceOutsideDevIsFoundByItsOwnPath) {
    struct stat full {};
    ASSERT_EQ(::stat("/dev/full", &full), 0);
    TempDir dir;
    const fs::path node = dir.path / "board";
    if (::mknod(node.c_str(), S_IFCHR | 0600, full.st_rdev) != 0)
        GTEST_SKIP() << "no device node can be made here: " << std::strerror(errno);
    if (const int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY); fd >= 0)
        ::close(fd);
    else
        GTEST_SKIP() << "the folder takes no device: " << std::strerror(errno);
    Child holder("minicom", node.string());
    ASSERT_TRUE(holder.held());
    const std::optional<quindle::PortUser> found =
        quindle::searchopeners(full.st_rdev, node.string()).user;
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pid, holder.pid());
    EXPECT_EQ(quindle::findopener(full.st_rdev), std::nullopt)
        << "another path than the device's, outside /dev, is not looked up";
}

// The search stops when its time is up and says that processes were left.
TEST(PortUsers, ASearchOutOfTimeSaysItWasCutShort) {
    TestPty pty;
    Child holder("picocom", pty.path);
    ASSERT_TRUE(holder.held());
    const quindle::OpenerSearch cut =
        quindle::searchopeners(pty.st.st_rdev, pty.path, std::chrono::milliseconds(0));
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(cut.processes, 0);
    EXPECT_EQ(cut.user, std::nullopt);
    const quindle::OpenerSearch whole =
        quindle::searchopeners(pty.st.st_rdev, pty.path, std::chrono::seconds(60));
    EXPECT_FALSE(whole.cut);
    ASSERT_TRUE(whole.user.has_value());
    EXPECT_EQ(whole.user->pid, holder.pid());
}

TEST(PortUsers, PseudoTerminalsAreSearchedOnlyOnDemand) {
    const std::pair<const char*, bool> rows[] = {
        {nullptr, false}, {"0", false}, {"1", true}, {"yes", false}};
    for (const auto& [value, scan] : rows) {
        if (value)
            ::setenv("QUINDLE_SCAN_PTY", value, 1);
        else
            ::unsetenv("QUINDLE_SCAN_PTY");
        EXPECT_EQ(quindle::scanpseudoterminals(), scan) << (value ? value : "unset");
    }
    ::unsetenv("QUINDLE_SCAN_PTY");
}

TEST(SerialDevices, ByIdFirstThenAdaptersThenLegacyPortsWithAUart) {
    TempDir dev, sys;
    fs::create_directories(dev.path / "serial" / "by-id");
    for (const char* n : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyS1", "ttyS10", "null",
                          "tty0", "ttyUSB", "ttyS"})
        write(dev.path / n, "");
    fs::create_symlink("../../ttyUSB2", dev.path / "serial/by-id/usb-FTDI_FT232R_A1-if00-port0");
    fs::create_symlink("../../ttyACM0", dev.path / "serial/by-id/usb-Microchip_PIC-if00");
    // sysfs gives a legacy port its UART type: 0 where no hardware answers.
    for (const auto& [n, type] : {std::pair{"ttyS0", "4\n"}, {"ttyS1", "0\n"}, {"ttyS10", "1"}}) {
        fs::create_directories(sys.path / n);
        write(sys.path / n / "type", type);
    }
    const std::string d = dev.path.string();
    const std::vector<std::string> expected{
        d + "/serial/by-id/usb-FTDI_FT232R_A1-if00-port0",
        d + "/serial/by-id/usb-Microchip_PIC-if00",
        d + "/ttyUSB",
        d + "/ttyUSB2",
        d + "/ttyUSB10",
        d + "/ttyACM0",
        d + "/ttyS0",
        d + "/ttyS10",
    };
    EXPECT_EQ(quindle::serialdevices({d, sys.path.string()}), expected);

    // Nothing there, nothing listed.
    EXPECT_TRUE(quindle::serialdevices({d + "/none", sys.path.string()}).empty());
}

TEST(PortLines, SayWhatFailedWhyAndWhatToDo) {
    using namespace quindle::portline;
    const quindle::PortNames com1{"COM1", "/dev/ttyS0", false};
    const quindle::PortNames com2{"COM2", "/dev/ttyUSB0", false};
    const quindle::PortNames com3{"COM3", "/tmp/x", false};
    const quindle::PortNames typed{"/dev/ttyUSB0", "/dev/ttyUSB0", true};
    const std::pair<std::string, std::string> rows[] = {
        {cannotopen(com1, EIO),
         "quindle: COM1: cannot open /dev/ttyS0: Input/output error (no serial hardware behind "
         "this port; a USB adapter is usually /dev/ttyUSB0)"},
        {cannotopen(typed, EACCES),
         "quindle: /dev/ttyUSB0: cannot open: Permission denied (add your user to the dialout "
         "group: sudo adduser $USER dialout, then log in again)"},
        {inuse(com2, {4242, "minicom"}),
         "quindle: COM2: /dev/ttyUSB0 is in use by minicom (pid 4242)"},
        {inuse(typed, {17, ""}), "quindle: /dev/ttyUSB0 is in use by another program (pid 17)"},
        {inuse(com2, {812, "brltty"}),
         "quindle: COM2: /dev/ttyUSB0 is in use by brltty (pid 812) (brltty takes some USB "
         "adapters for braille displays: sudo apt remove brltty)"},
        {nolinesettings(com3, ENOTTY),
         "quindle: COM3: line settings cannot be applied to /tmp/x: not a terminal"},
        {nolinesettings({"/tmp/x", "/tmp/x", true}, ENOTTY),
         "quindle: /tmp/x: line settings cannot be applied: not a terminal"},
        {nosuchport("ttyUSB0"), "quindle: ttyUSB0: no such port (choose COM1 to COM8, or type a "
                                "device path such as /dev/ttyUSB0)"},
        {nosuchport(""), "quindle: no port chosen (choose COM1 to COM8, or type a device path "
                         "such as /dev/ttyUSB0)"},
        {cannotopen(com2, EISDIR), "quindle: COM2: cannot open /dev/ttyUSB0: Is a directory"},
        {lost(com2), "quindle: COM2: /dev/ttyUSB0 is gone; the link waits for it to come back"},
        {back(typed), "quindle: /dev/ttyUSB0 is back"},
        {searchcut(com2, 200, 1534), "quindle: COM2: /dev/ttyUSB0: the search for other programs "
                                     "using it was cut short after 200 ms (1534 processes looked "
                                     "at)"},
        {searchcut(typed, 200, 7), "quindle: /dev/ttyUSB0: the search for other programs using "
                                   "it was cut short after 200 ms (7 processes looked at)"},
    };
    for (const auto& [line, expected] : rows)
        EXPECT_EQ(line, expected);
}

} // namespace
