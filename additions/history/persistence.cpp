// Persistence: every trace that passed, as hit counts of sample column and level.
#include "persistence.h"

#include <algorithm>
#include <cmath>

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

std::vector<std::uint32_t> PersistenceMap::picture(bool whitescreen) const {
    // The grade is logarithmic over four decades of the weight relative to the peak: a cell
    // hit once among thousands of hits of the busiest cell still shows, in the ramp's first
    // colour, where a linear grade would leave it all but black. Below the four decades an
    // infinite map keeps the first colour, as every hit counts; a fading map fades the cell out
    // with its weight, as a phosphor's glow does.
    constexpr double decades = 4;
    std::vector<std::uint32_t> out(std::size_t(columns) * levels, 0);
    const double top = peak();
    if (!(top > 0))
        return out;
    const Stop(&ramp)[4] = whitescreen ? lightramp : darkramp;
    const double factor = top / largest_;
    for (int row = 0; row < levels; ++row) {
        const int level = levels - 1 - row;
        for (int column = 0; column < columns; ++column) {
            const double w = cells_[cell(column, level)] * factor;
            if (!(w > 0))
                continue;
            const double ratio = std::min(w / top, 1.0);
            const double grade = 1 + std::log10(ratio) / decades;
            std::uint32_t alpha = 255;
            if (grade < 0 && mode_ == PersistenceMode::fading)
                alpha = std::uint32_t(std::lround(255 * ratio * std::pow(10.0, decades)));
            if (alpha == 0)
                continue;
            out[std::size_t(row) * columns + std::size_t(column)] =
                colour(ramp, std::max(grade, 0.0), alpha);
        }
    }
    return out;
}

} // namespace quindle
