// Benchmark of the scope view: its paint at 1920 x 1080 and 640 x 480, its SVG, and frames
// through the main window with the view closed, open and following, and open and held.
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <random>
#include <sys/resource.h>

#include "benchsupport.h"
#include "scopeviewpainter.h"
#include "scopeviewwindow.h"
#include "unit1.h"

#include <benchmark/benchmark.h>

namespace {

// A sine with noise: steep and shallow segments, like a real capture.
quindle::FrameRecord noisyframe(unsigned seed) {
    quindle::FrameRecord f;
    std::mt19937 rng(seed);
    for (int i = 0; i < 240; ++i)
        f.samples[std::size_t(i)] = std::uint8_t(
            std::clamp(128.0 + 100.0 * std::sin(i * 0.13) + double(rng() % 21) - 10.0, 0.0, 255.0));
    f.number = 1;
    return f;
}

quindle::ScopeViewOptions cursors() {
    quindle::ScopeViewOptions o;
    o.vcur1 = 185;
    o.vcur2 = 40;
    o.hcur1 = 30;
    o.hcur2 = 200;
    return o;
}

double cpuseconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Random samples: every segment spans the height, the worst case for a line rasteriser.
quindle::FrameRecord randomframe(unsigned seed) {
    quindle::FrameRecord f;
    std::mt19937 rng(seed);
    for (auto& s : f.samples)
        s = std::uint8_t(rng());
    f.number = 1;
    return f;
}

// Shows the window and, for mode 1 (following) or 2 (held), the view from its menu entry at
// 1920 x 1080; the view, or null for mode 0 (closed).
quindle::ScopeViewWindow* showwindows(TForm1& form, int mode) {
    form.show();
    quindle::ScopeViewWindow* view = nullptr;
    if (mode > 0) {
        form.findChild<QAction*>(QStringLiteral("ScopeViewAction"))->trigger();
        view = form.findChild<quindle::ScopeViewWindow*>(QStringLiteral("ScopeView"));
        view->resize(1920, 1080);
        if (mode == 2)
            view->stop();
    }
    QApplication::processEvents();
    return view;
}

} // namespace

