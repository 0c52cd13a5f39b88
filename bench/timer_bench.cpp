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
    std::printf("screen render      %8.1f us\n", render / 1000);
    std::printf("128-point fft      %8.1f us (with the copy of 128 inputs)\n", transform / 1000);
    return 0;
}
