// Averaging of frames.
#include "averager.h"

#include <algorithm>
#include <limits>

namespace quindle {

namespace {

// A count below 1 would divide by nothing; the menu offers 2 to 256.
std::uint32_t weightcount(const AverageSettings& s) {
    // An n of 0 becomes 1, and either mean is then the newest frame alone. add() also takes next_
    // modulo this value, so it must not be 0.
    return std::max<std::uint32_t>(s.n, 1);
}

} // namespace

// Restarts even when the settings are unchanged. The window filled under the old n has to go,
// because add() wraps next_ by the new n.
void FrameAverager::setsettings(const AverageSettings& settings) {
    settings_ = settings;
    restart();
}

// Clears the state of both modes and the restarted_ flag, but keeps settings_.
void FrameAverager::restart() {
    count_ = 0;
    restarted_ = false;
    last_ = FrameRecord{};
    window_.clear();
    trigwindow_.clear();
    next_ = 0;
    sums_.fill(0);
    trigsum_ = 0;
    means_.fill(0);
    meantrig_ = 0;
    low_.fill(0);
    high_.fill(0);
}

void FrameAverager::add(const FrameRecord& frame) {
    if (!on())
        return;
    // After a restart last_ is a default record, so its range and sample time count only once a
    // frame is in.
    if (count_ > 0 && (frame.vrange != last_.vrange || frame.timebase != last_.timebase)) {
        // Levels of two ranges or two sample times do not mean the same signal.
        restart();
        // Set after restart(), which clears the flag.
        restarted_ = true;
    }
    last_ = frame;
    const std::uint32_t n = weightcount(settings_);
    if (settings_.mode == AverageMode::mean) {
        // next_ stays 0 while the window fills, so slot 0 is the oldest when it is full. With n =
        // 4 the fifth frame replaces slot 0 and next_ becomes 1.
        if (window_.size() < n) {
            window_.push_back(frame.samples);
            trigwindow_.push_back(frame.triglevel);
            for (std::size_t i = 0; i < sums_.size(); ++i)
                sums_[i] += frame.samples[i];
            trigsum_ += frame.triglevel;
        } else {
            // The oldest frame leaves the sums as the new one enters: exact, as sums of
            // whole levels.
            std::array<std::uint8_t, 240>& oldest = window_[next_];
            // The sum still contains oldest[i], so the unsigned subtraction cannot go below 0.
            for (std::size_t i = 0; i < sums_.size(); ++i)
                sums_[i] = sums_[i] - oldest[i] + frame.samples[i];
            trigsum_ += std::int64_t(frame.triglevel) - trigwindow_[next_];
            // Overwrites the slot only after the sums have given up its old levels, as oldest
            // refers to the slot itself.
            oldest = frame.samples;
            trigwindow_[next_] = frame.triglevel;
            next_ = (next_ + 1) % n;
        }
        count_ = std::uint32_t(window_.size());
        if (count_ == n)
            restarted_ = false;
        return;
    }
    // The first frame seeds the mean and the envelope; starting from the zeros of restart() would
    // pull the mean down and hold low_ at 0.
    if (count_ == 0) {
        for (std::size_t i = 0; i < means_.size(); ++i)
            means_[i] = frame.samples[i];
        meantrig_ = frame.triglevel;
        low_ = frame.samples;
        high_ = frame.samples;
    } else {
        const double weight = 1.0 / n;
        for (std::size_t i = 0; i < means_.size(); ++i) {
            // With n = 4, a mean of 100 and a new level of 120 give 100 + 20 / 4 = 105.
            means_[i] += (double(frame.samples[i]) - means_[i]) * weight;
            low_[i] = std::min(low_[i], frame.samples[i]);
            high_[i] = std::max(high_[i], frame.samples[i]);
        }
        meantrig_ += (double(frame.triglevel) - meantrig_) * weight;
    }
    // Stops at the maximum: a wrap to 0 would make the next frame seed the average afresh.
    if (count_ < std::numeric_limits<std::uint32_t>::max())
        ++count_;
}

Trace FrameAverager::trace() const {
    if (!on() || count_ == 0)
        return Trace{};
    Trace t(last_);
    t.averaged = count_;
    if (settings_.mode == AverageMode::mean) {
        std::array<double, 240> means{};
        for (std::size_t i = 0; i < means.size(); ++i)
            means[i] = double(sums_[i]) / count_;
        t.means = means;
        t.meantriglevel = double(trigsum_) / count_;
    } else {
        t.means = means_;
        t.meantriglevel = meantrig_;
    }
    return t;
}

// The running mean's envelope is searched in the window at each call, since a stored minimum could
// not be undone when its frame leaves. The exponential mean drops no frame, so low_ and high_
// suffice.
std::array<double, 240> FrameAverager::envelopeminimum() const {
    std::array<double, 240> out{};
    if (!on() || count_ == 0)
        return out;
    if (settings_.mode == AverageMode::exponential) {
        std::copy(low_.begin(), low_.end(), out.begin());
        return out;
    }
    // Starts at the highest 8-bit level so that the first frame sets each minimum; the maximum can
    // start from the zeros of out.
    out.fill(255);
    for (const auto& samples : window_)
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = std::min(out[i], double(samples[i]));
    return out;
}

std::array<double, 240> FrameAverager::envelopemaximum() const {
    std::array<double, 240> out{};
    if (!on() || count_ == 0)
        return out;
    if (settings_.mode == AverageMode::exponential) {
        std::copy(high_.begin(), high_.end(), out.begin());
        return out;
    }
    for (const auto& samples : window_)
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = std::max(out[i], double(samples[i]));
    return out;
}

std::string FrameAverager::label() const {
    const std::string n = std::to_string(weightcount(settings_));
    const std::string restarted = restarted_ ? ", restarted" : "";
    switch (settings_.mode) {
    case AverageMode::mean:
        return "avg " + std::to_string(count_) + "/" + n + restarted;
    case AverageMode::exponential:
        return "exp 1/" + n + ", " + std::to_string(count_) + (count_ == 1 ? " frame" : " frames") +
               restarted;
    case AverageMode::off:
        break;
    }
    return {};
}

} // namespace quindle