// One paint of the whole picture into an image the size of the view, as a repaint does; the
// last argument picks a noisy sine or random samples.
static void BM_scopeviewpaint(benchmark::State& state) {
    const QSize size(int(state.range(0)), int(state.range(1)));
    const double ratio = double(state.range(2));
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    const quindle::ScopeViewOptions options = cursors();
    std::vector<quindle::FrameRecord> frames;
    for (unsigned s = 0; s < 8; ++s)
        frames.push_back(state.range(3) ? randomframe(s) : noisyframe(s));
    std::size_t i = 0;
    for (auto _ : state) {
        QPainter painter(&image);
        auto texts =
            quindle::paintscopeview(painter, QSizeF(size), frames[i++ % frames.size()], options);
        painter.end();
        benchmark::DoNotOptimize(texts);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_scopeviewpaint)
    ->ArgNames({"w", "h", "ratio", "random"})
    ->Args({1920, 1080, 1, 0})
    ->Args({640, 480, 1, 0})
    ->Args({1920, 1080, 2, 0})
    ->Args({1920, 1080, 1, 1})
    ->Args({640, 480, 1, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One frame over the kept backdrop, as the view repaints while it follows frames of the same
// settings: the backdrop copied, the trace and the trigger marker drawn.
static void BM_scopeviewframe(benchmark::State& state) {
    const QSize size(int(state.range(0)), int(state.range(1)));
    const double ratio = double(state.range(2));
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    const quindle::ScopeViewOptions options = cursors();
    std::vector<quindle::FrameRecord> frames;
    for (unsigned s = 0; s < 8; ++s)
        frames.push_back(noisyframe(s));
    quindle::ScopeViewBackdrop backdrop;
    std::size_t i = 0;
    for (auto _ : state) {
        QPainter painter(&image);
        auto texts = backdrop.paint(painter, QSizeF(size), frames[i++ % frames.size()], options);
        painter.end();
        benchmark::DoNotOptimize(texts);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["backdrops"] = backdrop.redraws();
}
BENCHMARK(BM_scopeviewframe)
    ->ArgNames({"w", "h", "ratio"})
    ->Args({1920, 1080, 1})
    ->Args({1280, 720, 1})
    ->Args({640, 480, 1})
    ->Args({1920, 1080, 2})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

static void BM_scopeviewsvg(benchmark::State& state) {
    const quindle::FrameRecord frame = noisyframe(1);
    for (auto _ : state) {
        QByteArray svg = quindle::scopeviewsvg(frame, cursors(), QSize(1920, 1080));
        benchmark::DoNotOptimize(svg.data());
    }
}
BENCHMARK(BM_scopeviewsvg)->Unit(benchmark::kMicrosecond);

// Frames as fast as the window takes them: 16 frames a read, the event loop between reads,
// with the view 0 closed, 1 open and following, 2 open and held. Counters: the view's paints a
// second and CPU per frame.
static void BM_flood(benchmark::State& state) {
    auto port = std::make_unique<quindle::bench::BenchPort>();
    quindle::bench::BenchPort* p = port.get();
    TForm1 form(std::move(port));
    quindle::ScopeViewWindow* view = showwindows(form, int(state.range(0)));
    std::vector<std::uint8_t> read;
    std::mt19937 rng(3);
    for (int f = 0; f < 16; ++f) {
        for (std::uint8_t c : {'P', 'T', 'R'})
            read.push_back(c);
        for (int i = 0; i < 240; ++i)
            read.push_back(std::uint8_t(rng()));
        read.push_back('F');
    }
    const int paints0 = view ? view->paints() : 0;
    const double cpu0 = cpuseconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        p->OnReceiveData(p, read.data(), std::int32_t(read.size()));
        QApplication::processEvents();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double frames = double(state.iterations()) * 16;
    state.counters["frames/s"] = frames / seconds;
    state.counters["cpu_us/frame"] = (cpuseconds() - cpu0) / frames * 1e6;
    state.counters["paints/s"] = view ? (view->paints() - paints0) / seconds : 0;
}
BENCHMARK(BM_flood)->ArgName("view")->Arg(0)->Arg(1)->Arg(2)->MinTime(2.0)->UseRealTime();

// Frames at the line rate, a frame in 12 reads 10 ms apart every 125 ms as the driver reads
// them, for 4 s: the CPU share of the process with the view 0 closed, 1 open and following,
// 2 open and held.
static void BM_linerate(benchmark::State& state) {
    auto port = std::make_unique<quindle::bench::BenchPort>();
    quindle::bench::BenchPort* p = port.get();
    TForm1 form(std::move(port));
    quindle::ScopeViewWindow* view = showwindows(form, int(state.range(0)));
    std::vector<std::uint8_t> frame{'P', 'T', 'R'};
    for (int i = 0; i < 240; ++i)
        frame.push_back(std::uint8_t(128 + 100 * std::sin(i * 0.13)));
    frame.push_back('F');
    // The event loop runs between reads, as it does between the driver's reads.
    const auto sleepfor = [](std::chrono::steady_clock::time_point until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        QEventLoop loop;
        QTimer::singleShot(int(left.count()), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    };
    for (auto _ : state) {
        const int paints0 = view ? view->paints() : 0;
        const double cpu0 = cpuseconds();
        const auto t0 = std::chrono::steady_clock::now();
        auto next = t0;
        int frames = 0;
        while (next - t0 < std::chrono::seconds(4)) {
            const std::size_t chunk = (frame.size() + 11) / 12;
            for (std::size_t at = 0; at < frame.size(); at += chunk) {
                p->OnReceiveData(p, frame.data() + at,
                                 std::int32_t(std::min(chunk, frame.size() - at)));
                next += std::chrono::milliseconds(10);
                sleepfor(next);
            }
            ++frames;
            next = t0 + std::chrono::milliseconds(125) * frames;
            sleepfor(next);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["cpu_%"] = (cpuseconds() - cpu0) / seconds * 100;
        state.counters["frames/s"] = frames / seconds;
        state.counters["paints/s"] = view ? (view->paints() - paints0) / seconds : 0;
    }
}
BENCHMARK(BM_linerate)->ArgName("view")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
