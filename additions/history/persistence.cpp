// Persistence: every trace that passed, as hit counts of sample column and level.
#include "persistence.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quindle {

namespace {

// The reference moves up to the newest frame once a hit would weigh more than e^200 against it,
// far below the largest double (about e^709), so sums of many such hits stay finite.
constexpr double rebaseexponent = 200;
// Cells below this after a rebase are hits faded past any picture or export; they become 0
// rather than sink through the subnormal doubles.
constexpr double negligible = 1e-290;

std::size_t cell(int column, int level) {
    return std::size_t(level) * PersistenceMap::columns + std::size_t(column);
}

} // namespace

void PersistenceMap::setmode(PersistenceMode mode) {
    mode_ = mode;
    clear();
}

void PersistenceMap::settimeconstant(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds) || seconds == timeconstant_)
        return;
    // Carry the weights as they are at the last frame into the new time constant: they fade
    // from there at the new rate.
    if (mode_ == PersistenceMode::fading && frames_ > 0) {
        const double factor =
            std::exp(-std::chrono::duration<double>(last_ - reference_).count() / timeconstant_);
        for (double& c : cells_)
            c = c * factor < negligible ? 0 : c * factor;
        largest_ = largest_ * factor < negligible ? 0 : largest_ * factor;
        reference_ = last_;
    }
    timeconstant_ = seconds;
}

void PersistenceMap::clear() {
    std::fill(cells_.begin(), cells_.end(), 0.0);
    largest_ = 0;
    frames_ = 0;
    vrange_ = 0;
    timebase_ = 0;
    reference_ = {};
    last_ = {};
}

void PersistenceMap::add(const FrameRecord& frame) {
    if (mode_ == PersistenceMode::off)
        return;
    if (frames_ > 0 && (frame.vrange != vrange_ || frame.timebase != timebase_))
        clear();
    if (frames_ == 0) {
        vrange_ = frame.vrange;
        timebase_ = frame.timebase;
        reference_ = frame.captured;
        last_ = frame.captured;
    }
    // A clock set back would make the map older than its hits: such a frame counts at the last
    // frame's time.
    const std::chrono::system_clock::time_point at = std::max(frame.captured, last_);
    double weight = 1;
    if (mode_ == PersistenceMode::fading) {
        double exponent = std::chrono::duration<double>(at - reference_).count() / timeconstant_;
        if (exponent > rebaseexponent) {
            const double factor = std::exp(-exponent);
            for (double& c : cells_)
                c = c * factor < negligible ? 0 : c * factor;
            largest_ = largest_ * factor < negligible ? 0 : largest_ * factor;
            reference_ = at;
            exponent = 0;
        }
        weight = std::exp(exponent);
    }
    for (int i = 0; i < columns; ++i) {
        double& c = cells_[cell(i, frame.samples[std::size_t(i)])];
        c += weight;
        largest_ = std::max(largest_, c);
    }
    last_ = at;
    ++frames_;
}

double PersistenceMap::hits(int column, int level) const {
    if (column < 0 || column >= columns || level < 0 || level >= levels)
        return 0;
    const double c = cells_[cell(column, level)];
    if (mode_ != PersistenceMode::fading || c == 0)
        return c;
    return c * std::exp(-std::chrono::duration<double>(last_ - reference_).count() / timeconstant_);
}

double PersistenceMap::peak() const {
    const double top = largest_;
    if (mode_ != PersistenceMode::fading || top == 0)
        return top;
    return top *
           std::exp(-std::chrono::duration<double>(last_ - reference_).count() / timeconstant_);
}

namespace {

struct Stop {
    double at;
    int r, g, b;
};

// The colour ramps, by grade 0..1: dim blue, green, yellow, red on the dark screen; light
// grey-blue, green, ochre, dark red on the light one, each dark enough to read against white.
constexpr Stop darkramp[] = {{0.0, 0x20, 0x30, 0xA0},
                             {0.4, 0x00, 0xC0, 0x40},
                             {0.7, 0xFF, 0xE0, 0x00},
                             {1.0, 0xFF, 0x20, 0x00}};
constexpr Stop lightramp[] = {{0.0, 0xB0, 0xC0, 0xE0},
                              {0.4, 0x28, 0x96, 0x3C},
                              {0.7, 0xC8, 0x96, 0x00},
                              {1.0, 0x8C, 0x00, 0x00}};

std::uint32_t colour(const Stop (&ramp)[4], double grade, std::uint32_t alpha) {
    std::size_t k = 1;
    while (k < 3 && grade > ramp[k].at)
        ++k;
    const Stop& a = ramp[k - 1];
    const Stop& b = ramp[k];
    const double f = std::clamp((grade - a.at) / (b.at - a.at), 0.0, 1.0);
    const auto mix = [f](int x, int y) { return std::uint32_t(std::lround(x + (y - x) * f)); };
    return alpha << 24 | mix(a.r, b.r) << 16 | mix(a.g, b.g) << 8 | mix(a.b, b.b);
}

} // namespace

