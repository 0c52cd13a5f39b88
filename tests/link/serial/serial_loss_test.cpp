// The serial driver when the device goes away while the link is open, and comes back.
#include <gtest/gtest.h>

#include "serial_pty.h"

namespace {

using serialtest::EnvVar;
using serialtest::Pty;
using serialtest::Recorder;
using serialtest::spinfor;
using serialtest::spinuntil;

// COM2 names a symbolic link that the test points at one pseudo-terminal after another, as
// a udev rule names whichever adapter is plugged in.
class SerialLoss : public ::testing::Test {
protected:
    SerialLoss() {
        char name[] = "/tmp/quindle-loss-XXXXXX";
        dir_ = ::mkdtemp(name);
        link_ = dir_ / "board";
        com2_.emplace("QUINDLE_COM2", link_.string());
        driver.ReconnectDelay = 50;
    }
    ~SerialLoss() override { std::filesystem::remove_all(dir_); }

    // Makes the link at (COM2's, unless given) anew, pointing at target; the old link is
    // replaced at once.
    void pointat(const std::filesystem::path& target, const std::filesystem::path& at) {
        const std::filesystem::path next = at.string() + ".next";
        std::filesystem::create_symlink(target, next);
        std::filesystem::rename(next, at);
    }
    void pointat(const Pty& pty) { pointat(pty.path, link_); }

    std::filesystem::path dir_, link_;
    std::optional<EnvVar> com2_;
    TCommPortDriver driver;
};

TEST_F(SerialLoss, StopsReadingKeepsLinkOpenAndReconnects) {
    auto board = std::make_unique<Pty>();
    pointat(*board);
    Recorder got(driver);
    std::vector<std::string> lines;
    driver.OnMessage = [&](const std::string& line) { lines.push_back(line); };
    ASSERT_TRUE(driver.open());
    board->write("I\x20");
    ASSERT_TRUE(spinuntil([&] { return got.has(2); }));

    ASSERT_NE(driver.lockfile(), "");
    board->closemaster();
    ASSERT_TRUE(spinuntil([&] { return !driver.connected(); }));
    EXPECT_TRUE(driver.isopen());
    EXPECT_EQ(driver.send("\x01", 1), 0);
    // The lock went with the device, so whoever finds it first when it is back may take it.
    EXPECT_EQ(driver.lockfile(), "");

    // No reading goes on while the device is away, although the retries do.
    const std::uint64_t reads = driver.readcalls();
    spinfor(500);
    EXPECT_EQ(driver.readcalls(), reads);
    EXPECT_FALSE(driver.connected());
    EXPECT_EQ(driver.reconnects(), 0u);

    // The board is back under the same name: data flows without another open.
    board.reset();
    Pty again;
    pointat(again);
    ASSERT_TRUE(spinuntil([&] { return driver.connected(); }));
    EXPECT_EQ(driver.reconnects(), 1u);
    EXPECT_TRUE(driver.isopen());
    EXPECT_TRUE(std::filesystem::exists(driver.lockfile()));
    // One line when it went, one when it came back, whatever the retries between.
    EXPECT_EQ(lines, (std::vector<std::string>{"quindle: COM2: " + link_.string() +
                                                   " is gone; the link waits for it to come back",
                                               "quindle: COM2: " + link_.string() + " is back"}));
    again.write("PTR");
    ASSERT_TRUE(spinuntil([&] { return got.has(5); }));
    EXPECT_EQ(got.bytes, "I\x20PTR");
    EXPECT_EQ(driver.send("\x02\x03", 2), 2);
    EXPECT_EQ(again.drain(), "\x02\x03");

    // The reopened device has the link's settings again.
    termios t{};
    ASSERT_EQ(::tcgetattr(again.slave, &t), 0);
    EXPECT_EQ(::cfgetispeed(&t), speed_t(B19200));
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);

    // Another driver is still refused by the reopened device.
    TCommPortDriver second;
    EXPECT_FALSE(second.open());
}

