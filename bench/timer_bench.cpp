// Prints the median time of one whole frame step (Timer: render, publish, transform, spectrum)
// on the offscreen platform, and of the screen render and the transform alone.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "benchsupport.h"
#include "framerenderer.h"
#include "ufftunit.h"
#include "unit1.h"

namespace {

using quindle::bench::mediannanoseconds;

// The median time of runs calls of step(i) with the caches emptied before each: a buffer larger
// than the last-level cache is written first, outside the time taken.
double coldmediannanoseconds(int runs, const std::function<void(int)>& step) {
    static std::vector<std::uint8_t> evict(std::size_t(64) << 20);
    return mediannanoseconds(runs, step, [](int) {
        for (std::size_t k = 0; k < evict.size(); k += 64)
            evict[k] = std::uint8_t(evict[k] + 1);
    });
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TForm1 form(std::make_unique<quindle::bench::BenchPort>());
    form.show();
    QApplication::processEvents();

    // A few distinct frames, so every call draws a different trace.
    std::mt19937 random(7);
    std::vector<std::array<std::uint8_t, 240>> frames(16);
    for (auto& f : frames)
        for (auto& s : f)
            s = std::uint8_t(random());
    form.vcur1 = 185;
    form.vcur2 = 40;
    form.hcur1 = 100;
    form.hcur2 = 200;
    const int runs = 20000;

    const double timer = mediannanoseconds(runs, [&](int i) {
        form.samples = frames[std::size_t(i) % frames.size()];
        form.Timer();
    });
    // The frame and its repaint: one event-loop pass after each frame, unpaced.
    form.Pacer->setinterval(0);
    const double repainted = mediannanoseconds(runs / 10, [&](int i) {
        form.samples = frames[std::size_t(i) % frames.size()];
        form.Timer();
        QApplication::processEvents();
    });
    // The same with the caches emptied before each frame, as at the line rate, where 128 ms of
    // other work pass between two frames.
    const int coldruns = 400;
    const double cold = coldmediannanoseconds(coldruns, [&](int i) {
        form.samples = frames[std::size_t(i) % frames.size()];
        form.Timer();
        QApplication::processEvents();
    });
    // A new spectrum readout and the paint of its box alone, cold, as the box lays its text out
    // and with the text shaping engine.
    TStaticText* readout = form.StaticText13;
    const QFont unshaped = readout->font();
    QFont shaped = unshaped;
    shaped.setStyleStrategy(QFont::PreferDefault);
    double readoutcold[2] = {};
    for (int k = 0; k < 2; ++k) {
        readout->setFont(k == 0 ? unshaped : shaped);
        readoutcold[k] = coldmediannanoseconds(coldruns, [&](int i) {
            readout->setcaption(QString::number(1000 + i * 37 % 9000) + QStringLiteral(" 78H"));
            readout->repaint();
        });
    }
    readout->setFont(unshaped);
    quindle::Bitmap screen = *form.screenbmp;
    const double render = mediannanoseconds(runs, [&](int i) {
        form.samples = frames[std::size_t(i) % frames.size()];
        quindle::renderframe(screen, form, "5 V");
    });
    ufftunit::fftarray re{}, im{};
    const double transform = mediannanoseconds(runs, [&](int i) {
        for (int k = 1; k <= 128; ++k) {
            re[std::size_t(k)] = frames[std::size_t(i) % frames.size()][std::size_t(k)];
            im[std::size_t(k)] = 0;
        }
        ufftunit::fft(re, im, 7, -1);
    });
    std::printf("whole Timer call   %8.1f us (median of %d)\n", timer / 1000, runs);
    std::printf("Timer and repaint  %8.1f us (one event-loop pass after each frame)\n",
                repainted / 1000);
    std::printf("the same, cold     %8.1f us (caches emptied before each frame, median of %d)\n",
                cold / 1000, coldruns);
    std::printf("spectrum readout   %8.1f us (a new text and its box's paint, cold; %.1f us with "
                "the text shaping engine)\n",
                readoutcold[0] / 1000, readoutcold[1] / 1000);
    std::printf("screen render      %8.1f us\n", render / 1000);
    std::printf("128-point fft      %8.1f us (with the copy of 128 inputs)\n", transform / 1000);
    return 0;
}