// The grades by the weight relative to the peak, a table of 1/256 of an octave a step from the
// peak down to where a fading cell's alpha is 0: a logarithm for every cell hit took a tenth of
// the view's paint at the line rate. Each entry is the colour at its step's middle; the exact
// colour differs by less than one step of the ramp's 8 bits.
namespace {

constexpr int octavesteps = 256;
constexpr int octaves = 24; // 2^-24 of the peak is below a fading cell's least alpha

struct GradeTable {
    std::array<std::uint32_t, std::size_t(octaves) * octavesteps> colours{};
    std::uint32_t below = 0; // the colour of a weight below the table
};

const GradeTable& gradetable(bool whitescreen, bool fading, bool premultiplied) {
    static const auto tables = [] {
        std::array<GradeTable, 8> t;
        // The grade is logarithmic over four decades of the weight relative to the peak: a cell
        // hit once among thousands of hits of the busiest cell still shows, in the ramp's first
        // colour, where a linear grade would leave it all but black. Below the four decades an
        // infinite map keeps the first colour, as every hit counts; a fading map fades the cell
        // out with its weight, as a phosphor's glow does.
        constexpr double decades = 4;
        for (int k = 0; k < 8; ++k) {
            const bool white = k & 1, fade = k & 2, pre = k & 4;
            const Stop(&ramp)[4] = white ? lightramp : darkramp;
            const auto at = [&](double ratio) {
                const double grade = 1 + std::log10(ratio) / decades;
                std::uint32_t alpha = 255;
                if (grade < 0 && fade)
                    alpha = std::uint32_t(std::lround(255 * ratio * std::pow(10.0, decades)));
                if (alpha == 0)
                    return std::uint32_t(0);
                const std::uint32_t c = colour(ramp, std::max(grade, 0.0), alpha);
                if (!pre)
                    return c;
                const auto mul = [alpha](std::uint32_t v) { return (v * alpha + 127) / 255; };
                return alpha << 24 | mul(c >> 16 & 0xFF) << 16 | mul(c >> 8 & 0xFF) << 8 |
                       mul(c & 0xFF);
            };
            for (int octave = 0; octave < octaves; ++octave)
                for (int step = 0; step < octavesteps; ++step)
                    // Ratios in [2^-(octave+1), 2^-octave), by the mantissa's top bits.
                    t[std::size_t(k)].colours[std::size_t(octave * octavesteps + step)] =
                        at(std::ldexp(1.0 + (step + 0.5) / octavesteps, -octave - 1));
            t[std::size_t(k)].below = fade ? 0 : at(std::ldexp(1.0, -octaves - 1));
        }
        return t;
    }();
    return tables[std::size_t((whitescreen ? 1 : 0) | (fading ? 2 : 0) | (premultiplied ? 4 : 0))];
}

// The table's entry of a ratio in (0, 1], from the bits of the double: its exponent is the
// octave and the top of its mantissa the step.
std::uint32_t graded(const GradeTable& table, double ratio) {
    if (ratio >= 1)
        return table.colours[std::size_t(octavesteps - 1)];
    std::uint64_t bits;
    std::memcpy(&bits, &ratio, sizeof bits);
    const int octave = 1022 - int(bits >> 52 & 0x7FF); // 2^-1 <= ratio < 1 is octave 0
    if (octave >= octaves)
        return table.below;
    const int step = int(bits >> (52 - 8) & (octavesteps - 1));
    return table.colours[std::size_t(octave * octavesteps + step)];
}

} // namespace

std::vector<std::uint32_t> PersistenceMap::picture(bool whitescreen, bool premultiplied) const {
    std::vector<std::uint32_t> out(std::size_t(columns) * levels, 0);
    if (!(peak() > 0))
        return out;
    const GradeTable& table =
        gradetable(whitescreen, mode_ == PersistenceMode::fading, premultiplied);
    // The weight relative to the peak is the same at any time, so the sums as kept give it.
    const double scale = 1.0 / largest_;
    for (int row = 0; row < levels; ++row) {
        const double* sums = &cells_[cell(0, levels - 1 - row)];
        std::uint32_t* pixels = &out[std::size_t(row) * columns];
        for (int column = 0; column < columns; ++column)
            if (sums[column] > 0)
                pixels[column] = graded(table, sums[column] * scale);
    }
    return out;
}

} // namespace quindle
