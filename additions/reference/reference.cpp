// A reference trace's curve, read between its points, and a trace's difference from it.
#include "reference.h"

#include <algorithm>
#include <cmath>

namespace quindle {

// Converts a trace into a curve in seconds and volts, reads such a curve between its points, and
// measures another trace against it. The comparison looks the curve up at each sample's own time,
// so the two may differ in time base and range. The lookup is a binary search, so it relies on
// increasing point times.
Reference referencefromtrace(const Trace& trace, std::string name) {
    Reference r;
    r.name = std::move(name);
    r.frame = trace.frame;
    r.points.reserve(240);
    for (std::size_t i = 0; i < 240; ++i)
        r.points.push_back({sampletime(double(i), trace.frame.timebase),
                            levelvolts(trace.level(i), trace.frame.vrange)});
    return r;
}

std::optional<double> referencevolts(const Reference& reference, double t) {
    const std::vector<ReferencePoint>& p = reference.points;
    if (p.size() < 2 || !std::isfinite(t))
        return std::nullopt;
    const double first = p.front().time, last = p.back().time;
    const double slack = (last - first) * 1e-9;
    if (t < first - slack || t > last + slack)
        return std::nullopt;
    // A time just before the first point would otherwise make the search return begin, and after -
    // 1 would step outside the vector.
    t = std::clamp(t, first, last);
    // The first point after t; t at the last point takes the last segment's end.
    auto after = std::upper_bound(
        p.begin(), p.end(), t, [](double time, const ReferencePoint& q) { return time < q.time; });
    if (after == p.end())
        return p.back().volts;
    const ReferencePoint& a = *(after - 1);
    const ReferencePoint& b = *after;
    // Here a.time <= t < b.time, so the divisor is above zero. Points (0 s, 1 V) and (2 s, 3 V) at
    // t = 0.5 give 1 + 0.5 / 2 * 2 = 1.5 V.
    return a.volts + (t - a.time) / (b.time - a.time) * (b.volts - a.volts);
}

std::optional<ReferenceDifference> referencedifference(const Trace& trace,
                                                       const Reference& reference) {
    ReferenceDifference d;
    double squares = 0;
    for (std::size_t i = 0; i < 240; ++i) {
        const std::optional<double> want =
            referencevolts(reference, sampletime(double(i), trace.frame.timebase));
        if (!want)
            continue;
        const double delta = levelvolts(trace.level(i), trace.frame.vrange) - *want;
        squares += delta * delta;
        d.maxabs = std::max(d.maxabs, std::abs(delta));
        ++d.samples;
    }
    if (d.samples == 0)
        return std::nullopt;
    d.rms = std::sqrt(squares / double(d.samples));
    return d;
}

} // namespace quindle