// The stream starts afresh whenever the device is taken, at an open and at a reattach, each
// time before its first byte; a refused open, a close and a loss start nothing.
TEST_F(SerialLoss, EveryOpenAndEveryReattachStartsANewStreamBeforeItsFirstByte) {
    auto board = std::make_unique<Pty>();
    pointat(*board);
    std::vector<std::string> events;
    driver.OnStreamStart = [&] { events.push_back("start"); };
    // The bytes of one stream gather in one entry, however the terminal splits them.
    driver.OnReceiveData = [&](void*, const void* data, std::int32_t size) {
        if (events.empty() || events.back() == "start")
            events.emplace_back();
        events.back().append(static_cast<const char*>(data), std::size_t(size));
    };
    driver.OnMessage = [](const std::string&) {};
    auto got = [&](const std::string& bytes) {
        return spinuntil([&] { return !events.empty() && events.back() == bytes; });
    };

    {
        TCommPortDriver holder;
        ASSERT_TRUE(holder.open());
        EXPECT_FALSE(driver.open());
    }
    EXPECT_EQ(events, std::vector<std::string>{}) << "a refused open starts nothing";

    ASSERT_TRUE(driver.open());
    board->write("R12");
    ASSERT_TRUE(got("R12"));
    driver.close();
    board->write("345");
    spinfor(100);
    ASSERT_TRUE(driver.open());
    board->write("I ");
    ASSERT_TRUE(got("I "));

    board->closemaster();
    ASSERT_TRUE(spinuntil([&] { return !driver.connected(); }));
    board.reset();
    Pty again;
    pointat(again);
    ASSERT_TRUE(spinuntil([&] { return driver.connected(); }));
    again.write("PT");
    ASSERT_TRUE(got("PT"));
    EXPECT_EQ(events, (std::vector<std::string>{"start", "R12", "start", "I ", "start", "PT"}));
}

TEST_F(SerialLoss, CloseDuringLossStopsRetrying) {
    auto board = std::make_unique<Pty>();
    pointat(*board);
    ASSERT_TRUE(driver.open());
    board->closemaster();
    ASSERT_TRUE(spinuntil([&] { return !driver.connected(); }));

    driver.close();
    EXPECT_FALSE(driver.isopen());
    Pty again;
    pointat(again);
    spinfor(300);
    EXPECT_FALSE(driver.connected());
    EXPECT_EQ(driver.reconnects(), 0u);

    // The device was left alone: another driver takes it.
    TCommPortDriver other;
    EXPECT_TRUE(other.open());
}

// A device that is back but held by someone else is taken once it is free.
TEST_F(SerialLoss, WaitsWhileTheDeviceIsTaken) {
    auto board = std::make_unique<Pty>();
    pointat(*board);
    ASSERT_TRUE(driver.open());
    board.reset();
    ASSERT_TRUE(spinuntil([&] { return !driver.connected(); }));

    Pty again;
    pointat(again);
    TCommPortDriver holder;
    ASSERT_TRUE(holder.open());
    spinfor(300);
    EXPECT_FALSE(driver.connected());
    holder.close();
    ASSERT_TRUE(spinuntil([&] { return driver.connected(); }));
    EXPECT_EQ(driver.reconnects(), 1u);
}

// A terminal's number, freed when the board's terminal went, goes to the next terminal made,
// most often another program's. The name the link was opened by does not lead it there, be it
// the terminal's own node or links left as they were; any link of the name made again is the
// board back.
TEST_F(SerialLoss, TheNextTerminalGivenTheLostNumberIsNotTaken) {
    struct Naming {
        const char* what;
        int links; // from the name opened to the terminal
    };
    for (const Naming& naming :
         {Naming{"by the terminal's own name", 0}, Naming{"through a link", 1},
          Naming{"through a link to the link a program makes", 2}}) {
        SCOPED_TRACE(naming.what);
        // With two links, COM2's leads to the one the terminal's program makes.
        const std::filesystem::path programs = naming.links == 2 ? dir_ / "made" : link_;
        auto board = std::make_unique<Pty>();
        const std::string number = board->path;
        if (naming.links == 2)
            pointat(programs, link_);
        pointat(board->path, programs);
        TCommPortDriver link;
        link.ReconnectDelay = 20;
        link.DevicePath = naming.links > 0 ? link_.string() : number;
        ASSERT_TRUE(link.open());
        board.reset();
        ASSERT_TRUE(spinuntil([&] { return !link.connected(); }));

        // The next terminal made here gets the number, unless a process beside the test
        // took it first.
        std::vector<std::unique_ptr<Pty>> made;
        while (made.size() < 32 && (made.empty() || made.back()->path != number))
            made.push_back(std::make_unique<Pty>());
        if (made.back()->path != number)
            GTEST_SKIP() << "no terminal made here got " << number << " again";
        Pty& other = *made.back();
        spinfor(200);
        EXPECT_FALSE(link.connected());
        EXPECT_EQ(link.reconnects(), 0u);
        // The terminal keeps its settings, and no lock keeps its own program from it.
        termios t{};
        ASSERT_EQ(::tcgetattr(other.slave, &t), 0);
        EXPECT_EQ(::cfgetispeed(&t), speed_t(B9600));
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), tcflag_t(ICANON | ECHO));
        TCommPortDriver owner;
        owner.DevicePath = number;
        EXPECT_TRUE(owner.open()) << owner.lasterror();
        owner.close();

        if (naming.links > 0) {
            pointat(other.path, programs);
            ASSERT_TRUE(spinuntil([&] { return link.connected(); }));
            EXPECT_EQ(link.reconnects(), 1u);
        }
    }
}

} // namespace
