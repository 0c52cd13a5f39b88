// The serial driver's delivery and send over a pseudo-terminal, nested event loops included.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <memory>

#include "serial_pty.h"

namespace {

using serialtest::EnvVar;
using serialtest::pattern;
using serialtest::Pty;
using serialtest::Recorder;
using serialtest::spinfor;
using serialtest::spinuntil;

// A driver opened on a fresh pseudo-terminal as COM2.
struct Link {
    Link() : com2("QUINDLE_COM2", pty.path) { EXPECT_TRUE(driver.open()); }
    Pty pty;
    EnvVar com2;
    TCommPortDriver driver;
};

TEST(SerialData, DeliversInOrderInChunksOfAtMost2048) {
    Link link;
    Recorder got(link.driver);
    const std::string sent = pattern(10000);
    link.pty.write(sent);
    ASSERT_TRUE(spinuntil([&] { return got.has(sent.size()); }));
    spinfor(50);
    EXPECT_EQ(got.bytes, sent);
    ASSERT_GE(got.sizes.size(), 5u);
    for (std::int32_t n : got.sizes) {
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 2048);
    }
}

// A trickle of bytes, as a paced line brings them: four bytes every 2 ms for 60 ms.
void trickle(Pty& pty, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        pty.write(bytes.substr(at, 4));
        spinfor(2);
    }
}

TEST(SerialData, AHoldOffGathersATrickleIntoFewerChunksAndLosesNothing) {
    const std::string sent = pattern(120);
    std::size_t chunks[2] = {};
    for (int holdoff : {0, 20}) {
        Link link;
        Recorder got(link.driver);
        link.driver.ReadHoldOff = holdoff;
        trickle(link.pty, sent);
        ASSERT_TRUE(spinuntil([&] { return got.has(sent.size()); }));
        EXPECT_EQ(got.bytes, sent);
        chunks[holdoff ? 1 : 0] = got.sizes.size();
    }
    // 30 bursts in 60 ms: read at once they come as about as many chunks (fewer on a busy
    // machine), held off for 20 ms as a handful.
    EXPECT_GT(chunks[0], chunks[1]);
    EXPECT_LE(chunks[1], 8u);
}

TEST(SerialData, TheFirstBytesAfterAQuietSpellComeAtOnce) {
    Link link;
    Recorder got(link.driver);
    link.driver.ReadHoldOff = 1000;
    link.pty.write("I\x7f");
    // Well within the hold-off: nothing before these bytes was held.
    ASSERT_TRUE(spinuntil([&] { return got.has(2); }, 200));
    // The next bytes wait for the hold-off, and then come.
    link.pty.write("PT");
    spinfor(300);
    EXPECT_EQ(got.bytes, "I\x7f");
    EXPECT_TRUE(spinuntil([&] { return got.has(4); }, 2000));
    EXPECT_EQ(got.bytes, "I\x7fPT");
}

// Line mode, echo, CR/LF mapping, stripping and XON/XOFF would each change or eat some byte.
TEST(SerialData, EveryByteValuePassesUnchangedBothWays) {
    Link link;
    Recorder got(link.driver);
    const std::string all = pattern(256);
    link.pty.write(all);
    ASSERT_TRUE(spinuntil([&] { return got.has(256); }));
    spinfor(50);
    EXPECT_EQ(got.bytes, all);

    EXPECT_EQ(link.driver.send(all.data(), 256), 256);
    EXPECT_EQ(link.pty.drain(), all);
}

TEST(SerialData, SendsSingleBytesAndNothingWhenClosed) {
    Link link;
    const std::uint8_t reply[2] = {1, 3};
    EXPECT_EQ(link.driver.send(&reply[0], 1), 1);
    EXPECT_EQ(link.driver.send(&reply[1], 1), 1);
    EXPECT_EQ(link.driver.send(reply, 0), 0);
    EXPECT_EQ(link.pty.drain(), std::string("\x01\x03"));

    link.driver.close();
    EXPECT_EQ(link.driver.send(reply, 2), 0);
    EXPECT_EQ(link.pty.drain(), "");
}

