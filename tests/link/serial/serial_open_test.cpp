// The serial driver's port names, settings, exclusive access and refused opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "holderprocess.h"
#include "portlock.h"
#include "serial_pty.h"
#include "stuckfs.h"

namespace {

using serialtest::EnvVar;
using serialtest::openfds;
using serialtest::Pty;

// A fresh directory under /tmp, removed with everything in it.
struct TempDir {
    TempDir() {
        char name[] = "/tmp/quindle-serial-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

TEST(SerialDevicePath, PortNumbersNameDevices) {
    for (int i = 1; i <= 8; ++i)
        ::unsetenv(("QUINDLE_COM" + std::to_string(i)).c_str());
    for (int port = 0; port < 8; ++port)
        EXPECT_EQ(quindle::devicepath(std::uint8_t(port)), "/dev/ttyS" + std::to_string(port));

    EnvVar com5("QUINDLE_COM5", "/dev/ttyUSB0");
    EnvVar com1("QUINDLE_COM1", ""); // set but empty counts as not set
    EXPECT_EQ(quindle::devicepath(4), "/dev/ttyUSB0");
    EXPECT_EQ(quindle::devicepath(3), "/dev/ttyS3");
    EXPECT_EQ(quindle::devicepath(5), "/dev/ttyS5");
    EXPECT_EQ(quindle::devicepath(0), "/dev/ttyS0");

    // A combo box without a selection gives 255; nothing above "COM8" exists.
    for (int port : {8, 9, 100, 255})
        EXPECT_EQ(quindle::devicepath(std::uint8_t(port)), "") << port;
}

TEST(SerialOpen, AppliesRawEightNoneOneAt19200) {
    Pty pty;
    EnvVar com2("QUINDLE_COM2", pty.path);
    TCommPortDriver driver;
    EXPECT_EQ(driver.ComPort, 1);
    ASSERT_TRUE(driver.open());
    EXPECT_TRUE(driver.isopen());
    EXPECT_TRUE(driver.connected());
    EXPECT_EQ(driver.devicename(), pty.path);

    termios t{};
    ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
    EXPECT_EQ(::cfgetispeed(&t), speed_t(B19200));
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B19200));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    EXPECT_EQ(t.c_iflag & (IGNBRK | BRKINT | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL |
                           IXON | IXOFF | IXANY),
              0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
}

TEST(SerialOpen, OpenPortStaysAsItIs) {
    Pty first, second;
    EnvVar com2("QUINDLE_COM2", first.path);
    EnvVar com3("QUINDLE_COM3", second.path);
    TCommPortDriver driver;
    ASSERT_TRUE(driver.open());
    driver.ComPort = 2; // ignored while open
    EXPECT_TRUE(driver.open());
    EXPECT_EQ(driver.devicename(), first.path);
    driver.close();
    EXPECT_FALSE(driver.isopen());
    EXPECT_EQ(driver.devicename(), "");
    driver.close(); // closing a closed port does nothing
    ASSERT_TRUE(driver.open());
    EXPECT_EQ(driver.devicename(), second.path);
}

// A device that cannot be the link leaves the port closed and no descriptor behind.
TEST(SerialOpen, RefusedDevices) {
    TempDir dir;
    const std::string regular = dir.path / "capture.bin";
    {
        std::FILE* f = std::fopen(regular.c_str(), "w");
        std::fputs("IRF", f);
        std::fclose(f);
    }
    Pty pty;

    struct Case {
        const char* what;
        std::string path;
        std::uint8_t port;
        std::int32_t speed;
    };
    const Case cases[] = {
        {"missing device", (dir.path / "ttyUSB9").string(), 1, 19200},
        {"regular file", regular, 1, 19200},
        {"/dev/null", "/dev/null", 1, 19200},
        {"directory", dir.path.string(), 1, 19200},
        {"no port selected", pty.path, 255, 19200},
        {"beyond COM8", pty.path, 8, 19200},
        {"speed the line cannot take", pty.path, 1, 12345},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvVar com2("QUINDLE_COM2", c.path);
        const int before = openfds();
        TCommPortDriver driver;
        driver.ComPort = c.port;
        driver.ComPortSpeed = c.speed;
        EXPECT_FALSE(driver.open());
        EXPECT_FALSE(driver.isopen());
        EXPECT_FALSE(driver.connected());
        EXPECT_EQ(driver.devicename(), "");
        EXPECT_EQ(driver.send("x", 1), 0);
        EXPECT_EQ(openfds(), before);
    }

    // None of the refusals left the terminal locked.
    EnvVar com2("QUINDLE_COM2", pty.path);
    TCommPortDriver driver;
    EXPECT_TRUE(driver.open());
}

TEST(SerialOpen, SecondDriverRefusedByAnyPath) {
    Pty pty;
    TempDir dir;
    const std::string link = dir.path / "board";
    ASSERT_EQ(::symlink(pty.path.c_str(), link.c_str()), 0);
    EnvVar com2("QUINDLE_COM2", pty.path);
    EnvVar com3("QUINDLE_COM3", link);

    TCommPortDriver first;
    ASSERT_TRUE(first.open());

    const int before = openfds();
    TCommPortDriver same, aliased;
    aliased.ComPort = 2;
    EXPECT_FALSE(same.open());
    EXPECT_FALSE(aliased.open());
    EXPECT_FALSE(same.isopen());
    EXPECT_FALSE(aliased.isopen());
    EXPECT_EQ(openfds(), before);

    // The refused opens left the first link working.
    serialtest::Recorder got(first);
    pty.write("IP");
    EXPECT_TRUE(serialtest::spinuntil([&] { return got.has(2); }));
    EXPECT_EQ(got.bytes, "IP");

    first.close();
    EXPECT_TRUE(aliased.open());
    EXPECT_FALSE(same.open());
}

// Another program that is not root cannot open the port while the link holds it.
TEST(SerialOpen, ExclusiveAgainstOtherPrograms) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to open as another user";
    Pty pty;
    ASSERT_EQ(::chmod(pty.path.c_str(), 0666), 0);
    EnvVar com2("QUINDLE_COM2", pty.path);

