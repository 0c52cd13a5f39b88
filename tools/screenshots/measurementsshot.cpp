// Takes the README's picture of the Measurements window: the window beside a frame of the
// simulated board's test signal, drawn on the offscreen platform and saved as a PNG file.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <cmath>
#include <cstdio>

#include "measureextras.h"
#include "measurementswindow.h"
#include "testsignal.h"
#include "ufftunit.h"
#include "unit1.h"

namespace {

// A port that only delivers what the program hands it.
class ShotPort : public quindle::TCommPortDriverBase {
public:
    bool open() override { return true; }
    void close() override {}
    bool isopen() const override { return false; }
    std::int32_t send(const void*, std::int32_t n) override { return n; }
    void receive(const std::vector<std::uint8_t>& b) {
        OnReceiveData(this, b.data(), std::int32_t(b.size()));
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quindle-screenshots FILE.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtargc = 1;
    QApplication app(qtargc, argv);
    auto owned = std::make_unique<ShotPort>();
    ShotPort& port = *owned;
    TForm1 form(std::move(owned));
    form.show();

    // The run command's signal: a sine with a harmonic at 200 Hz, 100 us a sample, 5 V range;
    // the cursors on a peak and a trough, one period apart.
    quindle::simboard::SignalSettings signal;
    signal.waveform = quindle::simboard::Waveform::sine2;
    signal.frequency = 200;
    const quindle::simboard::Frame frame = quindle::simboard::captureframe(signal, 1, 3, 127);
    form.TrackBar3->setValue(255 - 200);
    form.TrackBar4->setValue(255 - 60);
    form.TrackBar5->setValue(240 - 20);
    form.TrackBar6->setValue(240 - 70);
    std::vector<std::uint8_t> bytes{'I', 127, 'P', 'T', 'R'};
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    bytes.push_back('F');
    port.receive(bytes);

    form.findChild<MeasureExtras*>()->MeasurementsAction->trigger();
    auto* window = form.findChild<MeasurementsWindow*>();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    if (!window->grab().toImage().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "quindle-screenshots: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
