// The fuzz harness: a test window over the decoder, a reference decoder and the checks.
#include "harness.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "acquisition.h"
#include "devicelink.h"
#include "framerenderer.h"
#include "spectrumview.h"
#include "ufftunit.h"

namespace quindlefuzz {
namespace {

using Frame = std::array<std::uint8_t, 240>;

// Prints what broke and stops at once, so that libFuzzer keeps the input that did it.
void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "quindle fuzz: broken invariant: %s\n", what);
        std::abort();
    }
}

// Hands out the input's bytes in order; past the end it reads zeros.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t word() {
        const std::uint16_t low = byte();
        return std::uint16_t(low | byte() << 8);
    }
    // Up to count bytes from here; fewer where the input ends.
    std::size_t take(std::size_t count, const std::uint8_t*& from) {
        from = data_ + pos_;
        const std::size_t n = std::min(count, size_ - pos_);
        pos_ += n;
        return n;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// The serial port: keeps every byte sent and checks that each send carries one byte.
class RecordingPort : public quindle::TCommPortDriverBase {
public:
    bool open() override { return true; }
    void close() override {}
    bool isopen() const override { return true; }
    std::int32_t send(const void* p, std::int32_t n) override {
        require(n == 1, "the settings reply sends one byte per call");
        sent.push_back(*static_cast<const std::uint8_t*>(p));
        return n;
    }
    std::vector<std::uint8_t> sent;
};

// The window as the decoder sees it, drawing every frame on real bitmaps.
class FuzzWindow : public quindle::TDeviceLink {
public:
    FuzzWindow()
        : screenbmp(quindle::blankscreen()), bfft(quindle::spectrumbackground()), image3(bfft) {
        // What FormCreate sets; the settings and cursors come from the input.
        triglevel = 127;
    }

    void Timer() override {
        require(samplecount == 0 && rxstate == 0, "Timer runs with the frame already closed");
        const quindle::AmplifierRange* range = quindle::amplifierrange(vrange);
        require(range != nullptr, "vrange has a row in the amplifier range table");
        const auto readouts = quindle::renderframe(screenbmp, *this, range->label);
        require(readouts.has_value() == showtext, "cursor readouts exactly when showtext is set");
        checktrace();
        const auto readout = quindle::spectrumstep(*this, image3, bfft);
        require(readout.has_value(), "every timebase 0..6 gives a spectrum readout");
        checkreadout(*readout);
        frames.push_back(samples);
    }

    quindle::TCommPortDriverBase& commport() override { return port; }
    void setlamp(quindle::Lamp lamp, bool shown) override { lamps[int(lamp)] = shown; }
    void setstatustext(std::string_view text) override { statustext = text; }
    void setleveltext(std::string_view text) override { leveltext = text; }
    void setvoltstext(std::string_view text) override { voltstext = text; }
    std::string decimalseparator() const override { return std::string(1, separator); }

    RecordingPort port;
    quindle::Bitmap screenbmp, bfft, image3;
    std::vector<Frame> frames; // the frames drawn during the current chunk
    std::array<bool, 3> lamps{};
    std::string statustext = "Waiting ...", leveltext = "127", voltstext = "127";
    char separator = '.';

private:
    // Each of the 239 segments paints its start pixel in the trace colour, and only the
    // trigger mark (columns 0..7) is drawn after the trace.
    void checktrace() const {
        const int trace = screenbmp.indexof(whitescreen ? quindle::clBlack : quindle::clLime);
        for (int x = 8; x < 239; ++x)
            require(screenbmp.pixel(x, 255 - samples[std::size_t(x)]) == trace,
                    "every sample from column 8 to 238 is painted in the trace colour");
    }

    // "<magnitude> <hertz>H": the magnitude of a 128-point spectrum of bytes scaled by
    // 1/sqrt(7) stays below 255 * 128 / sqrt(7).
    static void checkreadout(const std::string& text) {
        const std::size_t blank = text.find(' ');
        require(blank != std::string::npos && blank > 0 && text.size() > blank + 2 &&
                    text.back() == 'H',
                "the spectrum readout reads \"<magnitude> <hertz>H\"");
        for (std::size_t i = 0; i + 1 < text.size(); ++i)
            require(i == blank || (text[i] >= '0' && text[i] <= '9'),
                    "the spectrum readout holds decimal digits only");
        require(std::stol(text.substr(0, blank)) <= 12338, "the spectrum magnitude is bounded");
    }
};

// The voltage readout by integer arithmetic: level x full scale / 255 in hundredths, rounded
// half up (no level and range falls on a half).
std::string expectedvolts(std::int32_t level, std::int32_t vrange, char separator) {
    static constexpr std::int32_t fullscalecents[4] = {50, 500, 1000, 2000};
    const std::int32_t cents = (2 * level * fullscalecents[vrange] + 255) / 510;
    std::string text = std::to_string(cents / 100);
    text += separator;
    text += char('0' + cents % 100 / 10);
    text += char('0' + cents % 10);
    return text + "V";
}

// The status display after each letter's status: lamps pre, tgr, run and the text.
struct Look {
    bool pre, tgr, run;
    std::string_view text;
};

Look lookof(std::uint8_t letter) {
    switch (letter) {
    case 'I':
        return {false, false, false, "Idle..."};
    case 'P':
        return {true, false, false, "Pre-Triggering..."};
    case 'T':
        return {false, true, false, "Triggering..."};
    case 'R':
        return {false, false, true, "Running..."};
    case 'F':
        return {false, false, true, "Waiting..."};
    default:
        return {false, false, false, "Waiting ..."}; // before the first status
    }
}

// A second decoder written from the wire format, byte by byte, not from the window's methods.
// The window must agree with it after every chunk.
struct Reference {
    std::int32_t state = 0; // the receive state the window must hold
    std::int32_t count = 0;
    Frame samples{};
    std::int32_t level = 127;
    std::uint8_t shown = 0; // the letter whose status is on show, 0 before the first
    std::vector<std::uint8_t> replies;
    std::string leveltext = "127", voltstext = "127"; // the form's texts until the first report
    std::vector<Frame> frames;                        // frames completed during the current chunk
    std::size_t idlereports = 0;
    std::size_t framecount = 0;

    // vrange, timebase and the separator are those in force while the byte is handled.
    void step(std::uint8_t b, std::int32_t vrange, std::int32_t timebase, char separator) {
        // P, T and F show their status with the next byte, which is then read as a letter.
        if (state == 2 || state == 3 || state == 5) {
            shown = state == 2 ? 'P' : state == 3 ? 'T' : 'F';
            state = 0;
        }
        switch (state) {
        case 0:
            state = b == 'I' ? 1 : b == 'P' ? 2 : b == 'T' ? 3 : b == 'R' ? 4 : b == 'F' ? 5 : 0;
            break;
        case 1:
            shown = 'I';
            level = b;
            leveltext = std::to_string(b);
            voltstext = expectedvolts(b, vrange, separator);
            replies.push_back(std::uint8_t(vrange));
            replies.push_back(std::uint8_t(timebase));
            ++idlereports;
            state = 0;
            break;
        case 4:
            shown = 'R';
            samples[std::size_t(count++)] = b;
            if (count == 240) {
                count = 0;
                state = 0;
                frames.push_back(samples);
                ++framecount;
            }
            break;
        }
    }
};

void choosesettings(Input& in, FuzzWindow& w) {
    w.vrange = in.byte() % std::int32_t(quindle::amplifierranges.size());
    w.timebase = in.byte() % std::int32_t(quindle::timebases.size());
    w.vcur1 = in.byte();
    w.vcur2 = in.byte();
    w.hcur1 = in.byte() % 241;
    w.hcur2 = in.byte() % 241;
    w.fftgain = 1 + in.byte() % 100;
    w.fftcursor = 1 + in.byte() % 64;
    const std::uint8_t flags = in.byte();
    w.whitescreen = flags & 1;
    w.showtext = flags & 2;
    w.separator = flags & 4 ? ',' : '.';
}

void checkwindow(const FuzzWindow& w, const Reference& ref) {
    require(w.rxstate >= 0 && w.rxstate <= 5, "rxstate holds 0..5");
    require(w.samplecount >= 0 && w.samplecount <= 239, "samplecount holds 0..239 between chunks");
    require(w.rxstate == ref.state, "rxstate agrees with the reference decoder");
    require(w.samplecount == ref.count, "samplecount agrees with the reference decoder");
    require(w.samples == ref.samples, "samples agree with the reference decoder");
    require(w.frames.size() == ref.frames.size(), "one Timer call per completed frame");
    require(w.frames == ref.frames, "Timer sees each frame as the reference completed it");
    require(w.port.sent == ref.replies,
            "two reply bytes per idle report, vrange then timebase, with the current values");
    require(w.triglevel == ref.level, "triglevel is the last reported level");

    const Look look = lookof(ref.shown);
    require(w.lamps[0] == look.pre && w.lamps[1] == look.tgr && w.lamps[2] == look.run,
            "the lamps show the status of the last letter handled");
    require(w.statustext == look.text, "the status text is that of the last letter handled");
    require(w.leveltext == ref.leveltext, "the level readout is the decimal level");
    require(w.voltstext == ref.voltstext,
            "the voltage readout is level x full scale / 255 to two decimals, by the range and "
            "separator of the last report");
}

} // namespace