    // The errno of an open by the user nobody, 0 when it succeeded.
    auto otheropen = [&]() -> int {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(250);
            const int fd = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            ::_exit(fd >= 0 ? 0 : errno);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    ASSERT_EQ(otheropen(), 0);
    TCommPortDriver driver;
    ASSERT_TRUE(driver.open());
    EXPECT_EQ(otheropen(), EBUSY);
    driver.close();
    // Exclusive mode ends with the link, although the terminal itself stays open.
    EXPECT_EQ(otheropen(), 0);
}

} // namespace

namespace {

using serialtest::EnvVar;
using serialtest::Pty;

std::string filetext(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string lockfor(const std::string& device) {
    return quindle::lockfolder() + "/" + quindle::lockname(std::filesystem::canonical(device));
}

// The lock file other serial programs honour: made at open under the name of the device the
// path leads to, naming this process, and gone at close.
TEST(SerialLockFile, HeldWhileOpenUnderTheRealDevicesName) {
    Pty pty;
    TempDir dir;
    const std::string link = dir.path / "scope";
    ASSERT_EQ(::symlink(pty.path.c_str(), link.c_str()), 0);
    const std::string expected = lockfor(pty.path);
    EXPECT_EQ(std::filesystem::path(expected).filename(),
              "LCK.." + pty.path.substr(5, 3) + "_" + pty.path.substr(9));

    for (const std::string& path : {pty.path, link}) {
        SCOPED_TRACE(path);
        EnvVar com2("QUINDLE_COM2", path);
        TCommPortDriver driver;
        ASSERT_TRUE(driver.open());
        EXPECT_EQ(driver.lockfile(), expected);
        char pid[16];
        std::snprintf(pid, sizeof pid, "%10d\n", int(::getpid()));
        EXPECT_EQ(filetext(expected), pid);
        driver.close();
        EXPECT_EQ(driver.lockfile(), "");
        EXPECT_FALSE(std::filesystem::exists(expected));
    }
}

TEST(SerialLockFile, AStaleLockIsTakenOverAndALiveOneRefuses) {
    Pty pty;
    EnvVar com2("QUINDLE_COM2", pty.path);
    const std::string file = lockfor(pty.path);
    auto writelock = [&](pid_t pid) { std::ofstream(file) << std::setw(10) << pid << "\n"; };

    // A program that ended without removing its lock.
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    writelock(dead);
    {
        TCommPortDriver driver;
        EXPECT_TRUE(driver.open()) << driver.lasterror();
        EXPECT_EQ(std::stoi(filetext(file)), ::getpid());
    }
    EXPECT_FALSE(std::filesystem::exists(file));

    // A program that runs: its lock stands, whether or not it has the device open.
    int release[2];
    ASSERT_EQ(::pipe(release), 0);
    const pid_t live = ::fork();
    if (live == 0) {
        ::close(release[1]);
        char c;
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    ::close(release[0]);
    writelock(live);
    TCommPortDriver driver;
    EXPECT_FALSE(driver.open());
    EXPECT_EQ(driver.lasterror(), "quindle: COM2: " + pty.path + " is in use by " +
                                      quindle::programname(live) + " (pid " + std::to_string(live) +
                                      ")");
    EXPECT_EQ(std::stoi(filetext(file)), live) << "left as it was";
    ::close(release[1]);
    ::waitpid(live, nullptr, 0);
    EXPECT_TRUE(driver.open()) << "stale once its program has ended";
}

// A program that holds a file on a file system that does not answer does not hold the tick
// up: the search at the open never looks that file up. It is given far more time than the
// file system would take, so what shows is the lookups that reached it, counted there.
TEST(SerialSearch, AFileOnAFileSystemThatDoesNotAnswerIsNotLookedUp) {
    StuckFs stuck(STUCKFS);
    if (!stuck.mounted())
        GTEST_SKIP() << stuck.why();
    quindle::testsupport::HolderProcess holder("stuckholder", stuck.file());
    ASSERT_TRUE(holder.held()) << "the holder could not open the file";

    Pty pty; // after the fork: the holder must not hold the terminal
    EnvVar com2("QUINDLE_COM2", pty.path);
    EnvVar scan("QUINDLE_SCAN_PTY", "1");
    stuck.arm(true);
    const int armed = stuck.getattrs();
    TCommPortDriver driver;
    driver.SearchLimit = 60000;
    std::vector<std::string> lines;
    driver.OnMessage = [&](const std::string& line) { lines.push_back(line); };
    EXPECT_TRUE(driver.open()) << driver.lasterror();
    EXPECT_EQ(lines, std::vector<std::string>{});
    EXPECT_EQ(stuck.getattrs(), armed) << "the search looked up the file that does not answer";
    driver.close();
    stuck.arm(false);
    holder.letgo();
}

// A search out of time is said through OnMessage and the open goes on: it is no failure.
TEST(SerialSearch, ASearchCutShortIsSaidAndTheOpenGoesOn) {
    Pty pty;
    EnvVar com2("QUINDLE_COM2", pty.path);
    EnvVar scan("QUINDLE_SCAN_PTY", "1");
    TCommPortDriver driver;
    std::vector<std::string> lines;
    driver.OnMessage = [&](const std::string& line) { lines.push_back(line); };
    driver.SearchLimit = 0;
    ASSERT_TRUE(driver.open());
    EXPECT_EQ(lines, std::vector<std::string>{"quindle: COM2: " + pty.path +
                                              ": the search for other programs using it was cut "
                                              "short after 0 ms (0 processes looked at)"});
    EXPECT_EQ(driver.lasterror(), "");
    driver.close();

    // The whole search says nothing.
    lines.clear();
    driver.SearchLimit = 60000;
    ASSERT_TRUE(driver.open());
    EXPECT_EQ(lines, std::vector<std::string>{});
}

// Someone else's exclusive mode refuses the port, even to root, and stays set; the driver's
// own is cleared at close.
TEST(SerialExclusive, AnotherProgramsModeRefusesAndIsLeftSet) {
    Pty pty;
    EnvVar com2("QUINDLE_COM2", pty.path);
    auto exclusive = [&] {
        int excl = -1;
        EXPECT_EQ(::ioctl(pty.slave, TIOCGEXCL, &excl), 0);
        return excl != 0;
    };
    ASSERT_EQ(::ioctl(pty.slave, TIOCEXCL), 0);
    {
        TCommPortDriver driver;
        EXPECT_FALSE(driver.open());
        EXPECT_NE(driver.lasterror().find("exclusive mode"), std::string::npos)
            << driver.lasterror();
        EXPECT_TRUE(exclusive());
    }
    EXPECT_TRUE(exclusive());
    ASSERT_EQ(::ioctl(pty.slave, TIOCNXCL), 0);

    TCommPortDriver driver;
    ASSERT_TRUE(driver.open());
    EXPECT_TRUE(exclusive());
    driver.close();
    EXPECT_FALSE(exclusive());
}

bool sametermios(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc) &&
           ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

// Pointed at a terminal that someone uses as a terminal, the link gives it back as it was.
TEST(SerialOpen, RestoresTheLineSettingsFoundAtOpen) {
    Pty pty;
    EnvVar com2("QUINDLE_COM2", pty.path);
    termios found{};
    ASSERT_EQ(::tcgetattr(pty.slave, &found), 0);
    TCommPortDriver driver;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(driver.open());
        termios raw{};
        ASSERT_EQ(::tcgetattr(pty.slave, &raw), 0);
        EXPECT_FALSE(sametermios(raw, found));
        driver.close();
        termios after{};
        ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
        EXPECT_TRUE(sametermios(after, found));
    }
}

TEST(SerialOpen, ATypedAbsolutePathOpensThatDeviceAndARelativeOneNothing) {
    Pty pty;
    for (int i = 1; i <= 8; ++i)
        ::unsetenv(("QUINDLE_COM" + std::to_string(i)).c_str());
    TCommPortDriver driver;
    driver.ComPort = 255;
    driver.DevicePath = pty.path;
    driver.PortText = pty.path;
    ASSERT_TRUE(driver.open()) << driver.lasterror();
    EXPECT_EQ(driver.devicename(), pty.path);
    EXPECT_EQ(driver.lasterror(), "");
    driver.close();

    const std::string relative = pty.path.substr(5); // "pts/N", from wherever the program runs
    driver.DevicePath = relative;
    driver.PortText = relative;
    EXPECT_FALSE(driver.open());
    EXPECT_EQ(driver.lasterror(), "quindle: " + relative +
                                      ": no such port (choose COM1 to COM8, or type a device "
                                      "path such as /dev/ttyUSB0)");
}

// The line of every failed open, as standard error and the window get it.
TEST(SerialOpen, EveryFailedOpenSaysWhy) {
    TempDir dir;
    const std::string plain = dir.path / "x";
    std::ofstream(plain) << "IRF";
    const std::string missing = dir.path / "ttyUSB0";
    Pty pty;
    struct Row {
        const char* what;
        std::string com2, typed, porttext;
        std::uint8_t port;
        std::string line;
    };
    const std::string nodevice = ": No such file or directory (no such device; is the adapter "
                                 "plugged in? It is usually /dev/ttyUSB0 or /dev/ttyACM0)";
    const Row rows[] = {
        {"missing device", missing, "", "COM2", 1,
         "quindle: COM2: cannot open " + missing + nodevice},
        {"typed missing device", "", missing, missing, 255,
         "quindle: " + missing + ": cannot open" + nodevice},
        {"plain file", plain, "", "COM2", 1,
         "quindle: COM2: line settings cannot be applied to " + plain + ": not a terminal"},
        {"typed plain file", "", plain, plain, 255,
         "quindle: " + plain + ": line settings cannot be applied: not a terminal"},
        {"directory", dir.path, "", "COM2", 1,
         "quindle: COM2: cannot open " + dir.path.string() + ": Is a directory"},
        {"text that names no port", pty.path, "", "COM9", 255,
         "quindle: COM9: no such port (choose COM1 to COM8, or type a device path such as "
         "/dev/ttyUSB0)"},
        {"port text left to the driver", missing, "", "", 1,
         "quindle: COM2: cannot open " + missing + nodevice},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EnvVar com2("QUINDLE_COM2", row.com2);
        TCommPortDriver driver;
        std::vector<std::string> lines;
        driver.OnMessage = [&](const std::string& line) { lines.push_back(line); };
        driver.ComPort = row.port;
        driver.DevicePath = row.typed;
        driver.PortText = row.porttext;
        EXPECT_FALSE(driver.open());
        EXPECT_EQ(driver.lasterror(), row.line);
        EXPECT_EQ(lines, std::vector<std::string>{row.line}) << "one line per failed open";
    }
}

// Unless replaced, the line goes to standard error, whole and with its newline.
TEST(SerialOpen, TheFailureLineReachesStandardError) {
    TempDir dir;
    EnvVar com2("QUINDLE_COM2", (dir.path / "ttyUSB0").string());
    int out[2];
    ASSERT_EQ(::pipe2(out, O_NONBLOCK), 0);
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(out[1], 2);
    TCommPortDriver driver;
    const bool opened = driver.open();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(out[1]);
    char buf[1024];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    ::close(out[0]);
    EXPECT_FALSE(opened);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, std::size_t(n)), driver.lasterror() + "\n");
}

} // namespace
