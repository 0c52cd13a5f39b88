// The soak: the simulated board floods random bytes mixed with valid frames for a minute while
// the window must stay responsive, lose no valid frame or reply, and keep its memory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "acquisition.h"
#include "commportdriver.h"
#include "simboardprocess.h"
#include "unit1.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUINDLE_SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUINDLE_SOAK_SANITIZED 1
#endif
#endif

#ifdef QUINDLE_SOAK_SANITIZED
// The sanitizer's count of the bytes the program holds, freed blocks waiting in its quarantine
// not counted.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using namespace quindle::simboard::testing;
using Clock = std::chrono::steady_clock;

// How long the board floods; QUINDLE_SOAK_SECONDS shortens it for a local run.
int soakseconds() {
    if (const char* set = std::getenv("QUINDLE_SOAK_SECONDS"); set && *set) {
        const int s = std::atoi(set);
        if (s > 0)
            return s;
    }
    return 60;
}

// VmRSS of this process in kB.
long residentkb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// The memory the program holds, in kB: its resident set, or under the sanitizers, whose freed
// blocks wait in a quarantine of up to 256 MB and keep the resident set growing, its live heap.
long heldkb() {
#ifdef QUINDLE_SOAK_SANITIZED
    return long(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    return residentkb();
#endif
}

// The valid blocks of the stream: an idle report, the pre-trigger letters, a frame whose
// samples name the block, and "F". Their samples hold every byte value, the letters included.
constexpr int blocks = 64;

std::uint8_t levelof(int block) {
    return std::uint8_t(block * 53 + 7);
}
std::uint8_t sampleof(int block, int i) {
    return std::uint8_t(block * 101 + i * 11 + (i * i) % 13);
}

// The block whose frame this is, or -1 for a frame made of random bytes.
int blockof(const std::array<std::uint8_t, 240>& samples) {
    for (int k = 0; k < blocks; ++k) {
        bool same = true;
        for (int i = 0; i < 240 && same; ++i)
            same = samples[std::size_t(i)] == sampleof(k, i);
        if (same)
            return k;
    }
    return -1;
}

// Between the blocks, random bytes of any value: stray letters, idle reports that want a
// reply and frames cut by the next block. 240 bytes without a letter follow each run, which
// ends whatever the random bytes began, so the next block decodes whole.
std::vector<std::uint8_t> floodstream(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length(0, 700), value(0, 255);
    std::vector<std::uint8_t> bytes;
    for (int k = 0; k < blocks; ++k) {
        const int n = length(random);
        for (int i = 0; i < n; ++i)
            bytes.push_back(std::uint8_t(value(random)));
        bytes.insert(bytes.end(), 240, 0x00);
        bytes.insert(bytes.end(), {'I', levelof(k), 'P', 'T', 'R'});
        for (int i = 0; i < 240; ++i)
            bytes.push_back(sampleof(k, i));
        bytes.push_back('F');
    }
    return bytes;
}

// The driver as the program has it, counting the reply bytes it got out.
class CountingDriver : public TCommPortDriver {
public:
    std::int32_t send(const void* DataPtr, std::int32_t DataSize) override {
        const std::int32_t n = TCommPortDriver::send(DataPtr, DataSize);
        if (n > 0)
            sent += n;
        else
            ++unsent;
        return n;
    }
    long sent = 0, unsent = 0;
};

// The window, checking each frame it draws against the blocks of the stream.
class SoakForm : public TForm1 {
public:
    using TForm1::TForm1;
    void Timer() override {
        TForm1::Timer();
        ++frames;
        const int k = blockof(samples);
        if (k < 0)
            return;
        ++validframes;
        if (triglevel != levelof(k))
            ++wronglevels;
        if (lastblock >= 0 && k != (lastblock + 1) % blocks)
            ++gaps;
        lastblock = k;
    }
    long frames = 0, validframes = 0, gaps = 0, wronglevels = 0;
    int lastblock = -1;
};

struct Setting {
    int range, timebase;
    friend bool operator==(const Setting&, const Setting&) = default;
};

// The settings replies the board took, in order; every other line of its log that speaks of
// a byte it could not use.
std::vector<Setting> boardreplies(const std::filesystem::path& log, std::vector<std::string>* bad) {
    std::vector<Setting> replies;
    for (const std::string& line : readlines(log)) {
        std::istringstream words(line);
        std::string what;
        words >> what;
        if (what == "reply") {
            Setting s{};
            words >> s.range >> s.timebase;
            replies.push_back(s);
        } else if (what == "bad" || what == "lone" || what == "extra") {
            bad->push_back(line);
        }
    }
    return replies;
}

TEST(Soak, FloodOfRandomBytesAndFrames) {
    const int seconds = soakseconds();
    // The memory baseline is taken once the window has drawn for a while: the first frames
    // fill caches of the toolkit and the allocator.
    const int baselineat = std::min(10, std::max(1, seconds / 3));

    ScratchDir dir;
    const auto stream = dir / "flood.bin";
    {
        const std::vector<std::uint8_t> bytes = floodstream(20020601);
        std::ofstream out(stream, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const auto link = dir / "com2";
    const auto log = dir / "board.log";
    SimBoardProcess board({"--link", link.string(), "--replay", stream.string(), "--loop",
                           "--flood", "--log", log.string(), "--until-pid",
                           std::to_string(getpid())},
                          dir / "board.err");
    ASSERT_FALSE(board.readpathline().empty());
    setenv("QUINDLE_COM2", link.c_str(), 1);

    auto port = std::make_unique<CountingDriver>();
    CountingDriver* driver = port.get();
    SoakForm form(std::move(port));
    QStringList errors;
    form.reporterror = [&](const QString& m) { errors << m; };
    form.show();

    // Settings whose reply bytes, read one byte out of step, would give no valid reply: the
    // board's log then shows every reply whole and in order.
    form.TrackBar1->setValue(2);
    form.TrackBar2->setValue(5);
    std::vector<Setting> settings{{2, 5}};

    {
        QObject context;
        QTimer::singleShot(0, &context, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->accept();
        });
        form.SpeedButton4->click();
    }
    ASSERT_EQ(form.windowTitle(), " Quindle [COM2]");

    // A user's key press on a track bar goes through the event queue like any other input;
    // the handler's effect is checked the moment it has run.
    QElapsedTimer posted;
    double worstinput = 0;
    int inputs = 0, inputsdone = 0, wronglabels = 0;
    auto checkinput = [&] {
        worstinput = std::max(worstinput, posted.nsecsElapsed() / 1e6);
        ++inputsdone;
        const Setting now{form.vrange, form.timebase};
        if (form.TrackBar1->value() != now.range || form.TrackBar2->value() != now.timebase ||
            form.StaticText1->text() != quindle::amplifierranges[std::size_t(now.range)].label ||
            form.StaticText2->text() != quindle::timebases[std::size_t(now.timebase)].label)
            ++wronglabels;
        settings.push_back(now);
    };
    QObject::connect(form.TrackBar1, &QSlider::valueChanged, &form, checkinput);
    QObject::connect(form.TrackBar2, &QSlider::valueChanged, &form, checkinput);
    auto press = [&](QWidget* bar, int key) {
        posted.start();
        ++inputs;
        QCoreApplication::postEvent(bar, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
        QCoreApplication::postEvent(bar, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
    };

    // A 50 ms timer of the program's side: how late its ticks come shows how long the window
    // keeps the event loop from running.
    constexpr int period = 50;
    QElapsedTimer run, sincetick;
    double worstlate = 0;
    long ticks = 0, latebeyond200 = 0;
    long rssbaseline = -1, rssend = -1, heldbaseline = -1, heldend = -1;
    int step = 0;
    bool slower = true;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double late = sincetick.nsecsElapsed() / 1e6 - period;
        sincetick.start();
        ++ticks;
        worstlate = std::max(worstlate, late);
        latebeyond200 += late > 200;
        if (rssbaseline < 0 && run.elapsed() >= baselineat * 1000) {
            rssbaseline = residentkb();
            heldbaseline = heldkb();
        }
        // Twice a second the user moves one of the two bars; the timebase stays at 4..6.
        if (ticks % 10 == 0) {
            if (step++ % 2 == 0) {
                press(form.TrackBar1, form.vrange == 0 ? Qt::Key_End : Qt::Key_Home);
            } else {
                if (form.timebase == 6 || form.timebase == 4)
                    slower = form.timebase == 4;
                press(form.TrackBar2, slower ? Qt::Key_Right : Qt::Key_Left);
            }
        }
    });
    run.start();
    sincetick.start();
    tick.start(period);
    while (run.elapsed() < seconds * 1000L)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    tick.stop();
    // The last tick may have posted a key press that the loop above left in the queue.
    QElapsedTimer drain;
    drain.start();
    while (inputsdone < inputs && drain.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    rssend = residentkb();
    heldend = heldkb();

    form.SpeedButton5->click();
    EXPECT_EQ(form.windowTitle(), " Quindle");
    // The board takes the replies sent before the close.
    std::vector<std::string> bad;
    std::vector<Setting> replies;
    const auto until = Clock::now() + 10s;
    while (Clock::now() < until) {
        bad.clear();
        replies = boardreplies(log, &bad);
        if (long(replies.size()) * 2 >= driver->sent)
            break;
        std::this_thread::sleep_for(50ms);
    }
    board.signal(SIGTERM);
    EXPECT_EQ(board.wait(), 0);

    const long growth = heldend - heldbaseline;
    std::printf("soak: %d s; %ld frames drawn, %ld of them valid blocks, %ld gaps; %ld reply "
                "bytes sent, %zu replies taken; %ld ticks, latest %.1f ms late; %d inputs, "
                "slowest %.1f ms; VmRSS %ld kB at %d s, %ld kB at the end",
                seconds, form.frames, form.validframes, form.gaps, driver->sent, replies.size(),
                ticks, worstlate, inputs, worstinput, rssbaseline, baselineat, rssend);
#ifdef QUINDLE_SOAK_SANITIZED
    std::printf("; live heap %ld kB at %d s, %ld kB at the end", heldbaseline, baselineat, heldend);
#endif
    std::printf("; growth %ld kB\n", growth);
    RecordProperty("frames", int(form.frames));
    RecordProperty("worstlatems", int(worstlate));
    RecordProperty("growthkb", int(growth));

    // No byte sequence raised a run-time error, and every valid block came through whole.
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_GT(form.validframes, 20L * seconds);
    EXPECT_EQ(form.gaps, 0);
    EXPECT_EQ(form.wronglevels, 0);
    // Every idle report was answered, every reply reached the board whole, in order and with
    // the settings of its moment.
    EXPECT_EQ(driver->unsent, 0);
    EXPECT_EQ(long(replies.size()) * 2, driver->sent);
    EXPECT_TRUE(bad.empty()) << bad.front();
    // The replay's one line that the stream holds no settings, and no complaint.
    EXPECT_EQ(board.stderrtext(), "quindle-simboard: " + stream.string() +
                                      " holds no settings: set Quindle to the range and sample"
                                      " time it was recorded with\n");
    std::size_t at = 0;
    for (const Setting& r : replies) {
        while (at + 1 < settings.size() && !(r == settings[at]))
            ++at;
        ASSERT_EQ(r, settings[at]) << "reply " << r.range << " " << r.timebase;
    }
    EXPECT_EQ(at + 1, settings.size()) << "the last settings never reached the board";

    // Responsive: the timer was never held up for long, and each input took effect at once.
    EXPECT_GT(ticks, long(seconds) * 1000 / period * 9 / 10);
    EXPECT_EQ(latebeyond200, 0) << "latest tick " << worstlate << " ms late";
    EXPECT_EQ(inputsdone, inputs);
    EXPECT_EQ(wronglabels, 0);
    EXPECT_LT(worstinput, 250.0);

    // Memory settles once the first frames are drawn.
    ASSERT_GT(heldbaseline, 0);
    EXPECT_LT(growth, 1024);
    unsetenv("QUINDLE_COM2");
}

} // namespace