RunStats runinput(const std::uint8_t* data, std::size_t size) {
    // FormCreate sets the transform's factor before any frame is drawn.
    ufftunit::fftnorm = ufftunit::startnorm();

    Input in(data, size);
    FuzzWindow w;
    choosesettings(in, w);
    Reference ref;
    RunStats stats;

    while (!in.empty()) {
        const std::uint16_t header = in.word();
        if (header & newsettingsflag)
            choosesettings(in, w);
        const std::uint8_t* chunk = nullptr;
        const std::size_t n = in.take(std::size_t(header & chunksizemask) + 1, chunk);
        if (n == 0)
            break;
        if (header & emptycallsflag) {
            w.CommPortDriverReceiveData(&w.port, chunk, 0);
            w.CommPortDriverReceiveData(&w.port, chunk, -1);
            checkwindow(w, ref);
        }

        ref.frames.clear();
        for (std::size_t i = 0; i < n; ++i)
            ref.step(chunk[i], w.vrange, w.timebase, w.separator);

        w.frames.clear();
        w.CommPortDriverReceiveData(&w.port, chunk, std::int32_t(n));
        checkwindow(w, ref);
        ++stats.chunks;
    }
    stats.frames = ref.framecount;
    stats.idlereports = ref.idlereports;
    return stats;
}

