// Benchmark of frames over time: the memory of a history of 100 000 frames, a step back through
// it in the scope view from the key to the repaint, and what each frame costs the history, the
// averager and the persistence map, with the paint of the layers they give the view.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <time.h>
#include <vector>

#include "averager.h"
#include "benchsupport.h"
#include "framehistory.h"
#include "measureaddition.h"
#include "measurementswindow.h"
#include "measurementtext.h"
#include "persistence.h"
#include "scopeviewpainter.h"
#include "scopeviewwindow.h"
#include "statistics.h"
#include "trend.h"
#include "trendpainter.h"
#include "trendstrip.h"
#include "unit1.h"

#include <benchmark/benchmark.h>

namespace {

constexpr std::size_t deep = 100000;

// A sine with noise, and unless steady a phase of its own: a steady signal's envelope is a
// narrow band around it, that of one whose phase walks spans its whole swing.
quindle::FrameRecord noisyframe(unsigned seed, std::uint64_t number, bool steady = false) {
    quindle::FrameRecord f;
    std::mt19937 rng(seed);
    const double phase = steady ? 0.0 : seed * 0.4;
    for (int i = 0; i < 240; ++i)
        f.samples[std::size_t(i)] = std::uint8_t(std::clamp(
            128.0 + 100.0 * std::sin(i * 0.13 + phase) + double(rng() % 21) - 10.0, 0.0, 255.0));
    f.vrange = 3;
    f.timebase = 5;
    f.triglevel = 128;
    f.port = "/dev/ttyUSB0";
    f.number = number;
    return f;
}

// 16 distinct frames, numbered and captured 1 ms apart from the start on.
struct FrameSource {
    std::vector<quindle::FrameRecord> frames;
    std::uint64_t number = 0;
    std::chrono::system_clock::time_point start = std::chrono::system_clock::now();
    explicit FrameSource(bool steady = false) {
        for (unsigned s = 0; s < 16; ++s)
            frames.push_back(noisyframe(s, 0, steady));
    }
    const quindle::FrameRecord& next() {
        quindle::FrameRecord& f = frames[number % frames.size()];
        f.number = ++number;
        f.captured = start + std::chrono::milliseconds(number);
        return f;
    }
};

using quindle::bench::statuskb;

double clockseconds(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs the event loop for ms, waiting as the program waits between events.
void spinfor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

using quindle::bench::choose;

} // namespace

// A history of 100 000 frames filled from empty: what it says it holds and what the process
// grew by meanwhile.
static void BM_historymemory(benchmark::State& state) {
    FrameSource source;
    for (auto _ : state) {
        const std::int64_t rss0 = statuskb("VmRSS");
        auto history = std::make_unique<quindle::FrameHistory>(deep);
        for (std::size_t i = 0; i < deep; ++i)
            history->add(source.next());
        const std::int64_t rss1 = statuskb("VmRSS");
        state.counters["frames"] = double(history->size());
        state.counters["bytes_MB"] = double(history->bytes()) / 1e6;
        state.counters["entrybytes"] = double(quindle::FrameHistory::entrybytes());
        state.counters["VmRSS_growth_MB"] = double(rss1 - rss0) * 1024 / 1e6;
        benchmark::DoNotOptimize(history.get());
    }
}
BENCHMARK(BM_historymemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// One frame into a full history of 100 000.
static void BM_historyadd(benchmark::State& state) {
    FrameSource source;
    quindle::FrameHistory history(deep);
    for (std::size_t i = 0; i < deep; ++i)
        history.add(source.next());
    for (auto _ : state)
        history.add(source.next());
    benchmark::DoNotOptimize(history.size());
}
BENCHMARK(BM_historyadd)->Unit(benchmark::kNanosecond);

// One frame into an average of 64: 1 the mean of the last 64, 2 the exponential mean.
static void BM_averageradd(benchmark::State& state) {
    FrameSource source;
    quindle::FrameAverager averager;
    averager.setsettings({quindle::AverageMode(state.range(0)), 64});
    for (int i = 0; i < 128; ++i)
        averager.add(source.next());
    for (auto _ : state)
        averager.add(source.next());
    benchmark::DoNotOptimize(averager.count());
}
BENCHMARK(BM_averageradd)->ArgName("mode")->Arg(1)->Arg(2)->Unit(benchmark::kNanosecond);

// One frame into the persistence map: 1 fading (1 s), 2 infinite.
static void BM_persistenceadd(benchmark::State& state) {
    FrameSource source;
    quindle::PersistenceMap map;
    map.setmode(quindle::PersistenceMode(state.range(0)));
    map.settimeconstant(1.0);
    for (int i = 0; i < 1000; ++i)
        map.add(source.next());
    for (auto _ : state)
        map.add(source.next());
    benchmark::DoNotOptimize(map.frames());
}
BENCHMARK(BM_persistenceadd)->ArgName("mode")->Arg(1)->Arg(2)->Unit(benchmark::kNanosecond);

// What a paint of the view takes from them besides drawing: the envelope of the mean of 64 and
// the persistence map's picture (fading).
static void BM_envelope(benchmark::State& state) {
    FrameSource source;
    quindle::FrameAverager averager;
    averager.setsettings({quindle::AverageMode::mean, 64});
    for (int i = 0; i < 128; ++i)
        averager.add(source.next());
    for (auto _ : state) {
        auto low = averager.envelopeminimum();
        auto high = averager.envelopemaximum();
        benchmark::DoNotOptimize(low.data());
        benchmark::DoNotOptimize(high.data());
    }
}
BENCHMARK(BM_envelope)->Unit(benchmark::kMicrosecond);

static void BM_persistencepicture(benchmark::State& state) {
    FrameSource source;
    quindle::PersistenceMap map;
    map.setmode(quindle::PersistenceMode::fading);
    for (int i = 0; i < 1000; ++i)
        map.add(source.next());
    for (auto _ : state) {
        auto picture = map.picture(false);
        benchmark::DoNotOptimize(picture.data());
    }
}
BENCHMARK(BM_persistencepicture)->Unit(benchmark::kMicrosecond);

// One new frame of the view at 1280 x 720 over the kept backdrop with the layers of the mean of
// 64: 0 none (the frame itself), 1 the average's trace, 2 with its envelope, 3 with the
// persistence picture too; of a steady signal (1) or one whose phase walks (0).
static void BM_layeredframe(benchmark::State& state) {
    FrameSource source(state.range(1) != 0);
    quindle::FrameAverager averager;
    averager.setsettings({quindle::AverageMode::mean, 64});
    quindle::PersistenceMap map;
    map.setmode(quindle::PersistenceMode::fading);
    for (int i = 0; i < 128; ++i) {
        const quindle::FrameRecord& f = source.next();
        averager.add(f);
        map.add(f);
    }
    const auto low = averager.envelopeminimum(), high = averager.envelopemaximum();
    const std::vector<std::uint32_t> picture = map.picture(false);
    const int layers = int(state.range(0));
    quindle::ScopeViewLayers l;
    if (layers >= 1)
        l.average = averager.label();
    if (layers >= 2) {
        l.low = &low;
        l.high = &high;
    }
    if (layers >= 3)
        l.persistence = &picture;
    const quindle::Trace trace = layers >= 1 ? averager.trace() : quindle::Trace(source.next());
    const QSize size(1280, 720);
    QImage image(size, QImage::Format_RGB32);
    quindle::ScopeViewOptions options;
    quindle::ScopeViewBackdrop backdrop;
    for (auto _ : state) {
        QPainter painter(&image);
        auto texts = backdrop.paint(painter, QSizeF(size), trace, options, l);
        painter.end();
        benchmark::DoNotOptimize(texts);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_layeredframe)
    ->ArgNames({"layers", "steady"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// A frame at the line rate in the view at 1280 x 720, as the window paints it: the region it
// repaints (the old and new trace, where the layers changed, the average's count) over the
// kept pictures. view 0 is the view alone; 1 adds the mean of 64 with its envelope and fading
// persistence of 1 s, every frame 128 ms after the last, its whole cost: the map, the average,
// the persistence picture, where the layers changed and the paint. steady 1 is a signal the
// trigger holds in place, with its noise; 0 one whose phase walks over its whole swing.
static void BM_linerateframe(benchmark::State& state) {
    const bool everything = state.range(0) != 0;
    FrameSource source(state.range(1) != 0);
    quindle::FrameAverager averager;
    averager.setsettings({quindle::AverageMode::mean, 64});
    quindle::PersistenceMap map;
    map.setmode(quindle::PersistenceMode::fading);
    const auto start = std::chrono::system_clock::now();
    std::uint64_t n = 0;
    const auto next = [&] {
        quindle::FrameRecord f = source.next();
        f.captured = start + std::chrono::milliseconds(128 * ++n);
        return f;
    };
    const QSize size(1280, 720);
    QImage image(size, QImage::Format_RGB32);
    quindle::ScopeViewOptions options;
    quindle::ScopeViewBackdrop backdrop;
    std::vector<std::uint32_t> picture, before;
    std::array<double, 240> low{}, high{}, lowbefore{}, highbefore{};
    quindle::Trace last;
    std::string lastaverage;
    for (int i = 0; i < 200; ++i) {
        const quindle::FrameRecord f = next();
        averager.add(f);
        map.add(f);
    }
    double pixels = 0;
    for (auto _ : state) {
        const quindle::FrameRecord f = next();
        quindle::ScopeViewLayers l;
        quindle::Trace trace(f);
        if (everything) {
            averager.add(f);
            map.add(f);
            before.swap(picture);
            picture = map.picture(false, true);
            lowbefore = low;
            highbefore = high;
            low = averager.envelopeminimum();
            high = averager.envelopemaximum();
            l.persistence = &picture;
            l.low = &low;
            l.high = &high;
            l.average = averager.label();
            trace = averager.trace();
        }
        QRegion region = QRegion(quindle::scopeviewtracearea(QSizeF(size), last)) |
                         quindle::scopeviewtracearea(QSizeF(size), trace);
        if (everything && !before.empty()) {
            quindle::ScopeViewLayers b = l;
            b.persistence = &before;
            b.low = &lowbefore;
            b.high = &highbefore;
            region |= quindle::scopeviewlayerchange(QSizeF(size), b, l);
            if (l.average != lastaverage)
                region |= quindle::scopeviewaveragearea(QSizeF(size));
        }
        pixels += double(region.boundingRect().width()) * region.boundingRect().height();
        QPainter painter(&image);
        painter.setClipRegion(region);
        auto texts = backdrop.paint(painter, QSizeF(size), trace, options, l);
        painter.end();
        last = trace;
        lastaverage = l.average;
        benchmark::DoNotOptimize(texts);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["repainted px"] = benchmark::Counter(pixels / double(state.iterations()));
}
BENCHMARK(BM_linerateframe)
    ->ArgNames({"everything", "steady"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The Measurements window's trend of the mean over a history of n frames, painted at 400 x 110
// (the strip's usual size) and 1200 x 110: measuring the new frames, then the paint.
static void BM_trendpaint(benchmark::State& state) {
    FrameSource source;
    const std::size_t n = std::size_t(state.range(0));
    quindle::FrameHistory history(n);
    for (std::size_t i = 0; i < n; ++i)
        history.add(source.next());
    quindle::TrendSeries series;
    series.update(history);
    const QSize size(int(state.range(1)), 110);
    QImage image(size, QImage::Format_RGB32);
    quindle::TrendStyle style;
    for (auto _ : state) {
        QPainter painter(&image);
        auto texts = quindle::painttrend(painter, QSizeF(size), series, n / 2, style);
        painter.end();
        benchmark::DoNotOptimize(texts);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_trendpaint)
    ->ArgNames({"frames", "w"})
    ->Args({1000, 400})
    ->Args({10000, 400})
    ->Args({100000, 400})
    ->Args({10000, 1200})
    ->Unit(benchmark::kMillisecond);

// The Measurements window shown, a frame of the line rate at a time: the frame counted in the
// statistics, its readings set as the window sets them, and the window's repaint where they
// changed. Every statistic's count changes at every frame, so most lines of the text change.
static void BM_readingsshown(benchmark::State& state) {
    FrameSource source;
    quindle::MeasurementsWindow window(nullptr);
    window.resize(520, 640);
    window.show();
    quindle::ReadingStatistics statistics;
    const quindle::Cursors cursors{200, 50, 60, 180};
    const auto frame = [&] {
        const quindle::Trace trace(source.next());
        statistics.add(trace);
        window.setreadings(quindle::readings(&trace, cursors, "."), statistics, ".");
        // The repaint of what changed, as the event loop brings it.
        QApplication::processEvents();
    };
    for (int i = 0; i < 20; ++i)
        frame();
    for (auto _ : state)
        frame();
}
BENCHMARK(BM_readingsshown)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The window with 100 000 frames drawn into a history that deep and the view open at
// 1280 x 720, following; with everything the view's mean of 64, envelope and fading persistence
// and the Measurements window are then turned on from the menus. Then the Left key, a step at a
// time: the time from the key to the view's paint (latency, which includes the view's repaint
// delay), the main thread's CPU within it, and the CPU of the whole step with what follows it
// (the Measurements window's update), the steps 50 ms apart.
static void BM_step(benchmark::State& state) {
    const bool everything = state.range(0) != 0;
    auto port = std::make_unique<quindle::bench::BenchPort>();
    quindle::bench::BenchPort* p = port.get();
    TForm1 form(std::move(port));
    form.show();
    form.Host->history().setdepth(deep);
    form.findChild<QAction*>(QStringLiteral("ScopeViewAction"))->trigger();
    auto* view = form.findChild<quindle::ScopeViewWindow*>(QStringLiteral("ScopeView"));
    view->resize(1280, 720);
    for (int i = 0; i < 100 && !(view->windowHandle() && view->windowHandle()->isExposed()); ++i)
        spinfor(10);
    spinfor(50);
    std::vector<std::uint8_t> bytes;
    std::mt19937 rng(5);
    for (int f = 0; f < 16; ++f) {
        for (std::uint8_t c : {'P', 'T', 'R'})
            bytes.push_back(c);
        for (int i = 0; i < 240; ++i)
            bytes.push_back(std::uint8_t(
                std::clamp(128.0 + 100.0 * std::sin(i * 0.13 + f * 0.4) + double(rng() % 21) - 10.0,
                           0.0, 255.0)));
        bytes.push_back('F');
    }
    // 16 frames a read, the event loop between reads, as a flood comes.
    while (form.Host->history().size() < deep) {
        p->receive(bytes);
        QApplication::processEvents();
    }
    // Turned on once the history is full: the trend strip's paint over a deep history would make
    // filling it take minutes.
    if (everything) {
        choose(view->AverageCountGroup, QVariant(64u));
        choose(view->AverageModeGroup, QVariant(int(quindle::AverageMode::mean)));
        view->EnvelopeAction->trigger();
        choose(view->PersistenceGroup, QVariant(int(quindle::PersistenceMode::fading)));
        choose(view->TimeConstantGroup, QVariant(1.0));
        form.findChild<quindle::MeasureAddition*>()->MeasurementsAction->trigger();
    }
    spinfor(200);
    const int backdrops0 = view->backdrops();
    std::vector<double> latency, threadcpu, stepcpu;
    for (auto _ : state) {
        const int paints = view->paints();
        const double c0 = clockseconds(CLOCK_PROCESS_CPUTIME_ID);
        const double m0 = clockseconds(CLOCK_THREAD_CPUTIME_ID);
        const auto t0 = std::chrono::steady_clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
        QApplication::sendEvent(view->Canvas(), &press);
        QApplication::sendEvent(view->Canvas(), &release);
        while (view->paints() == paints)
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const auto t1 = std::chrono::steady_clock::now();
        const double m1 = clockseconds(CLOCK_THREAD_CPUTIME_ID);
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        latency.push_back(seconds * 1e3);
        threadcpu.push_back((m1 - m0) * 1e3);
        // What the step sets off after the paint comes within the 50 ms.
        const int left = 50 - int(seconds * 1e3);
        if (left > 0)
            spinfor(left);
        stepcpu.push_back((clockseconds(CLOCK_PROCESS_CPUTIME_ID) - c0) * 1e3);
    }
    const auto median = [](std::vector<double> v) {
        if (v.empty())
            return 0.0;
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const auto worst = [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
    };
    state.counters["frames"] = double(form.Host->history().size());
    state.counters["latency_median_ms"] = median(latency);
    state.counters["latency_worst_ms"] = worst(latency);
    state.counters["mainCPU_median_ms"] = median(threadcpu);
    state.counters["mainCPU_worst_ms"] = worst(threadcpu);
    state.counters["stepCPU_median_ms"] = median(stepcpu);
    state.counters["stepCPU_worst_ms"] = worst(stepcpu);
    state.counters["backdrops"] = double(view->backdrops() - backdrops0);
    state.counters["browsing"] = view->browsing() ? 1 : 0;
    if (const auto* strip = form.findChild<quindle::TrendStrip*>())
        state.counters["trendwidth"] = strip->isVisible() ? strip->width() : 0;
}
BENCHMARK(BM_step)
    ->ArgName("everything")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