// The board side stops reading: send gives up after the time-out, negating what it wrote.
TEST(SerialData, SendOnFullOutputGivesUpAfterTimeout) {
    Link link;
    link.driver.OutputTimeout = 200;
    const std::string block = pattern(1 << 20);
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t r = link.driver.send(block.data(), std::int32_t(block.size()));
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_LT(r, 0);
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    const std::string arrived = link.pty.drain();
    EXPECT_EQ(std::int32_t(arrived.size()), -r);
    EXPECT_EQ(arrived, block.substr(0, arrived.size()));

    // With room again the link sends as before.
    EXPECT_EQ(link.driver.send("F", 1), 1);
    EXPECT_EQ(link.pty.drain(), "F");
}

// One stall costs one time-out: once a send has timed out, later sends fail at once, writing
// nothing, until the output has room again; then they go out whole.
TEST(SerialData, AfterATimeOutSendsFailAtOnceUntilTheOutputHasRoom) {
    Link link;
    link.driver.OutputTimeout = 300;
    const std::string block = pattern(1 << 20);
    ASSERT_LT(link.driver.send(block.data(), std::int32_t(block.size())), 0);
    EXPECT_EQ(link.driver.sendtimeouts(), 1u);

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(link.driver.send("\x01", 1), 0) << i;
    EXPECT_EQ(link.driver.sendtimeouts(), 1u) << "no send waited again";

    const std::string arrived = link.pty.drain();
    EXPECT_EQ(arrived, block.substr(0, arrived.size())) << "nothing of the failed sends went";
    EXPECT_EQ(link.driver.send("\x02\x03", 2), 2);
    EXPECT_EQ(link.pty.drain(), "\x02\x03");
    EXPECT_EQ(link.driver.sendtimeouts(), 1u);

    // A second stall after the output recovered waits its time-out again.
    ASSERT_LT(link.driver.send(block.data(), std::int32_t(block.size())), 0);
    EXPECT_EQ(link.driver.sendtimeouts(), 2u);
    EXPECT_EQ(link.driver.send("\x01", 1), 0);
    EXPECT_EQ(link.driver.sendtimeouts(), 2u);

    // Closing ends the stall with the link.
    link.pty.drain();
    link.driver.close();
    ASSERT_TRUE(link.driver.open());
    EXPECT_EQ(link.driver.send("\x01", 1), 1);
    EXPECT_EQ(link.pty.drain(), "\x01");
}

// Nothing is read while closed, and what queued up meanwhile is dropped by the next open.
TEST(SerialData, CloseStopsDeliveryAndOpenEmptiesTheQueue) {
    Link link;
    Recorder got(link.driver);
    link.pty.write("I\x10");
    ASSERT_TRUE(spinuntil([&] { return got.has(2); }));

    link.driver.close();
    link.pty.write("stale");
    spinfor(100);
    EXPECT_EQ(got.bytes, "I\x10");

    ASSERT_TRUE(link.driver.open());
    link.pty.write("fresh");
    ASSERT_TRUE(spinuntil([&] { return got.has(7); }));
    spinfor(50);
    EXPECT_EQ(got.bytes, "I\x10"
                         "fresh");
}

// The "Reset the PIC now." box runs its own loop right after the open: data goes on arriving.
TEST(SerialData, DeliversWhileModalBoxIsOpen) {
    Link link;
    const std::string sent = pattern(3000);
    std::string bytes;
    bool boxopen = false, outside = false;
    QMessageBox* shown = nullptr;
    link.driver.OnReceiveData = [&](void*, const void* data, std::int32_t size) {
        outside = outside || !boxopen;
        bytes.append(static_cast<const char*>(data), std::size_t(size));
        if (bytes.size() >= sent.size() && shown)
            shown->done(0);
    };
    QTimer::singleShot(0, [&] {
        QMessageBox box(QMessageBox::NoIcon, "Quindle", "Reset the PIC now.", QMessageBox::Ok);
        shown = &box;
        boxopen = true;
        QTimer::singleShot(20, [&] { link.pty.write(sent); });
        // A safety net: the box closes even if nothing arrives.
        QTimer::singleShot(5000, &box, [&] { box.done(0); });
        box.exec();
        boxopen = false;
        shown = nullptr;
    });
    ASSERT_TRUE(spinuntil([&] { return bytes.size() >= sent.size() && !boxopen; }, 8000));
    EXPECT_EQ(bytes, sent);
    EXPECT_FALSE(outside);
}

