// The serial driver's port names, settings, exclusive access and refused opens.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "serial_pty.h"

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
