// A reference trace: a named curve of volts over seconds to draw and compare frames against.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "framerecord.h"
#include "trace.h"

namespace quindle {

struct ReferencePoint {
    double time = 0;  // seconds from the start of the frame
    double volts = 0; // volts at that time
    bool operator==(const ReferencePoint&) const = default;
};

// A curve in real units, so that it compares with a frame of any range and sample time. Its
// points' times increase; a saved frame gives 240 points at i x T with each level's volts.
struct Reference {
    std::string name;
    std::vector<ReferencePoint> points;
    // The frame it was saved from, with its settings; nothing for one read from a file.
    std::optional<FrameRecord> frame;
};

// The trace's samples as a reference: sample i at i x T seconds with its level's volts (the
// mean level of an averaged trace).
Reference referencefromtrace(const Trace& trace, std::string name);

// The reference's volts at time t, linear between its points; nothing outside its span or for
// a reference of fewer than two points. A time within a billionth of the span of an end counts
// as at that end, so that times read back from a file's decimals meet the samples' own.
std::optional<double> referencevolts(const Reference& reference, double t);

// A trace against a reference, in volts, over the samples whose times lie within the
// reference's span: the trace's volts minus the reference's at each of them.
struct ReferenceDifference {
    double rms = 0;          // the root of the mean square difference
    double maxabs = 0;       // the largest absolute difference
    std::size_t samples = 0; // samples compared
};
// Nothing when no sample of the trace lies within the reference's span.
std::optional<ReferenceDifference> referencedifference(const Trace& trace,
                                                       const Reference& reference);

} // namespace quindle