InputBuilder::InputBuilder(const Settings& s) {
    settings(s);
}

void InputBuilder::settings(const Settings& s) {
    bytes_.insert(bytes_.end(), {s.vrange, s.timebase, s.vcur1, s.vcur2, s.hcur1, s.hcur2,
                                 std::uint8_t(s.fftgain - 1), std::uint8_t(s.fftcursor - 1),
                                 std::uint8_t(s.whitescreen | s.showtext << 1 | s.comma << 2)});
}

void InputBuilder::word(std::size_t size, std::uint16_t flags) {
    if (size < 1 || size > std::size_t(chunksizemask) + 1)
        throw std::invalid_argument("a chunk holds 1..2048 bytes");
    const std::uint16_t w = std::uint16_t((size - 1) | flags);
    bytes_.push_back(std::uint8_t(w & 0xFF));
    bytes_.push_back(std::uint8_t(w >> 8));
}

InputBuilder& InputBuilder::chunk(const std::vector<std::uint8_t>& bytes, bool emptycalls) {
    word(bytes.size(), emptycalls ? emptycallsflag : 0);
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

InputBuilder& InputBuilder::chunk(const std::vector<std::uint8_t>& bytes,
                                  const Settings& newsettings) {
    word(bytes.size(), newsettingsflag);
    settings(newsettings);
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

InputBuilder& InputBuilder::chunks(const std::vector<std::uint8_t>& stream, std::size_t size) {
    for (std::size_t from = 0; from < stream.size(); from += size) {
        const std::size_t n = std::min(size, stream.size() - from);
        chunk(std::vector<std::uint8_t>(stream.begin() + std::ptrdiff_t(from),
                                        stream.begin() + std::ptrdiff_t(from + n)));
    }
    return *this;
}

} // namespace quindlefuzz
