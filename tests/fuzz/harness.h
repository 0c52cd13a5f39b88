// The fuzz harness: one input drives a test window through the decoder, the frame step and the
// spectrum, and every invariant is checked after every chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quindlefuzz {

// Layout of an input; every byte value is valid, and a short input reads as if zero-padded.
//   settings, 9 bytes: vrange % 4, timebase % 7, vcur1, vcur2, hcur1 % 241, hcur2 % 241,
//     fftgain 1 + b % 100, fftcursor 1 + b % 64, flags (bit 0 whitescreen, bit 1 showtext,
//     bit 2 a comma as the decimal separator).
//   then chunks, each a little-endian 16-bit word and its bytes:
//     bits 0..10  the chunk size minus 1 (1..2048; the input's end may cut the chunk short),
//     bit 14      first hand the decoder the chunk with sizes 0 and -1, which must do nothing,
//     bit 15      a new settings record follows the word, as if the user moved controls
//                 between two chunks.
inline constexpr std::size_t settingssize = 9;
inline constexpr std::uint16_t chunksizemask = 0x07FF;
inline constexpr std::uint16_t emptycallsflag = 0x4000;
inline constexpr std::uint16_t newsettingsflag = 0x8000;

// What one input made the window do.
struct RunStats {
    std::size_t chunks = 0;
    std::size_t frames = 0;
    std::size_t idlereports = 0;
};

// Runs one input on a fresh window. A broken invariant prints what broke and aborts.
RunStats runinput(const std::uint8_t* data, std::size_t size);

// Builds inputs in the layout above, for seeds and tests.
class InputBuilder {
public:
    struct Settings {
        std::uint8_t vrange = 1, timebase = 3, vcur1 = 0, vcur2 = 0, hcur1 = 0, hcur2 = 0;
        std::uint8_t fftgain = 1, fftcursor = 1;
        bool whitescreen = false, showtext = true, comma = false;
    };

    explicit InputBuilder(const Settings& s);
    // One chunk of 1..2048 bytes; newsettings applies before it.
    InputBuilder& chunk(const std::vector<std::uint8_t>& bytes, bool emptycalls = false);
    InputBuilder& chunk(const std::vector<std::uint8_t>& bytes, const Settings& newsettings);
    // The stream cut into chunks of the given size (the last one may be shorter).
    InputBuilder& chunks(const std::vector<std::uint8_t>& stream, std::size_t size);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    void settings(const Settings& s);
    void word(std::size_t size, std::uint16_t flags);

    std::vector<std::uint8_t> bytes_;
};

} // namespace quindlefuzz
