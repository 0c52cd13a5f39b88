// Faults over and over: refused opens, opens and closes, and the device lost and back again
// leave no descriptor and no memory behind.
#include <gtest/gtest.h>

#include <QThreadPool>
#include <filesystem>
#include <malloc.h>

#include "faultrig.h"
#include "host.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUINDLE_CYCLES_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUINDLE_CYCLES_SANITIZED 1
#endif
#endif

#ifdef QUINDLE_CYCLES_SANITIZED
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using namespace faults;

// Bytes the program holds on its heap, and how much of a change in them is noise: the
// sanitizer counts exactly, while glibc's count moves by some kilobytes as its free lists and
// the toolkit's caches settle.
#ifdef QUINDLE_CYCLES_SANITIZED
long long heapbytes() {
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
}
constexpr long long heapnoise = 4 * 1024;
#else
long long heapbytes() {
    return static_cast<long long>(mallinfo2().uordblks);
}
constexpr long long heapnoise = 32 * 1024;
#endif

TEST(FaultCycles, LeaveNoDescriptorAndNoMemoryBehind) {
    // Qt converts large images on its global thread pool, whose threads come and go with
    // their own heap and wake-up descriptor. Pinned to the threads it has, or one, the pool
    // leaves the counts to what the faults do.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int maxthreads = pool->maxThreadCount(), expiry = pool->expiryTimeout();
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(1);

    char name[] = "/tmp/quindle-cycles-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(name);
    const std::filesystem::path link = dir / "scope";
    EnvVar com2("QUINDLE_COM2", link.string());
    EnvVar com3("QUINDLE_COM3", (dir / "missing").string());
    auto plugin = [&](const Pty& pty) {
        std::filesystem::create_symlink(pty.path, dir / "next");
        std::filesystem::rename(dir / "next", link);
    };
    Window w;
    // The history keeps every frame up to its depth by design; a depth the first rounds fill
    // leaves it wrapping in place in the rounds that count. With every addition on, the mean
    // of 16, the persistence map and the trend of the history are full by then too.
    auto* host = w.form->findChild<quindle::AdditionHost*>();
    ASSERT_NE(host, nullptr);
    host->history().setdepth(20);
    auto board = std::make_unique<Pty>();
    plugin(*board);

    // One round of every fault, with a frame through the link each time. The first rounds
    // fill the caches; the rounds after them must hold nothing more.
    auto round = [&](int i) {
        w.form->ComboBox1->setCurrentIndex(2);
        EXPECT_EQ(w.open(), "");
        w.form->ComboBox1->setCurrentIndex(1);
        EXPECT_EQ(w.open(), "Reset the PIC now.");
        board->write(text(join({idle(std::uint8_t(i)), {'R'}, samplesfrom(i, 240), {'F'}})));
        EXPECT_TRUE(spinuntil(
            [&] { return w.form->triglevel == std::uint8_t(i) && w.form->rxstate == 5; }));
        board.reset();
        EXPECT_TRUE(spinuntil([&] { return !w.driver->connected(); }));
        board = std::make_unique<Pty>();
        plugin(*board);
        EXPECT_TRUE(spinuntil([&] { return w.driver->connected(); }));
        w.form->SpeedButton5->click();
    };
    // The heap is counted once the events a round leaves behind have run: on a loaded machine
    // the scope view's next paint, which makes its picture of about 125 kB anew, came before
    // one count and after the other.
    auto settled = [] {
        spinfor(250);
        return heapbytes();
    };
    for (int i = 0; i < 30; ++i)
        round(i);
    const int fds = descriptors();
    const long long heap = settled();
    constexpr int rounds = 100;
    for (int i = 0; i < rounds; ++i)
        round(i);
    const long long growth = settled() - heap;
    std::printf("fault cycles: %d rounds, %d frames; heap %lld bytes before, growth %lld bytes; "
                "%d descriptors before, %d after\n",
                rounds, w.form->frames, heap, growth, fds, descriptors());
    EXPECT_EQ(descriptors(), fds);
    EXPECT_LT(growth, heapnoise);
    EXPECT_EQ(w.form->frames, rounds + 30);
    EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join("\n").toStdString();
    board.reset();
    std::filesystem::remove_all(dir);
    pool->setMaxThreadCount(maxthreads);
    pool->setExpiryTimeout(expiry);
}

} // namespace