// A handler that runs an event loop is handed the next chunks in a buffer of their own, so
// the bytes it still holds stay intact, and the calls come in stream order.
TEST(SerialData, HandlerRunningEventLoopKeepsItsBytes) {
    Link link;
    const std::string first = pattern(300), second = "RIPTF";
    std::string calls;
    std::vector<const void*> buffers;
    int depth = 0, deepest = 0;
    bool intact = false;
    link.driver.OnReceiveData = [&](void*, const void* data, std::int32_t size) {
        calls.append(static_cast<const char*>(data), std::size_t(size));
        buffers.push_back(data);
        deepest = std::max(deepest, ++depth);
        if (buffers.size() == 1) {
            const std::string mine(static_cast<const char*>(data), std::size_t(size));
            link.pty.write(second);
            QEventLoop inner;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (calls.size() >= first.size() + second.size())
                    inner.quit();
            });
            poll.start(1);
            QTimer::singleShot(3000, &inner, &QEventLoop::quit);
            inner.exec();
            intact = std::string(static_cast<const char*>(data), std::size_t(size)) == mine;
        }
        --depth;
    };
    link.pty.write(first);
    ASSERT_TRUE(spinuntil([&] { return depth == 0 && calls.size() >= first.size() + 5; }));
    spinfor(50);
    EXPECT_EQ(calls, first + second);
    EXPECT_EQ(deepest, 2);
    EXPECT_TRUE(intact);
    ASSERT_GE(buffers.size(), 2u);
    EXPECT_NE(buffers[0], buffers.back());
}

TEST(SerialData, HandlerMayCloseOrReplaceItself) {
    Link link;
    int calls = 0;
    link.driver.OnReceiveData = [&](void*, const void*, std::int32_t) {
        ++calls;
        link.driver.close();
    };
    link.pty.write("IIII");
    ASSERT_TRUE(spinuntil([&] { return calls > 0; }));
    link.pty.write("PPPP");
    spinfor(100);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(link.driver.isopen());

    // The running handler goes on using its own captures after it replaced itself.
    ASSERT_TRUE(link.driver.open());
    std::string seen;
    auto tag = std::make_shared<std::string>("first:");
    link.driver.OnReceiveData = [&, tag](void*, const void* data, std::int32_t size) {
        link.driver.OnReceiveData = [&](void*, const void* d, std::int32_t n) {
            seen += "second:" + std::string(static_cast<const char*>(d), std::size_t(n));
        };
        seen += *tag + std::string(static_cast<const char*>(data), std::size_t(size));
    };
    tag.reset();
    link.pty.write("T");
    ASSERT_TRUE(spinuntil([&] { return !seen.empty(); }));
    link.pty.write("F");
    ASSERT_TRUE(spinuntil([&] { return seen.size() > 7; }));
    EXPECT_EQ(seen, "first:Tsecond:F");
}

// The window may go away from inside a nested loop of a handler; the outer handler still
// reads the bytes it was given.
TEST(SerialData, DriverDeletedInsideNestedHandler) {
    Pty pty;
    EnvVar com2("QUINDLE_COM2", pty.path);
    const int before = serialtest::openfds();
    auto* driver = new TCommPortDriver;
    ASSERT_TRUE(driver->open());

    int calls = 0;
    bool deleted = false, intact = false;
    driver->OnReceiveData = [&](void*, const void* data, std::int32_t size) {
        if (++calls == 1) {
            const std::string mine(static_cast<const char*>(data), std::size_t(size));
            pty.write("R");
            QEventLoop inner;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (deleted)
                    inner.quit();
            });
            poll.start(1);
            QTimer::singleShot(3000, &inner, &QEventLoop::quit);
            inner.exec();
            intact = std::string(static_cast<const char*>(data), std::size_t(size)) == mine;
        } else {
            delete driver;
            deleted = true;
        }
    };
    pty.write("IRF");
    ASSERT_TRUE(spinuntil([&] { return deleted && intact; }));
    pty.write("more");
    spinfor(100);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(serialtest::openfds(), before);
}

} // namespace
