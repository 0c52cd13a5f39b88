// The seed inputs of the fuzz target.
#include "seeds.h"

namespace quindlefuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Settings = InputBuilder::Settings;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text(std::string_view s) {
    return {s.begin(), s.end()};
}

// "R" and 240 samples first, first + 1, ...
Bytes frame(std::uint8_t first, std::uint8_t step = 1) {
    Bytes f{'R'};
    for (int i = 0; i < 240; ++i)
        f.push_back(std::uint8_t(first + i * step));
    return f;
}

Bytes flatframe(std::uint8_t level) {
    Bytes f(241, level);
    f[0] = 'R';
    return f;
}

// One acquisition cycle as the board runs it.
Bytes cycle(std::uint8_t level, std::uint8_t first) {
    return Bytes{'I', level, 'P', 'T'} + frame(first, 3) + text("F");
}

} // namespace

std::vector<Seed> seeds() {
    std::vector<Seed> out;
    const Settings plain;

    out.push_back({"idle", InputBuilder(plain).chunk({'I', 0x7F}).bytes(), {1, 0, 1}});

    out.push_back(
        {"cycle-one-chunk", InputBuilder(plain).chunk(cycle(0x80, 0)).bytes(), {1, 1, 1}});

    out.push_back(
        {"cycle-byte-by-byte", InputBuilder(plain).chunks(cycle(0x10, 7), 1).bytes(), {246, 1, 1}});

    // A letter as the last byte of a chunk: its status shows only with the next chunk.
    out.push_back({"letters-at-chunk-ends",
                   InputBuilder(plain)
                       .chunk(text("I"))
                       .chunk({0xFF, 'P'})
                       .chunk(text("T"))
                       .chunk(frame(9) + text("F"))
                       .chunk(text("G"))
                       .bytes(),
                   {5, 1, 1}});

    // Letter codes as samples and as the level, noise between reports, zero-size calls.
    out.push_back({"letters-as-data",
                   InputBuilder(plain)
                       .chunk(Bytes{'G', '\r', '\n', 'i', 0x00, 'z'} + flatframe('I') +
                                  Bytes{'I', 'R', 'x', 'F'},
                              true)
                       .chunk(Bytes{'I', 'I', 'I', 'P'} + flatframe('R'), true)
                       .bytes(),
                   {2, 2, 3}});

    // A frame whose byte was lost: the next letter becomes its 240th sample.
    Bytes lost = frame(0);
    lost.pop_back();
    out.push_back({"frame-lost-byte",
                   InputBuilder(plain).chunk(lost + text("FI") + Bytes{0x40}).bytes(),
                   {1, 1, 1}});

    // "R" and 250 bytes: the last 10 are decoded as letters or noise.
    out.push_back({"frame-long",
                   InputBuilder(plain).chunk(frame(200) + text("PGI\x01iaz\x80TF")).bytes(),
                   {1, 1, 1}});

    // Every extreme setting at once: white screen, no text, cursors at their ends, top gain.
    Settings extreme;
    extreme.vrange = 3;
    extreme.timebase = 6;
    extreme.vcur1 = 255;
    extreme.vcur2 = 0;
    extreme.hcur1 = 240;
    extreme.hcur2 = 0;
    extreme.fftgain = 100;
    extreme.fftcursor = 64;
    extreme.whitescreen = true;
    extreme.showtext = false;
    extreme.comma = true;
    out.push_back(
        {"extreme-settings",
         InputBuilder(extreme).chunk(cycle(0xFF, 255) + flatframe(255) + flatframe(0)).bytes(),
         {1, 3, 1}});

    // The user moves every control between chunks; each reply carries the values of its time.
    Settings moved = extreme;
    moved.whitescreen = false;
    moved.showtext = true;
    moved.vrange = 0;
    moved.timebase = 0;
    moved.fftcursor = 1;
    const Bytes split = frame(1);
    const Bytes head(split.begin(), split.begin() + 100), tail(split.begin() + 100, split.end());
    out.push_back({"settings-between-chunks",
                   InputBuilder(plain)
                       .chunk(Bytes{'I', 0x33} + head)
                       .chunk(tail + Bytes{'I', 0xC8}, moved)
                       .chunk(cycle(0x7F, 50), plain)
                       .bytes(),
                   {3, 2, 3}});

    // Twelve cycles in chunks of the largest size the port delivers.
    Bytes many;
    for (int i = 0; i < 12; ++i)
        many = many + cycle(std::uint8_t(i * 20), std::uint8_t(i * 11));
    out.push_back({"largest-chunks", InputBuilder(plain).chunks(many, 2048).bytes(), {2, 12, 12}});
    return out;
}

} // namespace quindlefuzz
